// Camera motion, the target glide and the mouse drags of pins, on a tiny tree.
#include <cfloat>
#include <cmath>

#include "core/motion_util.h"

namespace {

// Sets rates, mouse offsets and targets on a camera or a pin, runs the per-frame update
// npUpdateMap, and compares the resulting position, angles, scale or ratio with numbers worked out
// by hand. The camera tests go from free flight and mouse turning to orbiting a current pin, where
// proximity.x is the orbit distance and targetSet marks a glide still under way. The node drag
// tests build a root pin, a sphere and a leaf, and push one node through the same update as the
// current pin. Updates accumulate, so the tables put the start values back before a case.
constexpr float kTol = 1e-4f;

using CameraMotion = MotionTest;

// The forward rate moves by (sin, cos) of the heading and the sideways rate by (cos, -sin). At
// heading 30 a forward rate of 2 gives x = 2 * 0.5 = 1 and y = 2 * 0.866 = 1.732.
TEST_F(CameraMotion, FreeFlightMovesAlongTheHeading) {
  struct Case {
    float heading;
    NPfloatXYZ rate;
    NPfloatXYZ expect;
  };
  const Case cases[] = {
      {0, {0, 1, 0}, {0, 1, 0}},     // forward, heading north
      {90, {0, 1, 0}, {1, 0, 0}},    // forward, heading east: degrees, not radians
      {0, {1, 0, 0}, {1, 0, 0}},     // sideways
      {90, {1, 0, 0}, {0, -1, 0}},
      {30, {0, 2, 0}, {1, 1.7320508f, 0}},
      {0, {0, 0, 2}, {0, 0, 1}},     // up at half speed
  };
  for (const Case& c : cases) {
    cam_->translate = {0, 0, 0};
    cam_->rotate = {90, c.heading, 0};
    cam_->translate_rate = c.rate;
    npUpdateMap(data_);
    SCOPED_TRACE(testing::Message() << "heading " << c.heading);
    EXPECT_NEAR(c.expect.x, cam_->translate.x, kTol);
    EXPECT_NEAR(c.expect.y, cam_->translate.y, kTol);
    EXPECT_NEAR(c.expect.z, cam_->translate.z, kTol);
    // The start is the origin, so the step kept in translate_vec has to equal the new position.
    EXPECT_NEAR(c.expect.x, cam_->translate_vec.x, kTol);
    EXPECT_NEAR(c.expect.y, cam_->translate_vec.y, kTol);
    EXPECT_NEAR(c.expect.z, cam_->translate_vec.z, kTol);
  }
}

// With tilt t and heading h the direction is (sin t * sin h, sin t * cos h, -cos t), and s carries
// the roll unchanged. Tilt 45 with heading 180 gives y = 0.7071 * -1 and z = -0.7071.
TEST_F(CameraMotion, ViewingDirectionFollowsTiltHeadingAndRoll) {
  struct Case {
    NPfloatXYZ rotate;
    NPfloatXYZS expect;
  };
  const Case cases[] = {
      {{90, 0, 0}, {0, 1, 0, 0}},     // level, north
      {{90, 90, 15}, {1, 0, 0, 15}},  // level, east, rolled
      {{0, 45, 0}, {0, 0, -1, 0}},    // straight down
      {{180, 0, -30}, {0, 0, 1, -30}},
      {{45, 180, 0}, {0, -0.7071068f, -0.7071068f, 0}},
  };
  for (const Case& c : cases) {
    cam_->rotate = c.rotate;
    npUpdateCamera(cam_, data_);
    EXPECT_NEAR(c.expect.x, cam_->rotate_vec.x, kTol);
    EXPECT_NEAR(c.expect.y, cam_->rotate_vec.y, kTol);
    EXPECT_NEAR(c.expect.z, cam_->rotate_vec.z, kTol);
    EXPECT_NEAR(c.expect.s, cam_->rotate_vec.s, kTol);
  }
}

// The three angles treat their limits differently: tilt stops at 0 and 180, heading wraps into 0
// to 360, and roll wraps at plus or minus 180. Here 170 + 50 is held at 180, 350 + 20 becomes 10,
// and 170 + 20 becomes -170.
TEST_F(CameraMotion, RatesTurnWithinRangeAndScaleAdds) {
  cam_->rotate = {170, 350, 170};
  cam_->rotate_rate = {50, 20, 20};
  cam_->scale_rate = {0.5f, 0, -0.25f};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(180.0f, cam_->rotate.x);
  EXPECT_FLOAT_EQ(10.0f, cam_->rotate.y);
  EXPECT_FLOAT_EQ(-170.0f, cam_->rotate.z);
  EXPECT_FLOAT_EQ(1.5f, cam_->scale.x);
  EXPECT_FLOAT_EQ(0.75f, cam_->scale.z);

  // Goes on from the angles just reached: 180 - 400 is held at 0, 10 - 20 wraps to 350, and -170 -
  // 20 wraps to 170.
  cam_->rotate_rate = {-400, -20, -20};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(0.0f, cam_->rotate.x);
  EXPECT_FLOAT_EQ(350.0f, cam_->rotate.y);
  EXPECT_FLOAT_EQ(170.0f, cam_->rotate.z);
}

// A nonzero trigger switches a limit on and the set value is where the camera is held. The low
// limits on x and y are set as well, so a camera that obeyed them would end at 5 instead of -1.
TEST_F(CameraMotion, HeightLimitsOnlyOnZ) {
  cam_->trigger_lo = {1, 1, 1};
  cam_->set_lo = {5, 5, 2};
  cam_->trigger_hi = {0, 0, 0};
  cam_->rotate = {90, 0, 0};
  cam_->translate = {0, 0, 3};
  // The vertical rate counts half, so z would go from 3 to 1, which is below the limit of 2.
  cam_->translate_rate = {-1, -1, -4};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(2.0f, cam_->translate.z);
  EXPECT_NEAR(-1.0f, cam_->translate.x, kTol);  // x and y limits do not hold a camera
  EXPECT_NEAR(-1.0f, cam_->translate.y, kTol);

  cam_->trigger_hi.z = 1;
  cam_->set_hi.z = 4;
  // From 2 the camera would rise by 5 to 7, and the upper limit holds it at 4.
  cam_->translate_rate = {0, 0, 10};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(4.0f, cam_->translate.z);
}

struct DragCase {
  int mode;
  NPfloatXY delta;
  NPfloatXYZ expectRotate;
};

TEST_F(CameraMotion, MouseTurnsTheCurrentCamera) {
  // The horizontal 10 turns the heading by 2 in the three camera modes. The vertical 20 lowers the
  // tilt by 4 in CamExamXY and by 1.7 in CamLook; CamExamXZ keeps the tilt, as its vertical offset
  // changes the orbit distance instead.
  const DragCase cases[] = {
      {kNPmouseModeCamLook, {10, 20}, {88.3f, 32, 0}},
      {kNPmouseModeCamExamXZ, {10, 20}, {90, 32, 0}},
      {kNPmouseModeCamExamXY, {10, 20}, {86, 32, 0}},
      {kNPmouseModeDragXY, {10, 20}, {90, 30, 0}},  // a node drag leaves the camera
      {kNPmouseModeNull, {10, 20}, {90, 30, 0}},
  };
  for (const DragCase& c : cases) {
    cam_->rotate = {90, 30, 0};
    data_->io.mouse.cam_mode = c.mode;
    data_->io.mouse.deltaAvg = c.delta;
    npUpdateMap(data_);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    EXPECT_NEAR(c.expectRotate.x, cam_->rotate.x, kTol);
    EXPECT_NEAR(c.expectRotate.y, cam_->rotate.y, kTol);
    EXPECT_NEAR(c.expectRotate.z, cam_->rotate.z, kTol);
  }

  // A camera that is not the current node is not turned by the mouse.
  NPnode* other = child(kNodeCamera, cam_);
  other->rotate = {90, 30, 0};
  data_->io.mouse.cam_mode = kNPmouseModeCamLook;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(30.0f, other->rotate.y);
}

TEST_F(CameraMotion, FlyModeHeadsInDegreesAndIgnoresTheTarget) {
  NPnode* pin = root(kNodePin);
  pin->world = {500, 500, 500};
  // A current pin with targetSet would start a glide in the orbit modes, so a fly mode that
  // followed it would show in the position below.
  data_->map.currentPin = pin;
  data_->io.mouse.targetSet = 1;
  cam_->proximity.x = 50;  // an orbit distance left over: fly mode does not follow it
  cam_->rotate = {90, 90, 0};
  cam_->translate = {0, 0, 7};
  data_->io.mouse.cam_mode = kNPmouseModeCamFly;
  data_->io.mouse.deltaAvg = {0, -50};

  npUpdateMap(data_);
  // The vertical offset of -50 adds 0.1 to the speed in a frame, so the second frame below reaches
  // 0.2.
  EXPECT_FLOAT_EQ(0.1f, data_->io.mouse.flySpeed);
  // east at heading 90 degrees; read as radians it would have gone to (0.089, -0.045)
  EXPECT_NEAR(0.1f, cam_->translate.x, kTol);
  EXPECT_NEAR(0.0f, cam_->translate.y, kTol);
  EXPECT_FLOAT_EQ(7.0f, cam_->translate.z);
  EXPECT_FLOAT_EQ(50.0f, cam_->proximity.x);
  EXPECT_EQ(1, data_->io.mouse.targetSet);

  // The speed accumulates, and the sideways offset turns the camera slowly.
  data_->io.mouse.deltaAvg = {100, -50};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(0.2f, data_->io.mouse.flySpeed);
  EXPECT_NEAR(90.15f, cam_->rotate.y, kTol);
  // The turn of 0.15 comes before the step, so the second step already uses the new heading.
  // Dividing by 57.29578 turns degrees into radians for sinf and cosf.
  EXPECT_NEAR(0.1f + 0.2f * sinf(90.15f / 57.29578f), cam_->translate.x, kTol);
  EXPECT_NEAR(0.2f * cosf(90.15f / 57.29578f), cam_->translate.y, kTol);
}

// The distance is multiplied by 1 + 0.2 * rate, with the factor held at 0.1 or more. A negative
// rate works only while the distance is greater than the rate's size, so 50 at -1 gives 40, but 5
// at -5 stays 5.
TEST_F(CameraMotion, OrbitZoomByTheForwardRate) {
  struct Case {
    float distance, rateZ, expect;
  };
  const Case cases[] = {
      {50, 1, 60},      // widens by 20 % of the rate
      {50, -1, 40},
      {5, -5, 5},       // shrinks only while the distance exceeds minus the rate
      {4, -5, 4},
      {50, -5, 5},      // a factor of 0 would end the orbit: held at 0.1
      {50, -20, 5},     // a factor of -3 would flip it
      {50, -1e30f, 50}, // the guard: 50 is not above 1e30
      {50, 0, 50},
  };
  NPnode* pin = root(kNodePin);
  makeCurrentPin(pin, 4);
  for (const Case& c : cases) {
    cam_->proximity.x = c.distance;
    cam_->translate_rate = {0, 0, c.rateZ};
    npUpdateMap(data_);
    EXPECT_FLOAT_EQ(c.expect, cam_->proximity.x) << c.distance << " rate " << c.rateZ;
  }

  // A long run of a large negative rate leaves a positive orbit.
  cam_->proximity.x = 1000;
  // The factor is 1 - 0.6 = 0.4, so 1000 shrinks to 400, 160 and so on down to 4.096 and then
  // 1.6384. That is no longer above 3, so the remaining updates leave it there.
  cam_->translate_rate = {0, 0, -3};
  for (int i = 0; i < 100; i++) npUpdateMap(data_);
  EXPECT_GT(cam_->proximity.x, 0.0f);
  EXPECT_LE(cam_->proximity.x, 3.0f);
}

// The vertical offset gives a factor of 1 + 0.005 * dy: 20 makes 1.1 and takes 50 to 55, and -100
// makes 0.5 and takes 55 to 27.5.
TEST_F(CameraMotion, OrbitZoomByTheExamineDragStaysPositive) {
  NPnode* pin = root(kNodePin);
  makeCurrentPin(pin, 4);
  data_->io.mouse.cam_mode = kNPmouseModeCamExamXZ;
  cam_->proximity.x = 50;
  data_->io.mouse.deltaAvg = {0, 20};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(55.0f, cam_->proximity.x);
  data_->io.mouse.deltaAvg = {0, -100};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(27.5f, cam_->proximity.x);

  data_->io.mouse.deltaAvg = {0, -5000};  // factor -24 unclamped
  // The distance is checked in each frame because a zero or negative value might be corrected
  // again before the loop ends.
  for (int i = 0; i < 200; i++) {
    npUpdateMap(data_);
    ASSERT_GT(cam_->proximity.x, 0.0f) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(kNPorbitDistanceMin, cam_->proximity.x);
}

// While a pin is orbited, x and y rates turn the camera around it instead of moving it sideways or
// forward. With both at 1, a frame takes 4 off the tilt and 5 off the heading.
TEST_F(CameraMotion, OrbitRatesSwingTheCamera) {
  NPnode* pin = root(kNodePin);
  makeCurrentPin(pin, 4);
  cam_->proximity.x = 50;
  cam_->rotate = {90, 30, 0};
  cam_->translate_rate = {1, 1, 0};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(86.0f, cam_->rotate.x);
  EXPECT_FLOAT_EQ(25.0f, cam_->rotate.y);

  // The swing may leave the range until the next update brings it back.
  cam_->rotate = {2, 2, 0};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(-2.0f, cam_->rotate.x);
  EXPECT_FLOAT_EQ(-3.0f, cam_->rotate.y);
  // With no rates the update only brings the angles back into range: tilt -2 is held at 0 and
  // heading -3 wraps to 357.
  cam_->translate_rate = {0, 0, 0};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(0.0f, cam_->rotate.x);
  EXPECT_FLOAT_EQ(357.0f, cam_->rotate.y);
}

TEST_F(CameraMotion, GlidesFivePercentAFrameThenLocksOnAMovingPin) {
  NPnode* pin = root(kNodePin);
  pin->world = {10, 20, 0};
  makeCurrentPin(pin, 4);
  cam_->proximity.x = 50;
  cam_->rotate = {90, 0, 0};  // level, looking north: the orbit point is 50 south of the pin
  // The orbit point is (10, -30, 0), so x and y are already right and the whole gap of 100 is in
  // z.
  cam_->translate = {10, -30, 100};
  data_->io.mouse.targetSet = 1;

  npUpdateMap(data_);
  // A frame closes 5% of the gap that remains, not of the first one: 100 becomes 95, and then 95 *
  // 0.95 = 90.25.
  EXPECT_NEAR(95.0f, cam_->translate.z, 1e-3f);
  npUpdateMap(data_);
  EXPECT_NEAR(90.25f, cam_->translate.z, 1e-3f);
  EXPECT_EQ(1, data_->io.mouse.targetSet);
  // The target is the pin's own position, not the orbit point the camera is heading for.
  EXPECT_FLOAT_EQ(10.0f, data_->io.mouse.target.x);
  EXPECT_FLOAT_EQ(20.0f, data_->io.mouse.target.y);

  // Starts at 2 for the two updates already run. The bound of 1000 ends the loop if the glide
  // never locks.
  int frames = 2;
  while (data_->io.mouse.targetSet && frames < 1000) {
    npUpdateMap(data_);
    frames++;
  }
  EXPECT_EQ(0, data_->io.mouse.targetSet);
  EXPECT_GT(frames, 130);  // 100 * 0.95^n falls below 0.1 after about 135 frames
  EXPECT_LT(frames, 140);
  // The glide ends with a gap just under 0.1, so matching within the much smaller kTol shows that
  // the last step puts the camera exactly on the orbit point.
  EXPECT_NEAR(10.0f, cam_->translate.x, kTol);
  EXPECT_NEAR(-30.0f, cam_->translate.y, kTol);
  EXPECT_NEAR(0.0f, cam_->translate.z, kTol);

  // Locked: the camera stays on the orbit point as the pin moves.
  pin->world = {25, 20, 5};
  // One update covers the full 15 in x and 5 in z; a glide step would have covered just 0.75 and
  // 0.25.
  npUpdateMap(data_);
  EXPECT_NEAR(25.0f, cam_->translate.x, kTol);
  EXPECT_NEAR(-30.0f, cam_->translate.y, kTol);
  EXPECT_NEAR(5.0f, cam_->translate.z, kTol);
}

// The pin is at x = 100 and the grid at 0, so the camera's x tells which of the two it follows.
TEST_F(CameraMotion, GlideFollowsTheGridInGridPickMode) {
  NPnode* pin = root(kNodePin);
  pin->world = {100, 0, 0};
  makeCurrentPin(pin, 4);
  grid_->world = {0, 0, 0};
  data_->map.currentGrid = grid_;
  data_->io.mouse.pick_mode = kNPmodeGrid;
  cam_->proximity.x = 10;
  cam_->rotate = {0, 0, 0};  // looking straight down: the orbit point is 10 above
  npUpdateMap(data_);
  EXPECT_NEAR(0.0f, cam_->translate.x, kTol);
  EXPECT_NEAR(10.0f, cam_->translate.z, kTol);
}

// The share b of the gap closed in a frame grows with the frame time, though less than in
// proportion: doubling the time raises it from 0.05 to about 0.0929, not 0.1. From z = 110 this
// gives 105 and about 100.71. A zero, negative or NaN time falls back to the usual 0.05.
TEST_F(CameraMotion, GlideStepByFrameTime) {
  struct Case {
    double dt;
    float b;
  };
  const Case cases[] = {
      {1.0 / 60.0, 0.05f},
      {0.0, 0.05f},   // no frame time: taken as 1/60 s
      {-0.5, 0.05f},
      {NAN, 0.05f},
      {1.0 / 30.0, 0.05f * 65.0f / 35.0f},  // slower frames close more of the gap
  };
  NPnode* pin = root(kNodePin);
  pin->world = {0, 0, 0};
  makeCurrentPin(pin, 4);
  for (const Case& c : cases) {
    cam_->proximity.x = 10;
    cam_->rotate = {0, 0, 0};
    cam_->translate = {0, 0, 110};  // 100 above the orbit point
    data_->io.mouse.targetSet = 1;
    data_->io.deltaTime = c.dt;
    npUpdateMap(data_);
    EXPECT_NEAR(110.0f - 100.0f * c.b, cam_->translate.z, 1e-3f) << "dt " << c.dt;
    EXPECT_TRUE(std::isfinite(cam_->translate.z));
  }
}

TEST_F(CameraMotion, OnlyTheCurrentCameraOrbits) {
  NPnode* pin = root(kNodePin);
  pin->world = {0, 0, 0};
  makeCurrentPin(pin, 4);
  NPnode* other = child(kNodeCamera, cam_);
  // If this camera orbited, the z rate of 1 would widen the distance from 10 to 12. In flight the
  // same rate lifts it by half, from 50 to 50.5.
  other->proximity.x = 10;
  other->translate = {0, 0, 50};
  other->rotate = {90, 0, 0};
  other->translate_rate = {0, 1, 1};
  data_->io.mouse.targetSet = 1;
  npUpdateMap(data_);
  // It flies by its rates: no glide, no zoom, no swing.
  EXPECT_FLOAT_EQ(10.0f, other->proximity.x);
  EXPECT_NEAR(1.0f, other->translate.y, kTol);
  EXPECT_NEAR(50.5f, other->translate.z, kTol);
  EXPECT_FLOAT_EQ(90.0f, other->rotate.x);
}

// ---- node drags ----

class NodeDrag : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    pinRoot_ = root(kNodePin);  // roots[4]
    pinRoot_->translate = {0, 0, 10};
    sphere_ = child(kNodePin, pinRoot_);
    sphere_->topo = kNPtopoSphere;
    leaf_ = child(kNodePin, sphere_);  // a child of a parent that is neither grid nor pin
    leaf_->translate = {0, 0, 10};
    cam_->rotate = {90, 30, 0};
    cam_->proximity.x = 50;
    mouse().cam_mode = kNPmouseModeDragXY;
    // The horizontal offset counts 0.012 per unit and the vertical one 0.022, which gives the mx
    // and my that the expected values below are built from.
    mouse().deltaAvg = {10, 20};  // mx 0.12, my 0.44
  }

