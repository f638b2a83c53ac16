// The window and the frame loop: start-up order and messages, frames, reshape, the console box,
// and a look at the default scene.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include "app/frame.h"
#include "ctrl/command.h"
#include "render_fixture.h"
#include "render/nodes.h"
#include "platform/os.h"
#include "core/lock.h"
#include <atomic>
#include <thread>
#include "video/video_types.h"

namespace {

class Frame : public RenderTest {};

TEST_F(Frame, FirstThreeReshapesAreSilentThenEachIsReported) {
  gResizeCount = 0;
  out_->clear();
  npGLResizeScene(300, 200);
  npGLResizeScene(310, 200);
  npGLResizeScene(320, 200);
  EXPECT_EQ(out_->text().find("Resize:"), std::string::npos);
  npGLResizeScene(330, 210);
  EXPECT_NE(out_->text().find("Resize: 330x210"), std::string::npos) << out_->text();

  out_->clear();
  data_->io.gl.screenGrab = 1;  // a pending capture reshapes silently
  npGLResizeScene(340, 210);
  EXPECT_EQ(out_->text().find("Resize:"), std::string::npos);
  data_->io.gl.screenGrab = 0;
}

TEST_F(Frame, ReshapeSetsSizesAspectAndConsoleBox) {
  NPgl* gl = &data_->io.gl;
  NPcamera* cam = (NPcamera*)data_->map.roots[1]->data;
  gl->fullscreen = 0;
  npGLResizeScene(400, 200);
  EXPECT_EQ(gl->width, 400);
  EXPECT_EQ(gl->height, 200);
  EXPECT_EQ(gl->window_size_xy.x, 400);
  EXPECT_EQ(gl->window_size_xy.y, 200);
  EXPECT_FLOAT_EQ(cam->aspect_ratio, 2.0f);
  NPconsole* console = &gl->overlay.console;
  EXPECT_FLOAT_EQ(console->screenX, console->insetX - 200.0f);
  EXPECT_FLOAT_EQ(console->screenY, console->insetY - 100.0f);

  npGLResizeScene(300, 0);  // no height: the ratio stays
  EXPECT_FLOAT_EQ(cam->aspect_ratio, 2.0f);

  gl->fullscreen = 1;  // full screen keeps the window size for later
  npGLResizeScene(1280, 1024);
  EXPECT_EQ(gl->width, 1280);
  EXPECT_EQ(gl->window_size_xy.x, 300);
  EXPECT_EQ(gl->window_size_xy.y, 0);
}

TEST_F(Frame, MissingCurrentCameraFallsBackToTheMainCamera) {
  data_->map.currentCam = nullptr;
  out_->clear();
  drawFrame();
  EXPECT_EQ(data_->map.currentCam, data_->map.roots[1]);
  EXPECT_NE(out_->text().find("err 2354 - currentCam is NULL"), std::string::npos);
}

TEST_F(Frame, DrawPassStoresTheViewAndItsInverse) {
  lookAt(10, -50, 20, 0, 0, 0);
  drawFrame();
  NPcamera* cam = (NPcamera*)camera()->data;
  // the inverse view takes the eye's origin back to the eye position
  const float* m = cam->inverseModelView;
  EXPECT_NEAR(m[12], 10, 1e-3);
  EXPECT_NEAR(m[13], -50, 1e-3);
  EXPECT_NEAR(m[14], 20, 1e-3);
  // a camera with no direction still gives a finite view
  camera()->rotate_vec = NPfloatXYZS{0, 0, 0, 0};
  drawFrame();
  for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(cam->modelView[i])) << i;
}

TEST_F(Frame, BackgroundModesClearOrAccumulate) {
  lookAt(0, -100, 0, 0, 0, 0);
  data_->map.roots[2]->hide = 1;
  data_->io.backgroundMode = 1;
  float white[4] = {1, 1, 1, 0};
  for (int k = 0; k < 4; k++) data_->io.background_rgba[k] = white[k];
  drawFrame();
  QaroPixel p = qaroReadPixel(5, 5);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 255);
  EXPECT_EQ(p.b, 255);

  data_->io.backgroundMode = 2;  // nothing cleared: the white stays
  data_->io.background_rgba[0] = 0;
  drawFrame();
  EXPECT_EQ(qaroReadPixel(5, 5).r, 255);

  data_->io.backgroundMode = 0;
  drawFrame();
  EXPECT_EQ(qaroReadPixel(5, 5).r, 0);
}

