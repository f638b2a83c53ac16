// A started state record drawn into the test window: the real draw pass, picks read back the way
// a pick reads them (the id from the pixel's three bytes).
#pragma once
#include <cmath>
#include <string>

#include "support/fixture.h"
#include "support/gl_fixture.h"

#include "app/init.h"
#include "core/npdata.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"

class RenderTest : public QaroGLTest {
 protected:
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;

  void SetUp() override {
    QaroGLTest::SetUp();
    if (HasFatalFailure()) return;
    out_ = new NPoutputCapture();
    data_ = npTestInitData(args_);
    ASSERT_NE(data_, nullptr);
    npClaimGLThread();
    npInitGLPrimitive();
    ASSERT_NE(gGeoListBase, 0u);
    NPgl* gl = &data_->io.gl;
    gl->fullscreen = 0;
    // the overlay stays out of the way of the scene's pixels
    gl->overlay.console.level = 0;
    npGLResizeScene(width_, height_);
  }

  void TearDown() override {
    // the record stays reachable through gData until the test's process ends
    delete out_;
    out_ = nullptr;
  }

  NPnode* camera() { return data_->map.currentCam; }

  void lookAt(float ex, float ey, float ez, float tx, float ty, float tz) {
    NPnode* cam = camera();
    cam->translate = NPfloatXYZ{ex, ey, ez};
    float dx = tx - ex, dy = ty - ey, dz = tz - ez;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    cam->rotate_vec = NPfloatXYZS{dx / len, dy / len, dz / len, 0.0f};
  }

  void drawFrame() {
    data_->io.gl.pickPass = 0;
    npGLDrawScene(data_);
    glFinish();
  }

  // Draws a pick render and reads the id under (x, y).
  int pickAt(int x, int y) {
    data_->io.gl.pickPass = 1;
    npGLDrawScene(data_);
    data_->io.gl.pickPass = 0;
    glFinish();
    return pixelID(qaroReadPixel(x, y));
  }

  static int pixelID(const QaroPixel& p) {
    int id = p.r * 65536 + p.g * 256 + p.b;
    return id >= kNPnodeMax ? 0 : id;
  }

  // The pick at the window position the last pass recorded for the node.
  int pickAtScreen(const NPnode* node) {
    return pickAt((int)std::lround(node->screen.x), (int)std::lround(node->screen.y));
  }

  NPnode* newRoot(int type, float x, float y, float z) {
    NPnode* n = npNodeNew(type, nullptr, data_);
    if (n) n->translate = NPfloatXYZ{x, y, z};
    return n;
  }
};