  NPmouse& mouse() { return data_->io.mouse; }
  void axes(int x, int y, int z) {
    data_->io.axisLock[0] = (unsigned char)x;
    data_->io.axisLock[1] = (unsigned char)y;
    data_->io.axisLock[2] = (unsigned char)z;
  }
  // Drags one node through the per-frame walk, as the current pin.
  void drag(NPnode* node, int tool) {
    mouse().tool = tool;
    // Comes before the update because the walk drags the current pin, and 4 is the root index of
    // the tree that holds it.
    makeCurrentPin(node, 4);
    npUpdateMap(data_);
  }

  NPnode* pinRoot_ = nullptr;
  NPnode* sphere_ = nullptr;
  NPnode* leaf_ = nullptr;
};

// The three axis switches and the change expected from the start pose. The rows serve for moves
// and, in the rotate test, for angles.
struct LockRow {
  int x, y, z;
  NPfloatXYZ delta;
};

TEST_F(NodeDrag, LockTableMovesAChildByTheSwitches) {
  // k = 35: k * mx = 4.2, k * my = 15.4, k * (mx - my + mz) = -11.2
  const LockRow rows[] = {
      {1, 1, 0, {4.2f, -15.4f, 0}}, {1, 1, 1, {4.2f, -15.4f, 0}}, {1, 0, 0, {4.2f, 0, 0}},
      {1, 0, 1, {4.2f, 0, -15.4f}}, {0, 1, 0, {0, -15.4f, 0}},    {0, 1, 1, {0, -15.4f, 4.2f}},
      {0, 0, 1, {0, 0, -11.2f}},    {0, 0, 0, {0, 0, 0}},
  };
  for (int tool : {(int)kNPtoolMove, (int)kNPtoolCombo, (int)kNPtoolCreate}) {
    for (const LockRow& r : rows) {
      // A height of 50 leaves room for the largest drop of 15.4, since a lower start could run
      // into the floor at 0.
      leaf_->translate = {0, 0, 50};
      axes(r.x, r.y, r.z);
      drag(leaf_, tool);
      SCOPED_TRACE(testing::Message() << "tool " << tool << " axes " << r.x << r.y << r.z);
      EXPECT_NEAR(r.delta.x, leaf_->translate.x, kTol);
      EXPECT_NEAR(r.delta.y, leaf_->translate.y, kTol);
      EXPECT_NEAR(50 + r.delta.z, leaf_->translate.z, kTol);
    }
  }
}