TEST(Startup, WindowTitleNamesTheBuildsVideoMode) {
  const char* expected[] = {"", "Qaro+Vu - 720p60", "Qaro+Vu - 1080p60", "Qaro+Vu - 1080p59.94",
                            "Qaro+Vu - 720p59.94"};
  ASSERT_GE(QARO_VIDEO_MODE_ID, 1);
  ASSERT_LE(QARO_VIDEO_MODE_ID, 4);
  EXPECT_STREQ(kNPvideoWindowTitle, expected[QARO_VIDEO_MODE_ID]);
  EXPECT_EQ(std::string("Qaro+Vu - ") + QARO_VIDEO_MODE_NAME, kNPvideoWindowTitle);
}

// Runs the freeglut loop until the frame count reaches `count` (at most 10 s).
bool runFrames(NPdata* data, int count) {
  double until = nposGetTime() + 10.0;
  while (data->io.frameCount < count && nposGetTime() < until) glutMainLoopEvent();
  return data->io.frameCount >= count;
}

// A started program: npInitGlut opens its own window, so this runs without the test window.
TEST(Startup, WindowOpensInOrderAndFramesRun) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  ASSERT_NE(data, nullptr);
  data->io.gl.fullscreen = 0;
  ASSERT_EQ(data->ctrl.startupPrint, 1);
  npInitGlut(data);
  ASSERT_GT(data->io.gl.windowID, 0);
  EXPECT_EQ(data->ctrl.startupPrint, 0);
  EXPECT_NE(gGeoListBase, 0u);
  EXPECT_TRUE(glIsList(gGeoListBase + kNPgeoCylinder));


  std::string text = out.text();
  size_t ver = text.find("freeglut ver: ");
  size_t stereo = text.find("OpenGL Stereo 3D: ");
  size_t gl = text.find("GL ver: ");
  size_t ready = text.find("System Ready...");
  size_t hint = text.find("Press '1' key to get hints!!!");
  ASSERT_NE(ver, std::string::npos) << text;
  ASSERT_NE(stereo, std::string::npos) << text;
  ASSERT_NE(gl, std::string::npos) << text;
  ASSERT_NE(ready, std::string::npos) << text;
  ASSERT_NE(hint, std::string::npos) << text;
  EXPECT_LT(ver, stereo);
  EXPECT_LT(stereo, gl);
  EXPECT_LT(gl, ready);
  EXPECT_LT(ready, hint);
  // only the last two were posted after start-up printing ended, so only they reach the console
  std::vector<std::string> queued = npTestQueued(data);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0], "System Ready...");

  // the first frame comes when the server shows the window; then each frame asks for the next
  ASSERT_TRUE(runFrames(data, 1));
  int before = data->io.frameCount;
  double t0 = nposGetTime();
  ASSERT_TRUE(runFrames(data, before + 12));
  double spent = nposGetTime() - t0;
  EXPECT_EQ(gFirstFrame, 0);
  EXPECT_GT(data->io.gl.width, 0);
  // twelve frames held to 60 a second take at least about 11 periods
  EXPECT_GT(spent, 11.0 / 60.0 - 0.02);

}

// A command posted by another thread (the OSC listener, a load thread) runs at the start of
// the next frame on the main thread, not on the poster's thread.
TEST(Startup, CommandPostedFromAnotherThreadRunsInTheNextFrame) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  ASSERT_NE(data, nullptr);
  data->io.gl.fullscreen = 0;
  gCtrlInitialized = 1;
  npInitGlut(data);
  ASSERT_GT(data->io.gl.windowID, 0);
  ASSERT_TRUE(runFrames(data, 1));
  ASSERT_EQ(data->io.backgroundMode, 0);

  std::thread poster([data] { npCtrlCommand(kNPcmdBackground, data); });
  poster.join();
  EXPECT_EQ(data->io.backgroundMode, 0) << "ran on the posting thread";
  ASSERT_TRUE(runFrames(data, data->io.frameCount + 2));
  EXPECT_EQ(data->io.backgroundMode, 1);
}

