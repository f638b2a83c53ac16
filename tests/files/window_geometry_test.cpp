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
  // Runs frames until the window reports the place and size its settings hold (at most 10 s).
  bool settled() {
    NPgl* gl = &data_->io.gl;
    double stop = nposGetTime() + 10.0;
    while (nposGetTime() < stop) {
      runFrames(data_, 1);
      if (!gl->fullscreen && glutGet(GLUT_WINDOW_X) == gl->position_xy.x &&
          glutGet(GLUT_WINDOW_Y) == gl->position_xy.y && windowWidth() == gl->window_size_xy.x &&
          windowHeight() == gl->window_size_xy.y)
        return true;
    }
    return false;
  }
  // Runs frames until the window covers the screen from its corner (at most 10 s).
  bool covering() {
    double stop = nposGetTime() + 10.0;
    while (nposGetTime() < stop) {
      runFrames(data_, 1);
      if (glutGet(GLUT_WINDOW_X) == 0 && glutGet(GLUT_WINDOW_Y) == 0 &&
          windowWidth() == glutGet(GLUT_SCREEN_WIDTH) &&
          windowHeight() == glutGet(GLUT_SCREEN_HEIGHT))
        return true;
    }
    return false;
  }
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
  NPgl* gl = &data_->io.gl;
  std::string path = globalsWith("thread", 0, 100, 120, 360, 250);
  npLoadFileByType(path.c_str(), data_);
  npFileLoadWait();
  EXPECT_EQ(data_->io.file.windowGeometryRequest.load(), 1);
  // the load thread leaves the window settings to the main thread, whose frames use them
  EXPECT_EQ(gl->window_size_xy.x, 320);
  EXPECT_NE(gl->position_xy.x, 100);
  EXPECT_EQ(windowWidth(), 320);
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(data_->io.file.windowGeometryRequest.load(), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(windowWidth(), 360);
  EXPECT_EQ(windowHeight(), 250);
  EXPECT_EQ(glutGet(GLUT_WINDOW_X), 100);
  EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 120);
  EXPECT_EQ(gl->position_xy.x, 100);
  EXPECT_EQ(gl->position_xy.y, 120);
  EXPECT_EQ(gl->window_size_xy.x, 360);
}

TEST_F(WindowGeometry, AFullScreenSettingSwitchesTheWindow) {
  NPgl* gl = &data_->io.gl;
  std::string path = globalsWith("full", 1, 40, 40, 320, 240);
  npLoadMapCSV(path.c_str(), data_);
  ASSERT_TRUE(runFrames(data_, 3));
  EXPECT_EQ(gl->fullscreen, 1);
  ASSERT_TRUE(covering());

  std::string back = globalsWith("windowed", 0, 50, 60, 320, 240);
  npLoadMapCSV(back.c_str(), data_);
  ASSERT_TRUE(settled());
  EXPECT_EQ(gl->fullscreen, 0);
  EXPECT_EQ(windowWidth(), 320);
  EXPECT_EQ(glutGet(GLUT_WINDOW_X), 50);
  EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 60);
}

// A globals file read while the window is full screen (how it starts) gives the window it returns
// to; the frames must not take the full-screen window's place and size for it.
TEST_F(WindowGeometry, AFileReadWhileFullScreenGivesTheWindowToLeaveTo) {
  NPgl* gl = &data_->io.gl;
  npGlutFullScreen(data_);
  ASSERT_TRUE(covering());
  for (int full : {1, 0}) {
    SCOPED_TRACE(full);
    std::string path = globalsWith(full ? "stayfull" : "leavefull", full, 70, 80, 300, 200);
    npLoadFileByType(path.c_str(), data_);  // on a load thread, as the file dialog opens it
    npFileLoadWait();
    ASSERT_TRUE(runFrames(data_, 5));
    if (full) {
      EXPECT_EQ(gl->fullscreen, 1);
      ASSERT_TRUE(covering());
      EXPECT_EQ(gl->position_xy.x, 70);
      EXPECT_EQ(gl->window_size_xy.x, 300);
      npGlutFullScreen(data_);  // Esc
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(gl->fullscreen, 0);
    EXPECT_EQ(windowWidth(), 300);
    EXPECT_EQ(windowHeight(), 200);
    EXPECT_EQ(glutGet(GLUT_WINDOW_X), 70);
    EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 80);
    npGlutFullScreen(data_);
    ASSERT_TRUE(covering());
  }
}

}  // namespace