// With x and y on, x changes by s * (mx * ch - my * sh) = 5 * (0.1039 - 0.22) = -0.5804 and y by
// -s * (mx * sh + my * ch) = -2.2053. Turning one switch off drops the terms of its offset. Unlike
// the lock table for a child, y with z leaves the height alone.
TEST_F(NodeDrag, PlaneMoveTurnsWithTheCameraHeading) {
  // heading 30: sh 0.5, ch 0.8660254; s = 50 * 0.1 = 5
  const LockRow rows[] = {
      {1, 1, 0, {-0.5803848f, -2.2052559f, 0}},
      {1, 1, 1, {-0.5803848f, -2.2052559f, 0}},
      {1, 0, 0, {0.5196152f, -0.3f, 0}},
      {1, 0, 1, {0.5196152f, -0.3f, -2.2f}},
      {0, 1, 0, {-1.1f, -1.9052559f, 0}},
      {0, 1, 1, {-1.1f, -1.9052559f, 0}},
      {0, 0, 1, {0, 0, -1.6f}},
      {0, 0, 0, {0, 0, 0}},
  };
  NPnode* gridParent = root(kNodePin);
  // A child of a parent with grid topology has to move over the plane like a root pin, so both
  // nodes run through the same rows.
  gridParent->topo = kNPtopoGrid;
  NPnode* onGrid = child(kNodePin, gridParent);
  for (NPnode* node : {pinRoot_, onGrid}) {
    for (int tool : {(int)kNPtoolMove, (int)kNPtoolCombo, (int)kNPtoolCreate}) {
      for (const LockRow& r : rows) {
        node->translate = {0, 0, 10};
        axes(r.x, r.y, r.z);
        drag(node, tool);
        SCOPED_TRACE(testing::Message() << "node " << node->id << " tool " << tool << " axes "
                                        << r.x << r.y << r.z);
        EXPECT_NEAR(r.delta.x, node->translate.x, kTol);
        EXPECT_NEAR(r.delta.y, node->translate.y, kTol);
        EXPECT_NEAR(10 + r.delta.z, node->translate.z, kTol);
      }
    }
  }
}

