// The frame loop's wiring: the window's start-up in its order and the display callback that runs
// one frame (hand-overs, updates, first-frame flags, draw, the hold to the frame period).
#include "app/frame.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "app/init.h"
#include "console/args.h"
#include "core/lock.h"
#include "core/motion.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "ctrl/command.h"
#include "input/input.h"
#include "input/key.h"
#include "input/mouse.h"
#include "net/osc.h"
#include "platform/os.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"
#include "render/screenshot.h"
#include "render/texture.h"
#include "render/x11.h"
#include "video/capture.h"
#include "video/video_types.h"

int gFirstFrame = 1;

namespace {

#if defined(__SANITIZE_ADDRESS__)
int listGLDriver(struct dl_phdr_info* info, size_t, void* list) {
  const char* name = info->dlpi_name;
  if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium")))
    static_cast<std::vector<std::string>*>(list)->push_back(name);
  return 0;
}
#endif

// The GL driver is unloaded when the main loop returns and closes the display. Under the leak
// checker its own blocks would then belong to no module and could not be told from ours, so a
// sanitizer build keeps it loaded to the end of the process.
void keepGLDriver(void) {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(listGLDriver, &drivers);
  for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

// Xlib ends the process with exit() when the X server goes away: the static destructors would
// then run while load threads still work. The process ends here without them; nothing is being
// written then (files are written on the main thread, which is here).
void xConnectionLost(void) {
  npPrintf("err 2393 - connection to the X server lost, ending\n");
  _exit(1);
}

}  // namespace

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
  npXSetConnectionLostHandler(xConnectionLost);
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
  keepGLDriver();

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

  npShowWindow(data);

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
    npOscDrain(data);    // OSC messages the listener decoded since the last frame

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

  {
    NPsceneGuard hold;
    npUpdateWindowPlace(data);
  }
  nposUpdateTime(data);
}
