// The system cursor slots against a real freeglut window under Xvfb.
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/os.h"

extern char** environ;

namespace {

TEST(Cursor, NothingHappensBeforeTheWindowExists) {
  // freeglut ends the process when called before glutInit; these must not reach it.
  nposShowCursor(0);
  nposSetCursorPos(10, 10);
  SUCCEED();
}

// The pointer position as the X server reports it.
bool pointerPosition(int* x, int* y) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("getmouselocation"), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  if (rc != 0) return false;
  waitpid(pid, nullptr, 0);
  return sscanf(out.c_str(), "x:%d y:%d", x, y) == 2;
}

void pumpEvents() {
  for (int i = 0; i < 20; ++i) {
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Mesa unloads its software driver at exit, before the leak check runs; its allocations then
// come from an unknown module that no suppression can name. Keeping it loaded lets them match.
void keepGlDriverLoaded() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(glGetString), &info) || !info.dli_fname) return;
  std::string lib = info.dli_fname;
  std::string driver = lib.substr(0, lib.rfind('/') + 1) + "dri/swrast_dri.so";
  dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}

TEST(Cursor, ShowHideAndMoveOnTheWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (make test runs Xvfb)";
  keepGlDriverLoaded();
  int argc = 1;
  char name[] = "qaro";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowPosition(100, 120);
  glutInitWindowSize(300, 200);
  glutCreateWindow("qaro cursor");
  glutDisplayFunc([] { glutSwapBuffers(); });
  pumpEvents();

  nposShowCursor(0);
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
  nposShowCursor(1);
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_INHERIT);

  // Screen positions, inside the window.
  const int targets[][2] = {{150, 170}, {310, 250}};
  for (const auto& t : targets) {
    nposSetCursorPos(t[0], t[1]);
    pumpEvents();
    int x = -1, y = -1;
    ASSERT_TRUE(pointerPosition(&x, &y)) << "xdotool getmouselocation failed";
    EXPECT_EQ(x, t[0]);
    EXPECT_EQ(y, t[1]);
  }
}

}  // namespace
