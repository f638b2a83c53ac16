#include "render/glut.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>

#include "console/args.h"
#include "core/command.h"
#include "core/init.h"
#include "core/lock.h"
#include "core/motion.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/globals.h"
#include "input/input.h"
#include "input/key.h"
#include "input/mouse.h"
#include "platform/os.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/texture.h"
#include "video/capture.h"
#include "video/video_types.h"

int gFirstFrame = 1;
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

void npGlutEventFuncs(void) {
  glutKeyboardFunc(npGlutKeyDown);
  glutKeyboardUpFunc(npGlutKeyUp);
  glutSpecialFunc(npGlutKeyDownSpecial);
  glutSpecialUpFunc(npGlutKeyUpSpecial);
  glutMouseFunc(npGlutMouse);
  glutMotionFunc(npGlutMotion);
  glutPassiveMotionFunc(npGlutPassiveMotion);
  glutMouseWheelFunc(npGlutMouseWheel);
  glutDisplayFunc(npGlutDisplay);
  glutIdleFunc(npGlutIdle);
  glutReshapeFunc(npGLResizeScene);
}

void npInitGlut(NPdata* data) {
  NPgl* gl = &data->io.gl;
  npClaimGLThread();

  int argc = 0;
  char* argv[] = {nullptr};
  glutInit(&argc, argv);
  // Closing the window returns from the main loop, so main stops the threads and frees the
  // state before the process ends.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  npPostMsgf(kNPmsgStatus, data, "freeglut ver: %d", glutGet(GLUT_VERSION));

  // Quad-buffered stereo is possible when the display offers a visual for it.
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STEREO);
  gl->stereo = glutGet(GLUT_DISPLAY_MODE_POSSIBLE) ? 1 : 0;
  npPostMsg(gl->stereo ? "OpenGL Stereo 3D: YES" : "OpenGL Stereo 3D: NO", kNPmsgStatus, data);

  unsigned int mode = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
  if (gl->stereo) mode |= GLUT_STEREO;
  glutInitDisplayMode(mode);

  glutInitWindowPosition(gl->position_xy.x, gl->position_xy.y);
  glutInitWindowSize(gl->window_size_xy.x, gl->window_size_xy.y);
  gl->windowID = glutCreateWindow(kNPvideoWindowTitle);
  glutSetWindow(gl->windowID);
  glutHideWindow();

  const char* version = (const char*)glGetString(GL_VERSION);
  npPrintf("GL ver: %s\n", version ? version : "");

  glewExperimental = GL_TRUE;
  GLenum err = glewInit();
  // GLEW built for EGL reports no GLX display on a GLX context; the entry points still load.
  if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
    npPrintf("Error: glewInit: %s\n", (const char*)glewGetErrorString(err));
    exit(1);
  }

  npInitVideoCapture();
  npInitVideoTextures();

  npGlutEventFuncs();
  gl->pickPass = 0;

  npInitGLPrimitive();
  npInitTextures(data);

  glutShowWindow();
  if (gl->fullscreen) {
    npPostMsg("FullScreen Window", kNPmsgStatus, data);
    glutFullScreen();
  }

  data->ctrl.startupPrint = 0;

  npPostMsg("System Ready...", kNPmsgStatus, data);
  npPostMsg(data->map.hintText, kNPmsgStatus, data);
}

void npGlutDisplay(void) {
  NPdata* data = gData;
  if (!data) return;
  NPgl* gl = &data->io.gl;

  {
    NPsceneGuard hold;
    npDrainGLRequests(data);
    npCtrlCommandDrain(data);  // commands other threads handed over since the last frame
    npDrainWindowGeometry(data);  // window settings a load thread read from a globals file
    npInputDrain(data);  // held-back key releases, pointer moves from other threads, tool texts

    npUpdateIO(data);
    npUpdateMap(data);
    npUpdateMsgQue(data);

    data->io.mouse.deltaAvg.x = 0.0f;
    data->io.mouse.deltaAvg.y = 0.0f;

    if (gFirstFrame) {
      npProcessArgs(data->io.argc, data->io.argv, data);
      gFirstFrame = 0;
    }

    if (gl->screenGrab)
      npScreenGrab();
    else
      npGLDrawScene(data);
  }

  double elapsed = nposGetTime() - data->io.currentTime;
  double rest = npFrameSleepTime(elapsed, data->io.targetPeriod);
  if (rest > 0.0) nposSleep(rest);

  glutPostRedisplay();
  glutSwapBuffers();

  if (!gl->fullscreen) {
    gl->position_xy.x = glutGet(GLUT_WINDOW_X);
    gl->position_xy.y = glutGet(GLUT_WINDOW_Y);
  }
  nposUpdateTime(data);
}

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
