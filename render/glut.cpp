#include "render/glut.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/lock.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/file_types.h"
#include "files/globals.h"
#include "platform/os.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/texture.h"
#include "render/x11.h"
#include "video/video_types.h"

int gResizeCount = 0;

namespace {

// Other threads read it (to hand work over) while start-up may claim it again.
std::atomic<pthread_t> gGLThread{};
std::atomic<bool> gGLThreadClaimed{false};

// The window as last switched, and whether the window manager made it full screen. The window
// requests go to the X server at once, not through freeglut's, which wait for the end of the
// callback: a toggle before a dialog and one after it would otherwise reach the window as one.
int gWindowFull = 0;
bool gFullByWM = false;

// A window sent to a place that the window system has not shown yet. While it is on its way the
// frames and reshapes leave position_xy and window_size_xy alone.
struct WindowPlace {
  int active;
  NPintXY position, size;  // where it was sent: the drawing area's place and size
  int frames;              // frames since it was sent
  int steady;              // frames its reported place and size have not changed
  int lastX, lastY, lastW, lastH;
  int corrected;           // moved once more for the window manager's frame
};
WindowPlace gPlace;
enum {
  kPlaceSteadyFrames = 3,  // a place reported this many frames running is where it stopped
  kPlaceFramesMax = 180    // a window that never arrives is left where it is
};

// Hand-overs from other threads, taken by the next frame.
std::atomic<int> gPendingFullScreen{0};
std::atomic<bool> gPendingResize{false};
std::atomic<int> gPendingW{0}, gPendingH{0};

}  // namespace

void npClaimGLThread(void) {
  gGLThread.store(pthread_self(), std::memory_order_relaxed);
  gGLThreadClaimed.store(true, std::memory_order_release);
}

bool npOnGLThread(void) {
  if (!gGLThreadClaimed.load(std::memory_order_acquire)) npClaimGLThread();
  return pthread_equal(gGLThread.load(std::memory_order_relaxed), pthread_self()) != 0;
}

bool npOffGLThread(void) {
  return gGLThreadClaimed.load(std::memory_order_acquire) &&
         pthread_equal(gGLThread.load(std::memory_order_relaxed), pthread_self()) == 0;
}

void npGLThreadRefused(const char* what) {
  npPostMsgf(kNPmsgErr, nullptr, "err 2392 - %s called off the main thread, ignored", what);
}

void npDrainGLRequests(NPdata* data) {
  if (gPendingResize.exchange(false)) npGLResizeScene(gPendingW.load(), gPendingH.load());
  int toggles = gPendingFullScreen.exchange(0);
  if (toggles % 2) npGlutFullScreen(data);
}

double npFrameSleepTime(double elapsed, double targetPeriod) {
  return targetPeriod > elapsed ? targetPeriod - elapsed : 0.0;
}

void npGlutIdle(void) {}

void npResizeConsole(NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  console->screenX = console->insetX - data->io.gl.width / 2.0f;
  console->screenY = console->insetY - data->io.gl.height / 2.0f;
}

void npGLResizeScene(int w, int h) {
  NPdata* data = gData;
  if (!data) return;
  if (!npOnGLThread()) {
    gPendingW.store(w);
    gPendingH.store(h);
    gPendingResize.store(true);
    return;
  }
  NPsceneGuard hold;  // a callback like the input ones: load threads write the scene meanwhile
  NPgl* gl = &data->io.gl;
  NPnode* camNode = data->map.currentCam ? data->map.currentCam : data->map.roots[1];
  NPcamera* cam = camNode ? (NPcamera*)camNode->data : nullptr;

  gl->width = w;
  gl->height = h;
  // a window on its way to its place passes through sizes that are not its own
  if (!gl->fullscreen && !gPlace.active) {
    gl->window_size_xy.x = w;
    gl->window_size_xy.y = h;
  }

  if (gResizeCount++ > 2 && gl->screenGrab == 0)
    npPostMsgf(kNPmsgWindow, data, "Resize: %dx%d", w, h);

  if (cam && h > 0) cam->aspect_ratio = (float)w / (float)h;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, w, h);
  if (cam) gluPerspective(cam->fov, cam->aspect_ratio, cam->clip_near, cam->clip_far);
  glMatrixMode(GL_MODELVIEW);

  npResizeConsole(data);
}

