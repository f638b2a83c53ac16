#include "render/glut.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>

#include "core/lock.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/texture.h"
#include "video/video_types.h"

int gResizeCount = 0;

// Other threads read it (to hand work over) while start-up may claim it again.
static std::atomic<pthread_t> sGLThread{};
static std::atomic<bool> sGLThreadClaimed{false};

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
  NPgl* gl = &data->io.gl;
  NPnode* camNode = data->map.currentCam ? data->map.currentCam : data->map.roots[1];
  NPcamera* cam = camNode ? (NPcamera*)camNode->data : nullptr;

  gl->width = w;
  gl->height = h;
  if (!gl->fullscreen) {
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
  if (gl->fullscreen) {
    gl->fullscreen = 0;
    glutReshapeWindow(gl->window_size_xy.x, gl->window_size_xy.y);
    glutPositionWindow(gl->position_xy.x, gl->position_xy.y);
    int x = glutGet(GLUT_WINDOW_X);
    int y = glutGet(GLUT_WINDOW_Y);
    if (x != gl->position_xy.x || y != gl->position_xy.y)
      glutPositionWindow(2 * gl->position_xy.x - x, 2 * gl->position_xy.y - y);
    npPostMsg("Exit FullScreen", kNPmsgWindow, data);
  } else {
    gl->position_xy.x = glutGet(GLUT_WINDOW_X);
    gl->position_xy.y = glutGet(GLUT_WINDOW_Y);
    gl->window_size_xy.x = gl->width;
    gl->window_size_xy.y = gl->height;
    npPrintf("FullScreen Window\n");
    glutShowWindow();
    glutFullScreen();
    gl->fullscreen = 1;
  }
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

  int windowFull = glutGet(GLUT_FULL_SCREEN) ? 1 : 0;
  if ((gl->fullscreen ? 1 : 0) != windowFull) {
    // the toggle flips the setting back and switches the window to it
    gl->fullscreen = windowFull;
    npGlutFullScreen(data);
    return;
  }
  int x = glutGet(GLUT_WINDOW_X);
  int y = glutGet(GLUT_WINDOW_Y);
  int w = glutGet(GLUT_WINDOW_WIDTH);
  int h = glutGet(GLUT_WINDOW_HEIGHT);
  if (x == gl->position_xy.x && y == gl->position_xy.y && w == gl->window_size_xy.x &&
      h == gl->window_size_xy.y)
    return;
  if (gl->fullscreen) return;  // a full-screen window keeps the screen's size
  gl->width = gl->window_size_xy.x;
  gl->height = gl->window_size_xy.y;
  npGLResizeScene(gl->width, gl->height);
  glutReshapeWindow(gl->window_size_xy.x, gl->window_size_xy.y);
  glutPositionWindow(gl->position_xy.x, gl->position_xy.y);
}

void npDrainWindowGeometry(NPdata* data) {
  if (!data) data = gData;
  if (!data) return;
  if (data->io.file.windowGeometryRequest.exchange(0)) npApplyWindowGeometry(data);
}
