// Captures: the time-stamped JPEG screenshot of the window and the 480 x 270 TIFF thumbnail of a
// scene, drawn without the console and HUD texts, with the window and console level restored.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "image_util.h"
#include "render_fixture.h"
#include "platform/os.h"
#include "render/screenshot.h"
#include "support/full_disk.h"

namespace {

time_t npTestMarch7th(void) {
  struct tm t = {};
  t.tm_year = 2015 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 2;
  t.tm_isdst = -1;
  return mktime(&t);
}

class Captures : public RenderTest {
 protected:
  NPtempDir dir_;
  Captures() {
    width_ = 640;  // room for a 480 x 270 thumbnail inside the window
    height_ = 360;
  }
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    snprintf(data_->io.file.imagePath, sizeof data_->io.file.imagePath, "%s/", dir_.path().c_str());
    data_->map.roots[2]->hide = 1;  // an empty scene in a known colour
    float bg[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    memcpy(data_->io.background_rgba, bg, sizeof bg);
    nposSetWallClock(npTestMarch7th);
  }
  void TearDown() override {
    nposSetWallClock(nullptr);
    RenderTest::TearDown();
  }

  static FIBITMAP* load(const std::string& path, FREE_IMAGE_FORMAT expected) {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    EXPECT_EQ(format, expected) << path;
    if (format != expected) return nullptr;
    return FreeImage_Load(format, path.c_str(), 0);
  }

  // The pixel (x, y up from the bottom) of a loaded capture, as r, g, b.
  static std::array<int, 3> pixel(FIBITMAP* img, int x, int y) {
    RGBQUAD q = {};
    FreeImage_GetPixelColor(img, x, y, &q);
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
  }

  static bool near(std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
    for (int k = 0; k < 3; k++)
      if (std::abs(a[k] - b[k]) > tolerance) return false;
    return true;
  }

  // The middle of HUD item 5's box, 5 pixels in from the top left (y up).
  int hudX() const { return 5 + 10; }
  int hudY(int height) const { return height - 5 - 10; }
};

const std::array<int, 3> kBackground = {51, 102, 153};

TEST_F(Captures, ScreenshotIsATimeStampedJPEGOfTheWindowWithItsHUD) {
  data_->io.gl.overlay.console.level = 2;
  data_->io.gl.screenGrab = kNPscreenGrabScreenshot;
  out_->clear();
  npScreenGrab();
  EXPECT_EQ(data_->io.gl.screenGrab, 0);

  std::string path = dir_.path() + "/qaro150307090502.jpg";
  EXPECT_NE(out_->text().find("Save Screenshot: " + path + "\n"), std::string::npos) << out_->text();
  FIBITMAP* img = load(path, FIF_JPEG);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ((int)FreeImage_GetWidth(img), width_);
  EXPECT_EQ((int)FreeImage_GetHeight(img), height_);
  EXPECT_TRUE(near(pixel(img, width_ - 20, height_ / 2), kBackground, 8))
      << "the scene's background, right way up";
  EXPECT_FALSE(near(pixel(img, hudX(), hudY(height_)), kBackground, 8)) << "the HUD is in it";
  FreeImage_Unload(img);
}

TEST_F(Captures, ThumbnailIs480By270TIFFWithoutTheHUDAndRestoresTheWindow) {
  NPgl* gl = &data_->io.gl;
  gl->overlay.console.level = 2;
  std::string base = dir_.path() + "/scene";
  snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "%s", base.c_str());
  gl->screenGrab = kNPscreenGrabThumbnail;
  out_->clear();
  npScreenGrab();

  EXPECT_EQ(gl->screenGrab, 0);
  EXPECT_EQ(gl->overlay.console.level, 2);
  EXPECT_EQ(gl->width, width_);
  EXPECT_EQ(gl->height, height_);
  EXPECT_EQ(gl->window_size_xy.x, width_);
  EXPECT_EQ(gl->window_size_xy.y, height_);
  NPcamera* cam = (NPcamera*)camera()->data;
  EXPECT_FLOAT_EQ(cam->aspect_ratio, (float)width_ / height_);
  std::string text = out_->text();
  EXPECT_NE(text.find("Save: " + base + ".tiff\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Resize:"), std::string::npos) << "no resize notice while capturing";