// ---- The window's place ----

namespace {

// Moves and sizes the window to position_xy and window_size_xy (the drawing area's place on the
// screen), then watches it arrive: the window system applies the request later, and a window
// manager puts its frame, not the drawing area, at the position asked for.
void placeWindow(NPgl* gl) {
  if (!npXMoveResizeWindow(gl->position_xy.x, gl->position_xy.y, gl->window_size_xy.x,
                           gl->window_size_xy.y)) {
    glutReshapeWindow(gl->window_size_xy.x, gl->window_size_xy.y);
    glutPositionWindow(gl->position_xy.x, gl->position_xy.y);
  }
  gPlace = WindowPlace{};
  gPlace.active = 1;
  gPlace.position = gl->position_xy;
  gPlace.size = gl->window_size_xy;
}

// Covers the screen: through the window manager when there is one that does it, else by moving
// the window to the screen's corner at the screen's size.
void coverScreen(void) {
  gPlace.active = 0;
  glutShowWindow();
  gFullByWM = npXFullScreenByWM() && npXRequestFullScreen(true);
  if (!gFullByWM) {
    int w = glutGet(GLUT_SCREEN_WIDTH), h = glutGet(GLUT_SCREEN_HEIGHT);
    if (!npXMoveResizeWindow(0, 0, w, h)) {
      glutPositionWindow(0, 0);
      glutReshapeWindow(w, h);
    }
  }
  gWindowFull = 1;
}

// Enters or leaves full screen. keep: the settings hold the windowed place to return to (they
// came from a globals file), so entering full screen does not take them from the window.
void toggleFullScreen(NPdata* data, bool keep) {
  NPgl* gl = &data->io.gl;
  if (gl->fullscreen) {
    gl->fullscreen = 0;
    if (gFullByWM) npXRequestFullScreen(false);
    gFullByWM = false;
    gWindowFull = 0;
    placeWindow(gl);
    npPostMsg("Exit FullScreen", kNPmsgWindow, data);
  } else {
    // a window still on its way keeps the place it was sent to
    if (!keep && !gPlace.active) {
      gl->position_xy.x = glutGet(GLUT_WINDOW_X);
      gl->position_xy.y = glutGet(GLUT_WINDOW_Y);
      gl->window_size_xy.x = gl->width;
      gl->window_size_xy.y = gl->height;
    }
    npPrintf("FullScreen Window\n");
    coverScreen();
    gl->fullscreen = 1;
  }
}

// Window settings a load thread read, waiting for the next frame (merged when several come).
std::mutex gPendingWindowMutex;
NPwindowSettings gPendingWindow;

}  // namespace

void npShowWindow(NPdata* data) {
  NPgl* gl = &data->io.gl;
  glutShowWindow();
  if (gl->fullscreen) {
    npPostMsg("FullScreen Window", kNPmsgStatus, data);
    coverScreen();
    return;
  }
  gWindowFull = 0;
  // the window was created at position_xy; under a window manager that is its frame's place
  gPlace = WindowPlace{};
  gPlace.active = 1;
  gPlace.position = gl->position_xy;
  gPlace.size = gl->window_size_xy;
}

// Once a frame while windowed: follows a window on its way to its place, correcting once for the
// window manager's frame when it has arrived; afterwards the window's position is kept in
// position_xy.
void npUpdateWindowPlace(NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (gl->fullscreen || gl->windowID == 0) return;
  int x = glutGet(GLUT_WINDOW_X);
  int y = glutGet(GLUT_WINDOW_Y);
  if (gPlace.active) {
    int w = glutGet(GLUT_WINDOW_WIDTH);
    int h = glutGet(GLUT_WINDOW_HEIGHT);
    bool same = x == gPlace.lastX && y == gPlace.lastY && w == gPlace.lastW && h == gPlace.lastH;
    gPlace.steady = same ? gPlace.steady + 1 : 0;
    gPlace.lastX = x;
    gPlace.lastY = y;
    gPlace.lastW = w;
    gPlace.lastH = h;
    gPlace.frames++;
    bool there = x == gPlace.position.x && y == gPlace.position.y;
    bool sized = w == gPlace.size.x && h == gPlace.size.y;
    bool stopped = sized && gPlace.steady >= kPlaceSteadyFrames;
    if (!there && stopped && !gPlace.corrected) {
      // it stopped off its place by the frame's offset: once more, that much further
      int toX = 2 * gPlace.position.x - x, toY = 2 * gPlace.position.y - y;
      if (!npXMoveWindow(toX, toY)) glutPositionWindow(toX, toY);
      gPlace.corrected = 1;
      gPlace.steady = 0;
      return;
    }
    // arrived, or stopped after the correction, or never coming: the window is where it stays
    bool done = (there && sized) || (stopped && gPlace.corrected) ||
                gPlace.frames >= kPlaceFramesMax;
    if (!done) return;
    gPlace.active = 0;
    gl->window_size_xy.x = w;
    gl->window_size_xy.y = h;
  }
  gl->position_xy.x = x;
  gl->position_xy.y = y;
}

