// Proves the GL test window draws and reads back under Xvfb with the software renderer.
#include "support/gl_fixture.h"

TEST_F(QaroGLTest, DrawnQuadReadsBackWhereItWasDrawn) {
  glMatrixMode(GL_PROJECTION);
  // One unit is one pixel here, so the quad covers x 10 to 59 and y 10 to 49: (30, 30) lies inside
  // it and (100, 100) outside.
  glOrtho(0, width_, 0, height_, -1, 1);
  glColor4ub(200, 40, 10, 255);
  glBegin(GL_QUADS);
  glVertex2i(10, 10);
  glVertex2i(60, 10);
  glVertex2i(60, 50);
  glVertex2i(10, 50);
  glEnd();
  glFinish();
  EXPECT_EQ(qaroReadPixel(30, 30), (QaroPixel{200, 40, 10, 255}));
  QaroPixel background = qaroReadPixel(100, 100);
  EXPECT_EQ(background.r, 0);
  EXPECT_EQ(background.g, 0);
  EXPECT_EQ(background.b, 0);
}

TEST_F(QaroGLTest, RendererIsMesaSoftware) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Must stop the test: glGetString returns null without a current context, and a std::string
  // cannot be built from null.
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
}
