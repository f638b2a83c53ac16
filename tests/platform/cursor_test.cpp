// The system cursor slots against a real freeglut window under Xvfb.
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
#include "support/gl_fixture.h"

extern char** environ;

namespace {

TEST(CursorBeforeWindow, NothingHappens) {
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

class Cursor : public QaroGLTest {};

TEST_F(Cursor, ShowHideAndMoveOnTheWindow) {
  // Away from the screen's corner, so screen and window positions differ.
  glutPositionWindow(100, 120);
  pumpEvents();
  ASSERT_EQ(glutGet(GLUT_WINDOW_X), 100);
  ASSERT_EQ(glutGet(GLUT_WINDOW_Y), 120);

  nposShowCursor(0);
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_NONE);
  nposShowCursor(1);
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_INHERIT);

  // Screen positions, inside the window.
  const int targets[][2] = {{150, 170}, {390, 330}};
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