TEST_F(NodeDrag, PlaneMoveWithTheRightButtonLiftsOnly) {
  mouse().cam_mode = kNPmouseModeDragXZ;  // my 0, mz = -0.44
  mouse().buttonR = 1;
  // The lift is s * mz = 5 * -0.44 = -2.2 whether the x switch is off or on, and the horizontal
  // offset has no effect.
  for (int x : {0, 1}) {
    pinRoot_->translate = {0, 0, 10};
    axes(x, 0, 0);
    drag(pinRoot_, kNPtoolMove);
    EXPECT_NEAR(0.0f, pinRoot_->translate.x, kTol);
    EXPECT_NEAR(0.0f, pinRoot_->translate.y, kTol);
    EXPECT_NEAR(10.0f - 2.2f, pinRoot_->translate.z, kTol);
  }
}

TEST_F(NodeDrag, MoveWithZAloneRaisesARootPin) {
  axes(0, 0, 1);
  mouse().deltaAvg = {5, -30};  // (mx - my + mz) = 0.06 + 0.66 = 0.72
  pinRoot_->translate = {0, 0, 0};
  drag(pinRoot_, kNPtoolMove);
  EXPECT_NEAR(0.72f * 50 * 0.1f, pinRoot_->translate.z, kTol);
}

// 0.5 - 1.6 would be -1.1, and the floor holds the pin at 0.
TEST_F(NodeDrag, DraggedBelowTheFloorIsHeldAtZero) {
  axes(0, 0, 1);
  pinRoot_->translate = {0, 0, 0.5f};
  drag(pinRoot_, kNPtoolMove);  // z -= 1.6
  EXPECT_FLOAT_EQ(0.0f, pinRoot_->translate.z);
}