TEST(Startup, PendingCaptureTakesTheFrameAndEnds) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  data->io.gl.fullscreen = 0;
  npInitGlut(data);
  ASSERT_TRUE(runFrames(data, 1));
  data->io.gl.screenGrab = 1;
  ASSERT_TRUE(runFrames(data, data->io.frameCount + 1));
  EXPECT_EQ(data->io.gl.screenGrab, 0);
}

TEST(Startup, FullScreenToggleKeepsAndRestoresTheWindowGeometry) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  NPgl* gl = &data->io.gl;
  gl->fullscreen = 0;
  gl->window_size_xy = NPintXY{400, 300};
  npInitGlut(data);
  ASSERT_TRUE(runFrames(data, 3));
  ASSERT_EQ(gl->width, 400);
  ASSERT_EQ(gl->height, 300);

  npGlutFullScreen(data);
  EXPECT_EQ(gl->fullscreen, 1);
  NPintXY kept = gl->position_xy;
  ASSERT_TRUE(runFrames(data, data->io.frameCount + 5));
  EXPECT_GT(gl->width, 400) << "the window covers the screen";
  EXPECT_EQ(gl->window_size_xy.x, 400) << "full-screen reshapes keep the window size";
  EXPECT_EQ(gl->window_size_xy.y, 300);
  EXPECT_EQ(gl->position_xy.x, kept.x) << "and the frames keep its position";
  EXPECT_EQ(gl->position_xy.y, kept.y);

  out.clear();
  npGlutFullScreen(data);
  EXPECT_EQ(gl->fullscreen, 0);
  EXPECT_NE(out.text().find("Exit FullScreen"), std::string::npos);
  double until = nposGetTime() + 5.0;
  while (gl->width != 400 && nposGetTime() < until) glutMainLoopEvent();
  EXPECT_EQ(gl->width, 400);
  EXPECT_EQ(gl->height, 300);
}

// The frame's updates and draw run under the scene lock, so a thread that holds it (a load
// adding its rows) holds the frame back, and a frame's sleep leaves it free.
TEST(Startup, FrameWaitsForTheSceneLockAndSleepsWithoutIt) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  data->io.gl.fullscreen = 0;
  npInitGlut(data);
  ASSERT_TRUE(runFrames(data, 2));

  std::atomic<int> stage{0};
  std::atomic<int> framesSeenWhileHeld{-1};
  std::thread loader([&] {
    npSceneLock();
    stage = 1;
    int before = data->io.frameCount;
    nposSleep(0.3);
    framesSeenWhileHeld = data->io.frameCount - before;
    npSceneUnlock();
    stage = 2;
  });
  while (stage.load() == 0) {
  }
  ASSERT_TRUE(runFrames(data, data->io.frameCount + 1));
  EXPECT_EQ(stage.load(), 2) << "the frame ran only after the lock was released";
  loader.join();
  EXPECT_EQ(framesSeenWhileHeld.load(), 0);

  // between frames (the frame's sleep included) the lock is free: another thread gets it at once
  // and many times while frames run
  std::atomic<bool> stop{false};
  std::atomic<int> takes{0};
  std::thread taker([&] {
    while (!stop) {
      npSceneLock();
      takes++;
      npSceneUnlock();
      nposSleep(0.002);
    }
  });
  ASSERT_TRUE(runFrames(data, data->io.frameCount + 10));
  stop = true;
  taker.join();
  EXPECT_GT(takes.load(), 25) << "free through each frame's sleep, not only between frames";
}

