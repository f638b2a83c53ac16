#include "render/x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static int gWMFullScreen = -1;  // -1: not asked yet

static bool npXAskWM(void) {
  Display* display = glXGetCurrentDisplay();
  if (!display) return false;
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == 0 || fullscreen == 0) return false;  // no window manager ever named them
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  int got = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False,
                               XA_ATOM, &type, &format, &count, &after, &value);
  bool found = false;
  if (got == Success && value && type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(value);
    for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == fullscreen;
  }
  if (value) XFree(value);
  return found;
}

bool npXFullScreenByWM(void) {
  if (gWMFullScreen < 0) gWMFullScreen = npXAskWM() ? 1 : 0;
  return gWMFullScreen == 1;
}

static NPxLostFn gLost = nullptr;

static int npXIOError(Display*) {
  if (gLost) gLost();
  return 0;  // not reached when the handler ends the process
}

void npXSetConnectionLostHandler(NPxLostFn lost) {
  gLost = lost;
  XSetIOErrorHandler(lost ? npXIOError : nullptr);
}
