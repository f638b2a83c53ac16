// The window settings of a globals file reach the real window: at once when the main thread
// reads the file, at the next frame when a load thread did.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <string>

#include "app/frame.h"
#include "ctrl/command.h"
#include "files/file_load.h"
#include "files/globals.h"
#include "platform/os.h"
#include "render/glut.h"
#include "support/gl_fixture.h"
#include "tests/files/maps_util.h"

namespace {

bool runFrames(NPdata* data, int count) {
  int until = data->io.frameCount + count;
  double stop = nposGetTime() + 10.0;
  while (data->io.frameCount < until && nposGetTime() < stop) glutMainLoopEvent();
  return data->io.frameCount >= until;
}

class WindowGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    qaroKeepGLDriversLoaded();
    out_ = new NPoutputCapture();
    data_ = npTestStartIn(dir_.path());
    gCtrlInitialized = 1;
    data_->io.gl.fullscreen = 0;
    data_->io.gl.window_size_xy = {320, 240};
    npInitGlut(data_);
    ASSERT_GT(data_->io.gl.windowID, 0);
    ASSERT_TRUE(runFrames(data_, 3));
  }
  void TearDown() override { delete out_; }
  // A globals file named `name` holding the current settings with these window settings.
  std::string globalsWith(const std::string& name, int full, int x, int y, int w, int h) {
    NPgl* gl = &data_->io.gl;
    int keepFull = gl->fullscreen;
    NPintXY keepPos = gl->position_xy, keepSize = gl->window_size_xy;
    gl->fullscreen = full;
    gl->position_xy = {x, y};
    gl->window_size_xy = {w, h};
    EXPECT_GT(npSaveMapCSV(name.c_str(), kNPmapGlobals, data_), 0);
    gl->fullscreen = keepFull;
    gl->position_xy = keepPos;
    gl->window_size_xy = keepSize;
    return dir_.file(name + "globals.csv");
  }
  int windowWidth() { return glutGet(GLUT_WINDOW_WIDTH); }
  int windowHeight() { return glutGet(GLUT_WINDOW_HEIGHT); }
  NPtempDir dir_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
};

TEST_F(WindowGeometry, ReadOnTheMainThreadItIsAppliedAtOnce) {
  std::string path = globalsWith("main", 0, 60, 70, 300, 200);
  out_->clear();
  ASSERT_EQ(npLoadMapCSV(path.c_str(), data_), 1);
  EXPECT_NE(out_->text().find("fullscreen: 0  pos_x: 60  pos_y: 70  width: 300  height: 200\n"),
            std::string::npos)
      << out_->text();
  EXPECT_EQ(data_->io.gl.width, 300);
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(windowWidth(), 300);
  EXPECT_EQ(windowHeight(), 200);
  EXPECT_EQ(glutGet(GLUT_WINDOW_X), 60);
  EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 70);
  EXPECT_EQ(data_->io.file.windowGeometryRequest.load(), 0);

  // the same settings again change nothing
  out_->clear();
  int resizes = gResizeCount;
  npLoadMapCSV(path.c_str(), data_);
  ASSERT_TRUE(runFrames(data_, 2));
  EXPECT_EQ(gResizeCount, resizes);
}

TEST_F(WindowGeometry, ReadOnALoadThreadItWaitsForTheNextFrame) {
  std::string path = globalsWith("thread", 0, 40, 50, 360, 250);
  npLoadFileByType(path.c_str(), data_);
  npFileLoadWait();
  EXPECT_EQ(data_->io.file.windowGeometryRequest.load(), 1);
  EXPECT_EQ(data_->io.gl.window_size_xy.x, 360);  // the setting is read
  EXPECT_EQ(windowWidth(), 320);                  // the window waits for the main thread
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(data_->io.file.windowGeometryRequest.load(), 0);
  EXPECT_EQ(windowWidth(), 360);
  EXPECT_EQ(windowHeight(), 250);
}

TEST_F(WindowGeometry, AFullScreenSettingSwitchesTheWindow) {
  std::string path = globalsWith("full", 1, 40, 40, 320, 240);
  ASSERT_EQ(glutGet(GLUT_FULL_SCREEN), 0);
  npLoadMapCSV(path.c_str(), data_);
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(data_->io.gl.fullscreen, 1);
  EXPECT_EQ(glutGet(GLUT_FULL_SCREEN), 1);

  std::string back = globalsWith("windowed", 0, 40, 40, 320, 240);
  npLoadMapCSV(back.c_str(), data_);
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(data_->io.gl.fullscreen, 0);
  EXPECT_EQ(glutGet(GLUT_FULL_SCREEN), 0);
}

}  // namespace
