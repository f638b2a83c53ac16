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

// Other threads read it (to hand work over) while start-up may claim it again.
static std::atomic<pthread_t> sGLThread{};
static std::atomic<bool> sGLThreadClaimed{false};

// The window as last switched, and whether the window manager made it full screen. The window
// requests go to the X server at once, not through freeglut's, which wait for the end of the
// callback: a toggle before a dialog and one after it would otherwise reach the window as one.
static int sWindowFull = 0;
static bool sFullByWM = false;

// A window sent to a place that the window system has not shown yet. While it is on its way the
// frames and reshapes leave position_xy and window_size_xy alone.
struct NPwindowPlace {
  int active;
  NPintXY position, size;  // where it was sent: the drawing area's place and size
  int frames;              // frames since it was sent
  int steady;              // frames its reported place and size have not changed
  int lastX, lastY, lastW, lastH;
  int corrected;           // moved once more for the window manager's frame
};
static NPwindowPlace sPlace;
enum {
  kNPplaceSteadyFrames = 3,  // a place reported this many frames running is where it stopped
  kNPplaceFramesMax = 180    // a window that never arrives is left where it is
};

// Hand-overs from other threads, taken by the next frame.
static std::atomic<int> sPendingFullScreen{0};
static std::atomic<bool> sPendingResize{false};
static std::atomic<int> sPendingW{0}, sPendingH{0};

void npClaimGLThread(void) {
  sGLThread.store(pthread_self(), std::memory_order_relaxed);
  sGLThreadClaimed.store(true, std::memory_order_release);
}

bool npOnGLThread(void) {
  if (!sGLThreadClaimed.load(std::memory_order_acquire)) npClaimGLThread();
  return pthread_equal(sGLThread.load(std::memory_order_relaxed), pthread_self()) != 0;
}

bool npOffGLThread(void) {
  return sGLThreadClaimed.load(std::memory_order_acquire) &&
         pthread_equal(sGLThread.load(std::memory_order_relaxed), pthread_self()) == 0;
}

void npGLThreadRefused(const char* what) {
  npPostMsgf(kNPmsgErr, nullptr, "err 2392 - %s called off the main thread, ignored", what);
}

