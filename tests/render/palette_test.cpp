// The colour palette, its index wrap, HSL input, the matrix inverse and the frame hold: pure
// functions, no window.
#include <gtest/gtest.h>
#include <cmath>

#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"
#include "render/xform.h"

// Checks pure functions against tables of known results, with no fixture or shared state: palette
// lookup, HSL conversion, matrix inversion and the frame's sleep time. Each test fills its outputs
// with recognisable values first where it matters that they are written or left alone.
struct PaletteCase {
  int index;
  int wrapped;
  unsigned char r, g, b;
};

// The index is a reference in effect: the wrapped value replaces the caller's. Negative ones count
// back from the end, so -21 leaves remainder -1 and becomes 19, while -400 leaves 0 and must stay
// 0, not turn into 20.
TEST(Palette, IndexWrapsIntoTheTwentyColoursAndIsWrittenBack) {
  const PaletteCase cases[] = {
      {0, 0, 50, 101, 101},    {7, 7, 0, 255, 255},      {19, 19, 255, 255, 255},
      {20, 0, 50, 101, 101},   {27, 7, 0, 255, 255},     {-1, 19, 255, 255, 255},
      {-3, 17, 197, 82, 0},    {-20, 0, 50, 101, 101},   {-21, 19, 255, 255, 255},
      {405, 5, 152, 0, 255},   {-400, 0, 50, 101, 101},  {10, 10, 185, 153, 102},
  };
  for (const PaletteCase& c : cases) {
    NPubyteRGBA rgb = {1, 2, 3, 77};
    int index = c.index;
    npColorIndexToRGB(&rgb, &index);
    EXPECT_EQ(index, c.wrapped) << "index " << c.index;
    EXPECT_EQ(rgb.r, c.r) << "index " << c.index;
    EXPECT_EQ(rgb.g, c.g) << "index " << c.index;
    EXPECT_EQ(rgb.b, c.b) << "index " << c.index;
    EXPECT_EQ(rgb.a, 77) << "alpha is not the palette's";
  }
}

TEST(Palette, ExtremeIndexesStayInRange) {
  // The smallest int has no positive counterpart, so a wrap that negated it would overflow. It is
  // written as a subtraction because 2147483648 does not fit an int.
  for (int start : {2147483647, -2147483647 - 1, 1000000007, -999999}) {
    NPubyteRGBA rgb = {0, 0, 0, 0};
    int index = start;
    npColorIndexToRGB(&rgb, &index);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 20);
  }
}

// All values run from 0 to 1. Hue is a fraction of the full circle, so green is 1/3, not 120.
struct HslCase {
  float h, s, l;
  float r, g, b;
};

TEST(Palette, HslToRgb) {
  const HslCase cases[] = {
      {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f},            // red
      {0.3333333f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f},      // green
      {0.6666667f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f},      // blue
      {0.5f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f},            // cyan
      {0.25f, 0.0f, 0.3f, 0.3f, 0.3f, 0.3f},           // no saturation: grey at the lightness
      {0.9f, 0.0f, 0.8f, 0.8f, 0.8f, 0.8f},
      {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},            // white
      {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},            // black
      {0.0f, 0.5f, 0.25f, 0.375f, 0.125f, 0.125f},     // dark, desaturated red (l < 0.5 branch)
      {0.1666667f, 1.0f, 0.75f, 1.0f, 1.0f, 0.5f},     // light yellow (l >= 0.5 branch)
  };
  for (const HslCase& c : cases) {
    // Starting at -1, outside the valid range, shows up a channel that was never written.
    float r = -1, g = -1, b = -1;
    npHSLtoRGB(c.h, c.s, c.l, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-4) << c.h << "," << c.s << "," << c.l;
    EXPECT_NEAR(g, c.g, 1e-4) << c.h << "," << c.s << "," << c.l;
    EXPECT_NEAR(b, c.b, 1e-4) << c.h << "," << c.s << "," << c.l;
  }
}

TEST(MatrixInverse, InverseTimesMatrixIsIdentity) {
  // a view-like matrix: rotation, scale and translation, column-major
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  const float m[16] = {c * 2, s * 2, 0, 0, -s, c, 0, 0, 0, 0, 3, 0, 5, -7, 11, 1};
  float inv[16];
  ASSERT_TRUE(npInvertMatrixf(m, inv));
  for (int col = 0; col < 4; col++)
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      // Column-major storage puts row r of column k at k * 4 + r, so this sums the matrix times
      // its inverse.
      for (int k = 0; k < 4; k++) sum += m[k * 4 + row] * inv[col * 4 + k];
      EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-5) << row << "," << col;
    }
}

TEST(MatrixInverse, SingularMatrixLeavesTheOutputAlone) {
  // The second column is twice the first, so the determinant is 0.
  const float m[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};  // two parallel columns
  float inv[16];
  for (float& v : inv) v = 42.0f;
  EXPECT_FALSE(npInvertMatrixf(m, inv));
  for (float v : inv) EXPECT_EQ(v, 42.0f);
}

// The result is the period less the time already used, never below zero: 10 ms of a 16.7 ms frame
// leaves about 6.7 ms.
TEST(FrameHold, SleepsAwayTheRestOfThePeriodOnly) {
  const double period = 1.0 / 60.0;
  EXPECT_NEAR(npFrameSleepTime(0.0, period), period, 1e-12);
  EXPECT_NEAR(npFrameSleepTime(0.010, period), period - 0.010, 1e-12);
  EXPECT_EQ(npFrameSleepTime(period, period), 0.0);
  EXPECT_EQ(npFrameSleepTime(0.050, period), 0.0);  // a long frame does not sleep
  EXPECT_EQ(npFrameSleepTime(1e9, period), 0.0);
}