void npGlutFullScreen(NPdata* data) {
  if (!npOnGLThread()) {
    gPendingFullScreen.fetch_add(1);
    return;
  }
  NPgl* gl = &data->io.gl;
  if (gl->windowID == 0) {
    // no window yet: the setting decides how it opens
    gl->fullscreen = gl->fullscreen ? 0 : 1;
    return;
  }
  toggleFullScreen(data, false);
}

void npApplyWindowGeometry(NPdata* data) {
  if (!data) data = gData;
  if (!data) return;
  // before the window is first shown it is created from these settings
  if (data->ctrl.startupPrint) return;
  NPgl* gl = &data->io.gl;
  if (gl->windowID == 0) return;  // no window to apply them to
  if (!npOnGLThread()) {
    data->io.file.windowGeometryRequest = 1;
    return;
  }
  npPrintf("fullscreen: %d  pos_x: %d  pos_y: %d  width: %d  height: %d\n", gl->fullscreen,
           gl->position_xy.x, gl->position_xy.y, gl->window_size_xy.x, gl->window_size_xy.y);

  if ((gl->fullscreen ? 1 : 0) != gWindowFull) {
    // the toggle flips the setting back and switches the window to it
    gl->fullscreen = gWindowFull;
    toggleFullScreen(data, true);
    return;
  }
  // full screen: the window takes these when it leaves it
  if (gl->fullscreen) return;
  int x = glutGet(GLUT_WINDOW_X);
  int y = glutGet(GLUT_WINDOW_Y);
  int w = glutGet(GLUT_WINDOW_WIDTH);
  int h = glutGet(GLUT_WINDOW_HEIGHT);
  if (x == gl->position_xy.x && y == gl->position_xy.y && w == gl->window_size_xy.x &&
      h == gl->window_size_xy.y)
    return;
  gl->width = gl->window_size_xy.x;
  gl->height = gl->window_size_xy.y;
  npGLResizeScene(gl->width, gl->height);
  placeWindow(gl);
}

void npTakeWindowSettings(const NPwindowSettings* settings, NPdata* data) {
  if (!data) data = gData;
  if (!data || !settings) return;
  if (!npOnGLThread() && data->io.gl.windowID != 0) {
    // only the main thread writes the window settings: its frames read and refresh them
    {
      std::lock_guard<std::mutex> hold(gPendingWindowMutex);
      NPwindowSettings* p = &gPendingWindow;
      if (settings->has & kNPwindowHasFull) p->fullscreen = settings->fullscreen;
      if (settings->has & kNPwindowHasPosition)
        memcpy(p->position_xy, settings->position_xy, sizeof p->position_xy);
      if (settings->has & kNPwindowHasSize)
        memcpy(p->window_size_xy, settings->window_size_xy, sizeof p->window_size_xy);
      p->has |= settings->has;
    }
    data->io.file.windowGeometryRequest = 1;
    return;
  }
  // the main thread, or no window yet: no frame reads them meanwhile
  npWindowSettingsToRecord(settings, data);
  npApplyWindowGeometry(data);
}

void npDrainWindowGeometry(NPdata* data) {
  if (!data) data = gData;
  if (!data) return;
  if (!data->io.file.windowGeometryRequest.exchange(0)) return;
  NPwindowSettings taken;
  {
    std::lock_guard<std::mutex> hold(gPendingWindowMutex);
    taken = gPendingWindow;
    gPendingWindow = NPwindowSettings{};
  }
  npWindowSettingsToRecord(&taken, data);
  npApplyWindowGeometry(data);
}