void npDrainGLRequests(NPdata* data) {
  if (sPendingResize.exchange(false)) npGLResizeScene(sPendingW.load(), sPendingH.load());
  int toggles = sPendingFullScreen.exchange(0);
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
    sPendingW.store(w);
    sPendingH.store(h);
    sPendingResize.store(true);
    return;
  }
  NPsceneGuard hold;  // a callback like the input ones: load threads write the scene meanwhile
  NPgl* gl = &data->io.gl;
  NPnode* camNode = data->map.currentCam ? data->map.currentCam : data->map.roots[1];
  NPcamera* cam = camNode ? (NPcamera*)camNode->data : nullptr;

  gl->width = w;
  gl->height = h;
  // a window on its way to its place passes through sizes that are not its own
  if (!gl->fullscreen && !sPlace.active) {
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

// -- the window's place ---------------------------------------------------------------------------

// Moves and sizes the window to position_xy and window_size_xy (the drawing area's place on the
// screen), then watches it arrive: the window system applies the request later, and a window
// manager puts its frame, not the drawing area, at the position asked for.
static void npPlaceWindow(NPgl* gl) {
  if (!npXMoveResizeWindow(gl->position_xy.x, gl->position_xy.y, gl->window_size_xy.x,
                           gl->window_size_xy.y)) {
    glutReshapeWindow(gl->window_size_xy.x, gl->window_size_xy.y);
    glutPositionWindow(gl->position_xy.x, gl->position_xy.y);
  }
  sPlace = NPwindowPlace{};
  sPlace.active = 1;
  sPlace.position = gl->position_xy;
  sPlace.size = gl->window_size_xy;
}

// Covers the screen: through the window manager when there is one that does it, else by moving
// the window to the screen's corner at the screen's size.
static void npCoverScreen(void) {
  sPlace.active = 0;
  glutShowWindow();
  sFullByWM = npXFullScreenByWM() && npXRequestFullScreen(true);
  if (!sFullByWM) {
    int w = glutGet(GLUT_SCREEN_WIDTH), h = glutGet(GLUT_SCREEN_HEIGHT);
    if (!npXMoveResizeWindow(0, 0, w, h)) {
      glutPositionWindow(0, 0);
      glutReshapeWindow(w, h);
    }
  }
  sWindowFull = 1;
}

void npShowWindow(NPdata* data) {
  NPgl* gl = &data->io.gl;
  glutShowWindow();
  if (gl->fullscreen) {
    npPostMsg("FullScreen Window", kNPmsgStatus, data);
    npCoverScreen();
    return;
  }
  sWindowFull = 0;
  // the window was created at position_xy; under a window manager that is its frame's place
  sPlace = NPwindowPlace{};
  sPlace.active = 1;
  sPlace.position = gl->position_xy;
  sPlace.size = gl->window_size_xy;
}

// Once a frame while windowed: follows a window on its way to its place, correcting once for the
// window manager's frame when it has arrived; afterwards the window's position is kept in
// position_xy.
void npUpdateWindowPlace(NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (gl->fullscreen || gl->windowID == 0) return;
  int x = glutGet(GLUT_WINDOW_X);
  int y = glutGet(GLUT_WINDOW_Y);
  if (sPlace.active) {
    int w = glutGet(GLUT_WINDOW_WIDTH);
    int h = glutGet(GLUT_WINDOW_HEIGHT);
    bool same = x == sPlace.lastX && y == sPlace.lastY && w == sPlace.lastW && h == sPlace.lastH;
    sPlace.steady = same ? sPlace.steady + 1 : 0;
    sPlace.lastX = x;
    sPlace.lastY = y;
    sPlace.lastW = w;
    sPlace.lastH = h;
    sPlace.frames++;
    bool there = x == sPlace.position.x && y == sPlace.position.y;
    bool sized = w == sPlace.size.x && h == sPlace.size.y;
    bool stopped = sized && sPlace.steady >= kNPplaceSteadyFrames;
    if (!there && stopped && !sPlace.corrected) {
      // it stopped off its place by the frame's offset: once more, that much further
      int toX = 2 * sPlace.position.x - x, toY = 2 * sPlace.position.y - y;
      if (!npXMoveWindow(toX, toY)) glutPositionWindow(toX, toY);
      sPlace.corrected = 1;
      sPlace.steady = 0;
      return;
    }
    // arrived, or stopped after the correction, or never coming: the window is where it stays
    bool done = (there && sized) || (stopped && sPlace.corrected) ||
                sPlace.frames >= kNPplaceFramesMax;
    if (!done) return;
    sPlace.active = 0;
    gl->window_size_xy.x = w;
    gl->window_size_xy.y = h;
  }
  gl->position_xy.x = x;
  gl->position_xy.y = y;
}

// Enters or leaves full screen. keep: the settings hold the windowed place to return to (they
// came from a globals file), so entering full screen does not take them from the window.
static void npToggleFullScreen(NPdata* data, bool keep) {
  NPgl* gl = &data->io.gl;
  if (gl->fullscreen) {
    gl->fullscreen = 0;
    if (sFullByWM) npXRequestFullScreen(false);
    sFullByWM = false;
    sWindowFull = 0;
    npPlaceWindow(gl);
    npPostMsg("Exit FullScreen", kNPmsgWindow, data);
  } else {
    // a window still on its way keeps the place it was sent to
    if (!keep && !sPlace.active) {
      gl->position_xy.x = glutGet(GLUT_WINDOW_X);
      gl->position_xy.y = glutGet(GLUT_WINDOW_Y);
      gl->window_size_xy.x = gl->width;
      gl->window_size_xy.y = gl->height;
    }
    npPrintf("FullScreen Window\n");
    npCoverScreen();
    gl->fullscreen = 1;
  }
}

void npGlutFullScreen(NPdata* data) {
  if (!npOnGLThread()) {
    sPendingFullScreen.fetch_add(1);
    return;
  }
  NPgl* gl = &data->io.gl;
  if (gl->windowID == 0) {
    // no window yet: the setting decides how it opens
    gl->fullscreen = gl->fullscreen ? 0 : 1;
    return;
  }
  npToggleFullScreen(data, false);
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

  if ((gl->fullscreen ? 1 : 0) != sWindowFull) {
    // the toggle flips the setting back and switches the window to it
    gl->fullscreen = sWindowFull;
    npToggleFullScreen(data, true);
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
  npPlaceWindow(gl);
}

// Window settings a load thread read, waiting for the next frame (merged when several come).
static std::mutex sPendingWindowMutex;
static NPwindowSettings sPendingWindow;

void npTakeWindowSettings(const NPwindowSettings* settings, NPdata* data) {
  if (!data) data = gData;
  if (!data || !settings) return;
  if (!npOnGLThread() && data->io.gl.windowID != 0) {
    // only the main thread writes the window settings: its frames read and refresh them
    {
      std::lock_guard<std::mutex> hold(sPendingWindowMutex);
      NPwindowSettings* p = &sPendingWindow;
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
    std::lock_guard<std::mutex> hold(sPendingWindowMutex);
    taken = sPendingWindow;
    sPendingWindow = NPwindowSettings{};
  }
  npWindowSettingsToRecord(&taken, data);
  npApplyWindowGeometry(data);
}