// The reshape callback writes the window's size like the other callbacks write the scene: under
// the scene lock, so a load thread holding it (reading a globals file) is never raced.
TEST_F(Frame, TheReshapeWaitsForTheSceneLock) {
  NPgl* gl = &data_->io.gl;
  std::atomic<int> stage{0};
  std::atomic<int> widthSeenWhileHeld{-1};
  std::thread loader([&] {
    npSceneLock();
    stage = 1;
    nposSleep(0.3);
    widthSeenWhileHeld = gl->width;
    npSceneUnlock();
    stage = 2;
  });
  while (stage.load() == 0) {
  }
  int before = gl->width;
  npGLResizeScene(before + 20, 100);
  EXPECT_EQ(stage.load(), 2) << "the reshape ran only after the lock was released";
  loader.join();
  EXPECT_EQ(widthSeenWhileHeld.load(), before);
  EXPECT_EQ(gl->width, before + 20);
}

TEST(Startup, DefaultSceneShowsTheGrid) {
  qaroKeepGLDriversLoaded();
  NPoutputCapture out;
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  ASSERT_NE(data, nullptr);
  data->io.gl.fullscreen = 0;
  npInitGlut(data);
  ASSERT_GT(data->io.gl.windowID, 0);
  ASSERT_TRUE(runFrames(data, 5));

  // the frames' camera update has turned the main camera to where its rotation points
  EXPECT_LT(data->map.roots[1]->rotate_vec.z, 0.0f) << "looking down at the ground";
  // the frame as the display callback draws it, read from the back buffer before a swap
  npGLDrawScene(data);
  glFinish();
  int w = data->io.gl.width, h = data->io.gl.height;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  std::string png = std::string(QARO_BINARY_DIR) + "/render_default_scene.png";
  EXPECT_TRUE(qaroSavePNG(png, w, h)) << png;

  // the main grid is blue (0, 0, 255) lines on the black background
  std::vector<QaroPixel> px = qaroReadPixels(0, 0, w, h);
  int blue = 0;
  for (const QaroPixel& p : px)
    if (p.b > 60 && p.r < 40 && p.g < 40) blue++;
  EXPECT_GT(blue, w * 2) << "grid lines in view (" << png << ")";
  EXPECT_LT(blue, w * h / 4) << "lines, not a filled area";
}

}  // namespace

namespace {

class Look : public RenderTest {
 protected:
  Look() {
    width_ = 480;
    height_ = 320;
  }
};

// Pins with their children on the ring, a link and a selected pin, for a person to look at; the
// lights shade the shapes.
TEST_F(Look, PinTreesAreLitAndPlaced) {
  lookAt(0, -45, 22, 0, 0, 4);
  NPnode* roots[3];
  for (int i = 0; i < 3; i++) {
    roots[i] = newRoot(kNodePin, -12.0f + 12.0f * i, 0, 0);
    int index = i * 5 + 1;
    npColorIndexToRGB(&roots[i]->color, &index);
    for (int c = 0; c < 6; c++) {
      NPnode* child = npNodeNew(kNodePin, roots[i], data_);
      int ci = c + 2;
      npColorIndexToRGB(&child->color, &ci);
    }
  }
  roots[1]->selected = 1;
  NPnode* link = npNodeNewLink(roots[0], roots[2], data_);
  ASSERT_NE(link, nullptr);
  link->ratio = 0.3f;
  drawFrame();
  std::string png = std::string(QARO_BINARY_DIR) + "/render_pin_trees.png";
  EXPECT_TRUE(qaroSavePNG(png, width_, height_)) << png;

  // the middle pin's ball: lit from two sides, so its pixels are not one flat colour
  NPnode* pin = roots[1];
  int x = (int)std::lround(pin->screen.x), y0 = (int)std::lround(pin->screen.y);
  float top[3];
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(((NPcamera*)camera()->data)->modelView);
  const float head[3] = {0, 0, 5};
  npGetScreenCoords(head, top);
  std::vector<QaroPixel> column = qaroReadPixels(x, y0, 1, (int)top[1] - y0 + 4);
  int lit = 0, distinct = 0;
  QaroPixel last{0, 0, 0, 0};
  for (const QaroPixel& p : column) {
    if (p.r + p.g + p.b > 60) lit++;
    if (!(p == last)) distinct++;
    last = p;
  }
  EXPECT_GT(lit, 5) << png;
  EXPECT_GT(distinct, 3) << "shaded, not flat (" << png << ")";
}

}  // namespace
