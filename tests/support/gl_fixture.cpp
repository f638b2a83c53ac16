/*
 * Gives a test process one freeglut window and reads back what was drawn in it. The window id is
 * kept in a static: the first call creates the window and sets up GLEW, later calls make it
 * current and fit its size. The reads take the back buffer, so they belong after the drawing and
 * before a buffer swap. The fixture asks for the window before its other GL calls, since those
 * need a current context.
 */
#include "support/gl_fixture.h"
#include <FreeImage.h>
#include <cstdlib>
#include <dlfcn.h>
#include <ostream>

static int gTestWindow = 0;
static std::string gGLError;

std::ostream& operator<<(std::ostream& os, const QaroPixel& p) {
  return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

const std::string& qaroGLError() { return gGLError; }

void qaroKeepGLDriversLoaded() {
  // Mesa unloads its driver at exit, and LeakSanitizer then cannot name the frames of the
  // driver's own allocations, so no suppression matches them. Keeping the driver mapped lets
  // tests/lsan.supp do its work.
  static bool done = false;
  if (done) return;
  done = true;
  const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                           "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
  // RTLD_NODELETE keeps a driver mapped for good, so the handles need not be kept. A path that
  // does not exist only makes dlopen return null.
  for (const char* d : drivers) dlopen(d, RTLD_LAZY | RTLD_NODELETE);
}

int qaroGLWindow(int width, int height) {
  if (gTestWindow) {
    glutSetWindow(gTestWindow);
    if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
      glutReshapeWindow(width, height);
      // let the server apply the new size before anything is drawn
      for (int i = 0; i < 20; i++) glutMainLoopEvent();
    }
    glViewport(0, 0, width, height);
    return gTestWindow;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    gGLError = "no DISPLAY: GL tests run under scripts/with-xvfb (make test does this)";
    return 0;
  }
  qaroKeepGLDriversLoaded();
  static char arg0[] = "qaro-test";
  static char* argv[] = {arg0, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  // By default freeglut ends the whole process when its window is closed.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(0, 0);
  gTestWindow = glutCreateWindow("qaro test");
  if (gTestWindow <= 0) {
    gGLError = "glutCreateWindow failed";
    gTestWindow = 0;
    return 0;
  }
  // freeglut stops the program when a window is due for drawing without a display callback, and
  // the event loop runs below.
  glutDisplayFunc([] {});
  // Has to be set before glewInit, which reads it while loading the entry points.
  glewExperimental = GL_TRUE;
  GLenum err = glewInit();
  // GLEW on a GLX context may report "no GLX display" under some builds; GL itself still works.
  if (err != GLEW_OK && err != 4 /* GLEW_ERROR_NO_GLX_DISPLAY */) {
    gGLError = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(err));
    return 0;
  }
  for (int i = 0; i < 20; i++) glutMainLoopEvent();
  glViewport(0, 0, width, height);
  return gTestWindow;
}

QaroPixel qaroReadPixel(int x, int y) {
  QaroPixel p{0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
  return p;
}

std::vector<QaroPixel> qaroReadPixels(int x, int y, int width, int height) {
  std::vector<QaroPixel> pixels(static_cast<size_t>(width) * height);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

bool qaroSavePNG(const std::string& path, int width, int height) {
  std::vector<unsigned char> bgr(static_cast<size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  // Rows must be packed tightly to fit the buffer: at width 5 a row is 15 bytes, and the default
  // alignment of 4 would make GL step 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
  // GL gives the bottom row first and FreeImage stores bitmaps the same way, so FALSE (not
  // top-down) keeps the picture upright.
  FIBITMAP* img = FreeImage_ConvertFromRawBits(bgr.data(), width, height, width * 3, 24,
                                               FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                               FI_RGBA_BLUE_MASK, FALSE);
  if (!img) return false;
  bool ok = FreeImage_Save(FIF_PNG, img, path.c_str(), PNG_DEFAULT);
  FreeImage_Unload(img);
  return ok;
}

void QaroGLTest::SetUp() {
  // A failed ASSERT returns from SetUp, so no GL call below runs without a context.
  ASSERT_NE(qaroGLWindow(width_, height_), 0) << qaroGLError();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