  FIBITMAP* img = load(base + ".tiff", FIF_TIFF);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(img), 480u);
  EXPECT_EQ(FreeImage_GetHeight(img), 270u);
  EXPECT_EQ(FreeImage_GetBPP(img), 32u);
  EXPECT_TRUE(near(pixel(img, hudX(), hudY(270)), kBackground, 2)) << "no HUD in a thumbnail";
  EXPECT_TRUE(near(pixel(img, 479, 269), kBackground, 2));
  FreeImage_Unload(img);

  // the frame drawn after it is the whole window again, HUD included
  QaroPixel hud = qaroReadPixel(hudX(), hudY(height_));
  EXPECT_FALSE(near({hud.r, hud.g, hud.b}, kBackground, 8)) << hud;
}

// A scene set's thumbnail name is relative to the program's folder, like the scene set itself,
// wherever the program was started from.
TEST_F(Captures, ASceneThumbnailGoesBesideTheProgram) {
  NPgl* gl = &data_->io.gl;
  std::string program = dir_.path() + "/program";
  std::filesystem::create_directories(program + "/usr/images");
  std::filesystem::create_directories(dir_.path() + "/elsewhere/usr/images");
  snprintf(data_->io.file.appPath, sizeof data_->io.file.appPath, "%s/", program.c_str());
  NPchdir elsewhere(dir_.path() + "/elsewhere");
  snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "usr/images/%s", "qaro0001");
  gl->screenGrab = kNPscreenGrabThumbnail;
  out_->clear();
  npScreenGrab();
  std::string file = program + "/usr/images/qaro0001.tiff";
  EXPECT_TRUE(std::filesystem::exists(file)) << out_->text();
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/elsewhere/usr/images/qaro0001.tiff"));
  EXPECT_NE(out_->text().find("Save: " + file + "\n"), std::string::npos) << out_->text();
}

TEST_F(Captures, AFailedSaveIsReportedAndRestoresEverything) {
  NPgl* gl = &data_->io.gl;
  gl->overlay.console.level = 3;
  snprintf(data_->io.file.imagePath, sizeof data_->io.file.imagePath, "%s/missing/", dir_.path().c_str());
  gl->screenGrab = kNPscreenGrabScreenshot;
  out_->clear();
  npScreenGrab();
  EXPECT_EQ(gl->screenGrab, 0);
  EXPECT_NE(out_->text().find("err 4334 - screenshot failed: " + dir_.path() +
                              "/missing/qaro150307090502.jpg"),
            std::string::npos)
      << out_->text();

  std::string base = dir_.path() + "/missing/scene";
  snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "%s", base.c_str());
  gl->screenGrab = kNPscreenGrabThumbnail;
  out_->clear();
  npScreenGrab();
  EXPECT_EQ(gl->screenGrab, 0);
  EXPECT_NE(out_->text().find("err 4334 - screenshot failed: " + base + ".tiff"), std::string::npos);
  EXPECT_EQ(gl->overlay.console.level, 3);
  EXPECT_EQ(gl->width, width_);
  EXPECT_EQ(gl->height, height_);

  gl->screenGrabName[0] = '\0';  // no scene name: nothing is written
  gl->screenGrab = kNPscreenGrabThumbnail;
  out_->clear();
  npScreenGrab();
  EXPECT_NE(out_->text().find("err 4334 - screenshot failed: .tiff"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(".tiff"));
}

TEST_F(Captures, SavingNeedsADrawingArea) {
  data_->io.gl.width = 0;
  EXPECT_EQ(npSaveScreenImage(dir_.sub("a.jpg").c_str(), 0), -2);
  data_->io.gl.width = width_;
  EXPECT_EQ(npSaveScreenImage(dir_.sub("a.jpg").c_str(), 0), 0);
  EXPECT_EQ(npSaveScreenImage(dir_.sub("b.tiff").c_str(), 1), 0);
  EXPECT_EQ(npSaveScreenImage(dir_.sub("no/such/c.tiff").c_str(), 1), -2);
}