// The vertical offset slides the child along its parent: 50 * 0.44 = 22 towards negative x, while
// y stays.
TEST_F(NodeDrag, MoveAlongAPinOrRodParent) {
  for (int topo : {(int)kNPtopoPin, (int)kNPtopoDefault, (int)kNPtopoRod}) {
    sphere_->topo = topo;
    leaf_->translate = {0, 0, 10};
    drag(leaf_, kNPtoolMove);
    EXPECT_NEAR(-22.0f, leaf_->translate.x, kTol) << "topo " << topo;  // D * my
    EXPECT_NEAR(0.0f, leaf_->translate.y, kTol);
  }
}

// A child uses the whole sum where a root pin uses mz alone: 35 * (0.12 - 0 - 0.44) = -11.2.
TEST_F(NodeDrag, MoveWithTheRightButtonLiftsAChild) {
  mouse().cam_mode = kNPmouseModeDragXZ;
  mouse().buttonR = 1;
  axes(1, 1, 0);
  drag(leaf_, kNPtoolMove);
  EXPECT_NEAR(0.0f, leaf_->translate.x, kTol);
  EXPECT_FLOAT_EQ(0.0f, leaf_->translate.z);  // 10 - 11.2, held at the floor
  leaf_->translate.z = 20;
  drag(leaf_, kNPtoolMove);
  EXPECT_NEAR(20.0f - 11.2f, leaf_->translate.z, kTol);
}

