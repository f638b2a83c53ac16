// A GL context for tests: one freeglut window per test process, under the Xvfb that `make test`
// starts, with pixels read back from the frame just drawn.
#pragma once
#include <gtest/gtest.h>
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <array>
#include <string>
#include <vector>

struct QaroPixel {
  unsigned char r, g, b, a;
  bool operator==(const QaroPixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const QaroPixel& p);

// Opens the window on first use (later calls resize it); returns its freeglut id, 0 when no
// display could be opened (the reason is in qaroGLError()).
int qaroGLWindow(int width, int height);
const std::string& qaroGLError();

// Call before the first GL context of a test process that makes its own window (qaroGLWindow
// calls it): keeps Mesa's driver loaded so that leak reports inside it can be suppressed.
void qaroKeepGLDriversLoaded();

// Reads the pixel at window coordinates (x, y up from the bottom) from the back buffer.
QaroPixel qaroReadPixel(int x, int y);
// Reads a whole rectangle, bottom row first.
std::vector<QaroPixel> qaroReadPixels(int x, int y, int width, int height);
// Writes the back buffer to a PNG file, so a person can look at what a test drew.
bool qaroSavePNG(const std::string& path, int width, int height);

// Tests that need GL derive from this: it opens the window (failing, not skipping, when there is
// no display, so a broken Xvfb cannot pass silently) and leaves a clean GL state.
class QaroGLTest : public ::testing::Test {
 protected:
  int width_ = 320;
  int height_ = 240;
  void SetUp() override;
};
