/*
 * Talks to the X server directly for full screen, window moves and a lost connection. The window
 * requests take their display and window from the current GL context, so without one they return
 * false and send nothing. Their true result means that the request was sent, not that the window
 * manager obeyed it. Two globals hold state: the cached full-screen answer and the lost-connection
 * callback.
 */
#include "render/x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

int gWMFullScreen = -1;  // -1: not asked yet

bool askWM(void) {
  Display* display = glXGetCurrentDisplay();
  if (!display) return false;
  // The True argument looks a name up without creating it, so 0 means no client has registered it.
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == 0 || fullscreen == 0) return false;  // no window manager ever named them
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // The length is in 32-bit units, so at most 4096 atoms are read.
  int got = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False,
                               XA_ATOM, &type, &format, &count, &after, &value);
  bool found = false;
  if (got == Success && value && type == XA_ATOM && format == 32) {
    // Xlib returns format 32 data as an array of longs, even where a long is 64 bits, so it can be
    // read as Atoms.
    const Atom* atoms = reinterpret_cast<const Atom*>(value);
    for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == fullscreen;
  }
  // Outside the type check, because a value of an unexpected type has to be freed too.
  if (value) XFree(value);
  return found;
}

// The window the current GL context draws into: freeglut draws into the X window itself.
bool currentWindow(Display** display, Window* window) {
  *display = glXGetCurrentDisplay();
  *window = (Window)glXGetCurrentDrawable();
  return *display != nullptr && *window != 0;
}

NPxLostFn gLost = nullptr;

int ioError(Display*) {
  if (gLost) gLost();
  return 0;  // not reached when the handler ends the process
}

}  // namespace

bool npXFullScreenByWM(void) {
  // The first answer is kept for the whole run, including the false given without a current
  // context, so the first call needs one.
  if (gWMFullScreen < 0) gWMFullScreen = askWM() ? 1 : 0;
  return gWMFullScreen == 1;
}

bool npXRequestFullScreen(bool on) {
  Display* display = nullptr;
  Window window = 0;
  if (!currentWindow(&display, &window)) return false;
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsUnmapped) {
    // not shown yet: the window manager takes the state from the window when it maps it
    if (on)
      XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&fullscreen), 1);
    else
      XDeleteProperty(display, window, state);
  }
  // A window manager listens on the root window with the redirect and notify masks, so the message
  // goes there and names the window inside.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // add or remove, never toggle
  event.xclient.data.l[1] = (long)fullscreen;
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Xlib buffers requests; without the flush this one could wait until a later call sends it.
  XFlush(display);
  return true;
}

bool npXMoveResizeWindow(int x, int y, int width, int height) {
  Display* display = nullptr;
  Window window = 0;
  // X rejects a zero size with an error, and a negative one would turn huge in the unsigned cast.
  if (!currentWindow(&display, &window) || width <= 0 || height <= 0) return false;
  XMoveResizeWindow(display, window, x, y, (unsigned)width, (unsigned)height);
  XFlush(display);
  return true;
}

bool npXMoveWindow(int x, int y) {
  Display* display = nullptr;
  Window window = 0;
  if (!currentWindow(&display, &window)) return false;
  XMoveWindow(display, window, x, y);
  XFlush(display);
  return true;
}

void npXSetConnectionLostHandler(NPxLostFn lost) {
  // Stored before the handler is installed, so ioError finds the callback from the start. Passing
  // null brings back Xlib's default handler.
  gLost = lost;
  XSetIOErrorHandler(lost ? ioError : nullptr);
}