TEST_F(NodeDrag, ComboOnAPinParentSlidesOrShapes) {
  sphere_->topo = kNPtopoPin;
  drag(leaf_, kNPtoolCombo);
  EXPECT_NEAR(-22.0f, leaf_->translate.x, kTol);

  // The slide along the pin stops at its ends.
  cam_->proximity.x = 1000;
  drag(leaf_, kNPtoolCombo);
  EXPECT_FLOAT_EQ(-180.0f, leaf_->translate.x);
  leaf_->translate.x = 0;
  mouse().deltaAvg = {10, -20};
  drag(leaf_, kNPtoolCombo);
  EXPECT_FLOAT_EQ(180.0f, leaf_->translate.x);

  // In the other drag mode: each switched axis scales by dy, then the ratio follows dx.
  mouse().cam_mode = kNPmouseModeDragXZ;
  mouse().deltaAvg = {10, 20};
  // The y switch is off, so scale.y has to stay 1 while the other two go to 0.9. The ratio follows
  // dx whatever the switches say and rises from 0.1 to 0.11.
  axes(1, 0, 1);
  leaf_->translate.x = 0;
  drag(leaf_, kNPtoolCombo);
  EXPECT_FLOAT_EQ(0.9f, leaf_->scale.x);
  EXPECT_FLOAT_EQ(1.0f, leaf_->scale.y);
  EXPECT_FLOAT_EQ(0.9f, leaf_->scale.z);
  EXPECT_FLOAT_EQ(0.11f, leaf_->ratio);
  EXPECT_FLOAT_EQ(0.0f, leaf_->translate.x);
}