// A thumbnail and a screenshot saved onto a full disk: the library's writer would report success
// over an empty or cut file, so the failure must come from the save itself. The earlier images stay
// byte for byte, no temporary file is left, and the failure is queued for the window.
TEST_F(Captures, ASaveOntoAFullDiskKeepsTheEarlierImages) {
  NPgl* gl = &data_->io.gl;
  NPsmallDisk disk(1024 * 1024);
  for (bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "a full tmpfs" : "failing writes");
    if (tmpfs && !disk.mounted()) GTEST_SKIP() << disk.reason();
    std::string folder = tmpfs ? disk.path() : dir_.path();
    snprintf(data_->io.file.imagePath, sizeof data_->io.file.imagePath, "%s/", folder.c_str());
    std::string base = folder + "/qaro0001";
    snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "%s", base.c_str());
    gl->screenGrab = kNPscreenGrabThumbnail;
    npScreenGrab();
    gl->screenGrab = kNPscreenGrabScreenshot;
    npScreenGrab();
    std::map<std::string, std::string> earlier = npTestFolderFiles(folder);
    ASSERT_EQ(earlier.size(), 2u) << out_->text();
    FIBITMAP* thumbnail = load(base + ".tiff", FIF_TIFF);
    ASSERT_NE(thumbnail, nullptr) << out_->text();
    EXPECT_EQ(FreeImage_GetWidth(thumbnail), 480u);
    FreeImage_Unload(thumbnail);

    data_->io.background_rgba[0] = 0.9f;  // a different picture
    data_->ctrl.startupPrint = 0;         // the window is up: posts reach the console's queue
    for (int grab : {kNPscreenGrabThumbnail, kNPscreenGrabScreenshot}) {
      data_->io.msg.queIndex = 0;
      out_->clear();
      {
        std::unique_ptr<NPfailingWrites> failing;
        if (tmpfs)
          disk.fill();
        else
          failing.reset(new NPfailingWrites(1000));
        gl->screenGrab = grab;
        npScreenGrab();
      }
      disk.unfill();
      EXPECT_EQ(npTestFolderFiles(folder), earlier) << grab << "\n" << out_->text();
      std::vector<std::string> queued = npTestQueued(data_);
      std::string file = grab == kNPscreenGrabThumbnail ? base + ".tiff"
                                                        : folder + "/qaro150307090502.jpg";
      EXPECT_NE(std::find(queued.begin(), queued.end(), "err 4334 - screenshot failed: " + file),
                queued.end())
          << grab << "\n" << out_->text();
      EXPECT_NE(std::find(queued.begin(), queued.end(),
                          "err 4229 - save failed (No space left on device), the earlier file is "
                          "kept: " + file),
                queued.end())
          << grab << "\n" << out_->text();
      EXPECT_EQ(out_->text().find("Save: " + file), std::string::npos);
    }
    EXPECT_EQ(gl->width, width_);
    data_->io.background_rgba[0] = 0.2f;
    data_->ctrl.startupPrint = 1;
  }
}

// A window smaller than a thumbnail: the thumbnail is still the whole scene at 480 x 270, drawn
// apart from the window, not pixels read from outside it.
class SmallWindowCaptures : public Captures {
 protected:
  SmallWindowCaptures() {
    width_ = 320;
    height_ = 180;
  }
};

TEST_F(SmallWindowCaptures, AThumbnailIsTheWholeSceneAtItsOwnSize) {
  NPgl* gl = &data_->io.gl;
  lookAt(0, -100, 0, 0, 0, 0);
  NPnode* ball = newRoot(kNodePin, 0, 0, 0);
  ASSERT_NE(ball, nullptr);
  ball->geometry = 3;  // a solid sphere in the middle of the view
  ball->scale = NPfloatXYZ{8, 8, 8};
  ball->color = NPubyteRGBA{255, 40, 40, 255};
  std::string base = dir_.path() + "/small";
  snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "%s", base.c_str());
  gl->screenGrab = kNPscreenGrabThumbnail;
  out_->clear();
  npScreenGrab();
  EXPECT_EQ(out_->text().find("err"), std::string::npos) << out_->text();

  FIBITMAP* img = load(base + ".tiff", FIF_TIFF);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(FreeImage_GetWidth(img), 480u);
  ASSERT_EQ(FreeImage_GetHeight(img), 270u);
  // corners inside and outside the window's 320 x 180 are the scene's background
  for (auto xy : {std::array<int, 2>{2, 2}, {300, 170}, {479, 269}, {470, 5}, {5, 265}}) {
    EXPECT_TRUE(near(pixel(img, xy[0], xy[1]), kBackground, 2)) << xy[0] << "," << xy[1];
  }
  // the ball sits in the thumbnail's own middle, not the window's
  EXPECT_FALSE(near(pixel(img, 240, 135), kBackground, 30));
  EXPECT_GT(pixel(img, 240, 135)[0], pixel(img, 240, 135)[2]) << "red, not the background's blue";
  FreeImage_Unload(img);

  // the window is drawn at its own size again afterwards
  EXPECT_EQ(gl->width, width_);
  EXPECT_EQ(gl->height, height_);
  QaroPixel middle = qaroReadPixel(width_ / 2, height_ / 2);
  EXPECT_FALSE(near({middle.r, middle.g, middle.b}, kBackground, 30)) << middle;
}

}  // namespace
