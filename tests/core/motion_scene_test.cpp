// The motion on a record built by the real start-up, with nodes made by npNodeNew: the defaults
// that the motion relies on (the pin floor, the camera's missing floor, the region node) come
// from where the program sets them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/camera_motion.h"
#include "core/motion.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/select.h"
#include "support/fixture.h"

namespace {

class MotionScene : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = npTestInitData(args_);
    ASSERT_NE(nullptr, data_);
    // The HUD root is made with the overlay; stand one in when that part is not there.
    if (data_->map.nodeRootCount == 3) npNodeNew(kNodeHUD, nullptr, data_);
    ASSERT_EQ(4, data_->map.nodeRootCount);
    capture_ = new NPoutputCapture();
  }
  void TearDown() override { delete capture_; }

  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* capture_ = nullptr;
};

TEST_F(MotionScene, NewPinsStopAtTheFloorAndCamerasDoNot) {
  NPnode* pinRoot = npNodeNew(kNodePin, nullptr, data_);
  NPnode* pin = npNodeNew(kNodePin, pinRoot, data_);
  ASSERT_NE(nullptr, pin);
  pinRoot->translate.z = 0.5f;
  pinRoot->translate_rate.z = -1.0f;
  pin->translate_rate.z = -1.0f;
  NPnode* cam = data_->map.roots[1];
  NPnode* preset = cam->children[0];
  preset->translate_rate.z = -1.0f;
  float presetZ = preset->translate.z;
  NPnode* grid = npNodeNew(kNodeGrid, data_->map.roots[2], data_);
  ASSERT_NE(nullptr, grid);
  grid->translate_rate.z = -1.0f;

  npUpdateMap(data_);
  npUpdateMap(data_);

  EXPECT_FLOAT_EQ(0.0f, pinRoot->translate.z);
  EXPECT_FLOAT_EQ(0.0f, pin->translate.z);
  EXPECT_FLOAT_EQ(presetZ - 1.0f, preset->translate.z);  // half the rate, no floor
  EXPECT_FLOAT_EQ(-2.0f, grid->translate.z);
}

TEST_F(MotionScene, MainCameraFliesForwardAlongItsHeading) {
  NPnode* cam = data_->map.roots[1];
  ASSERT_EQ(cam, data_->map.currentCam);
  ASSERT_EQ(0.0f, cam->proximity.x);
  NPfloatXYZ start = cam->translate;
  float heading = cam->rotate.y;
  cam->translate_rate.y = 2.0f;
  npUpdateMap(data_);
  EXPECT_NEAR(start.x + 2.0f * sinf(heading / 57.29578f), cam->translate.x, 1e-4f);
  EXPECT_NEAR(start.y + 2.0f * cosf(heading / 57.29578f), cam->translate.y, 1e-4f);
  EXPECT_FLOAT_EQ(start.z, cam->translate.z);
  // Its viewing direction is recomputed from tilt and heading.
  float t = (90.0f - cam->rotate.x) / 57.29578f;
  EXPECT_NEAR(-sinf(t), cam->rotate_vec.z, 1e-5f);
}

TEST_F(MotionScene, LoadingHoldsThePinTreesStill) {
  NPnode* pinRoot = npNodeNew(kNodePin, nullptr, data_);
  NPnode* pin = npNodeNew(kNodePin, pinRoot, data_);
  pin->translate_rate.z = 1.0f;
  NPnode* cam = data_->map.roots[1];
  cam->translate_rate.z = 2.0f;
  float camZ = cam->translate.z;
  float pinZ = pin->translate.z;
  data_->io.file.loading = 1;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(pinZ, pin->translate.z);
  EXPECT_FLOAT_EQ(camZ + 1.0f, cam->translate.z);
  data_->io.file.loading = 0;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(pinZ + 1.0f, pin->translate.z);
}

TEST_F(MotionScene, SelectedRootPinFollowsTheDragOfTheCurrentPin) {
  NPnode* a = npNodeNew(kNodePin, nullptr, data_);
  NPnode* b = npNodeNew(kNodePin, nullptr, data_);
  npSelectNode(a, data_);
  ASSERT_EQ(4, data_->map.currentRootIndex);
  b->selected = 1;
  NPnode* cam = data_->map.currentCam;
  cam->proximity.x = 50;
  cam->rotate.y = 0;
  NPfloatXYZ aStart = a->translate, bStart = b->translate;
  data_->io.mouse.tool = kNPtoolCombo;  // the mouse defaults come with the subsystems
  data_->io.mouse.cam_mode = kNPmouseModeDragXY;
  data_->io.mouse.deltaAvg = {10, 0};  // mx 0.12: east by 0.12 * 5 at heading 0
  npUpdateMap(data_);
  EXPECT_NEAR(aStart.x + 0.6f, a->translate.x, 1e-4f);
  EXPECT_NEAR(bStart.x + 0.6f, b->translate.x, 1e-4f);
  EXPECT_NEAR(aStart.y, a->translate.y, 1e-4f);
}

TEST_F(MotionScene, RegionNodeOfTheControlRecordSelects) {
  NPnode* region = data_->ctrl.toolRecord[0]->regionNode;
  ASSERT_NE(nullptr, region);
  ASSERT_EQ(1, region->hide);
  NPnode* pin = npNodeNew(kNodePin, nullptr, data_);
  pin->screen = {20, 20, 0.5f};
  data_->io.mouse.tool = kNPtoolSelect;
  npUpdateMap(data_);
  EXPECT_EQ(0, pin->selected);  // the rectangle is not shown
  region->hide = 0;
  region->set_lo = {10, 10, 0};
  region->set_hi = {30, 30, 0};
  npUpdateMap(data_);
  EXPECT_EQ(1, pin->selected);
}

}  // namespace