// For a parent with default topology its geometry decides: under a pin shape the leaf slides by
// -22, under a cube the same drag follows the lock table.
TEST_F(NodeDrag, ComboTreatsADefaultPinParentAndLinksLikeAPin) {
  sphere_->topo = kNPtopoDefault;
  sphere_->geometry = kNPgeoPin;
  drag(leaf_, kNPtoolCombo);
  EXPECT_NEAR(-22.0f, leaf_->translate.x, kTol);

  // A default-topo parent of another shape: the lock table.
  sphere_->geometry = kNPgeoCube;
  leaf_->translate = {0, 0, 50};
  drag(leaf_, kNPtoolCombo);
  EXPECT_NEAR(4.2f, leaf_->translate.x, kTol);
  EXPECT_NEAR(-15.4f, leaf_->translate.y, kTol);

  // A link under a sphere slides like a pin child.
  sphere_->topo = kNPtopoSphere;
  NPnode* link = child(kNodeLink, sphere_);
  link->translate = {0, 0, 5};
  drag(link, kNPtoolCombo);
  EXPECT_NEAR(-22.0f, link->translate.x, kTol);
}

// Uses the create tool, which has to shape the leaf just as combo does; the parent is a sphere
// here, so the shaping does not depend on a pin parent.
TEST_F(NodeDrag, ComboOnOtherChildrenShapesInTheOtherMode) {
  mouse().cam_mode = kNPmouseModeDragXZ;
  axes(0, 1, 0);
  drag(leaf_, kNPtoolCreate);
  EXPECT_FLOAT_EQ(1.0f, leaf_->scale.x);
  EXPECT_FLOAT_EQ(0.9f, leaf_->scale.y);
  EXPECT_FLOAT_EQ(0.11f, leaf_->ratio);
  EXPECT_NEAR(0.0f, leaf_->translate.x, kTol);
}

// The ratio is held between 0.01 and 1. Size with the right button works on dy - dx, so (10, 20)
// takes 0.1 down to 0.09, while combo looks at dx alone.
TEST_F(NodeDrag, RatioStaysWithinItsRange) {
  struct Case {
    int tool;
    int mode;
    unsigned char right;
    NPfloatXY delta;
    float expect;
  };
  const Case cases[] = {
      {kNPtoolSize, kNPmouseModeDragXZ, 1, {10, 20}, 0.09f},
      {kNPtoolSize, kNPmouseModeDragXZ, 1, {0, 100000}, 0.01f},
      {kNPtoolSize, kNPmouseModeDragXZ, 1, {100000, 0}, 1.0f},
      {kNPtoolCombo, kNPmouseModeDragXZ, 0, {100000, 0}, 1.0f},
      {kNPtoolCombo, kNPmouseModeDragXZ, 0, {-100000, 0}, 0.01f},
  };
  for (const Case& c : cases) {
    leaf_->ratio = 0.1f;
    mouse().cam_mode = c.mode;
    mouse().buttonR = c.right;
    mouse().deltaAvg = c.delta;
    drag(leaf_, c.tool);
    EXPECT_FLOAT_EQ(c.expect, leaf_->ratio) << "tool " << c.tool << " dx " << c.delta.x;
  }
}

TEST_F(NodeDrag, SizeScalesTheSwitchedAxes) {
  axes(1, 0, 1);
  drag(leaf_, kNPtoolSize);  // (dy - dx) * 0.005 = 0.05
  EXPECT_FLOAT_EQ(0.95f, leaf_->scale.x);
  EXPECT_FLOAT_EQ(1.0f, leaf_->scale.y);
  EXPECT_FLOAT_EQ(0.95f, leaf_->scale.z);
  EXPECT_FLOAT_EQ(0.1f, leaf_->ratio);
}

TEST_F(NodeDrag, RotateTurnsByTheSwitches) {
  const LockRow rows[] = {
      {1, 1, 0, {-15.4f, 4.2f, 0}}, {1, 1, 1, {-15.4f, 4.2f, 0}}, {1, 0, 0, {-15.4f, 0, 0}},
      {1, 0, 1, {-15.4f, 0, 4.2f}}, {0, 1, 0, {0, 4.2f, 0}},      {0, 1, 1, {0, 4.2f, -15.4f}},
      {0, 0, 1, {0, 0, 19.6f}},     {0, 0, 0, {0, 0, 0}},
  };
  for (const LockRow& r : rows) {
    leaf_->rotate = {90, 100, 0};
    axes(r.x, r.y, r.z);
    drag(leaf_, kNPtoolRotate);
    SCOPED_TRACE(testing::Message() << "axes " << r.x << r.y << r.z);
    EXPECT_NEAR(90 + r.delta.x, leaf_->rotate.x, kTol);
    EXPECT_NEAR(100 + r.delta.y, leaf_->rotate.y, kTol);
    EXPECT_NEAR(r.delta.z, leaf_->rotate.z, kTol);
  }
  // The right button rolls, whatever the switches.
  mouse().buttonR = 1;
  axes(1, 1, 1);
  leaf_->rotate = {90, 100, 0};
  drag(leaf_, kNPtoolRotate);
  EXPECT_NEAR(19.6f, leaf_->rotate.z, kTol);
  EXPECT_FLOAT_EQ(90.0f, leaf_->rotate.x);
}

TEST_F(NodeDrag, NothingIsDraggedOutsideThePinTrees) {
  // A pin made current while the current root index says a fixed tree.
  for (int rootIndex : {0, 1, 2, 3}) {
    leaf_->translate = {0, 0, 50};
    mouse().tool = kNPtoolMove;
    makeCurrentPin(leaf_, 4);
    // Set after makeCurrentPin, so that the fixed root index replaces the 4 passed there.
    data_->map.currentRootIndex = rootIndex;
    npUpdateMap(data_);
    EXPECT_FLOAT_EQ(0.0f, leaf_->translate.x) << "root index " << rootIndex;
  }
  // The camera or a grid as the current node.
  NPnode* grid = child(kNodeGrid, pinRoot_);
  for (NPnode* node : {cam_, grid_, grid}) {
    NPfloatXYZ before = node->translate;
    mouse().tool = kNPtoolMove;
    data_->map.currentNode = node;
    data_->map.currentRootIndex = node == grid ? 4 : (node == cam_ ? 1 : 2);
    // Calls the drag step directly instead of the whole update, so no other motion of a camera or
    // grid can affect the result.
    npUpdateNodeDrag(node, data_);
    EXPECT_FLOAT_EQ(before.x, node->translate.x);
    EXPECT_FLOAT_EQ(before.y, node->translate.y);
  }
}

TEST_F(NodeDrag, NothingIsDraggedWithoutAModeOrByOtherTools) {
  mouse().cam_mode = kNPmouseModeNull;
  drag(leaf_, kNPtoolMove);
  EXPECT_FLOAT_EQ(0.0f, leaf_->translate.x);
  mouse().cam_mode = kNPmouseModeDragXY;
  for (int tool : {(int)kNPtoolNone, (int)kNPtoolLink, (int)kNPtoolTopo, (int)kNPtoolHide,
                   (int)kNPtoolColor, (int)kNPtoolSetLow}) {
    drag(leaf_, tool);
    EXPECT_FLOAT_EQ(0.0f, leaf_->translate.x) << "tool " << tool;
    EXPECT_FLOAT_EQ(1.0f, leaf_->scale.y);
    EXPECT_FLOAT_EQ(0.1f, leaf_->ratio);
  }
}

// Just the leaf is made current; the selected sibling gets the same 4.2 from the walk in the same
// update. The unselected one under the same parent shows that the parent plays no part.
TEST_F(NodeDrag, SelectedPinsFollowTheCurrentOneAndOthersStay) {
  NPnode* other = child(kNodePin, sphere_);
  other->translate = {0, 0, 50};
  other->selected = 1;
  NPnode* unselected = child(kNodePin, sphere_);
  unselected->translate = {0, 0, 50};
  leaf_->translate = {0, 0, 50};
  drag(leaf_, kNPtoolMove);
  EXPECT_NEAR(4.2f, leaf_->translate.x, kTol);
  EXPECT_NEAR(4.2f, other->translate.x, kTol);
  EXPECT_FLOAT_EQ(0.0f, unselected->translate.x);
}

TEST_F(NodeDrag, SelectToolSelectsInsteadOfDragging) {
  region()->set_lo = {0, 0, 0};
  region()->set_hi = {100, 100, 0};
  region()->hide = 0;
  // The screen position lies inside the region of 100 by 100 set above, which is what lets the
  // tool pick the leaf.
  leaf_->screen = {50, 50, 0.5f};
  leaf_->translate = {0, 0, 50};
  drag(leaf_, kNPtoolSelect);
  EXPECT_EQ(1, leaf_->selected);
  EXPECT_FLOAT_EQ(0.0f, leaf_->translate.x);
}

}  // namespace
