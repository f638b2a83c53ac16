// Per-frame node motion on a tiny tree with a fixed frame time.
#include <cfloat>
#include <cmath>

#include "core/motion_util.h"
#include "render/geometry.h"

namespace {

using NodeMotion = MotionTest;

// The pin would fall from 0.5 to -0.5 in the first update and is held at 0. The grid under test is
// a child because the main grid does not move at all.
TEST_F(NodeMotion, PinStopsAtTheFloorWhileCameraAndGridSink) {
  NPnode* pin = root(kNodePin);
  pin->translate.z = 0.5f;
  pin->translate_rate.z = -1.0f;
  NPnode* cam = child(kNodeCamera, cam_);
  cam->translate_rate.z = -1.0f;
  NPnode* grid = child(kNodeGrid, grid_);
  grid->translate_rate.z = -1.0f;

  for (int i = 0; i < 3; i++) npUpdateMap(data_);

  EXPECT_FLOAT_EQ(0.0f, pin->translate.z);
  // A camera moves by half its z rate, a grid by the full rate; neither has a floor.
  EXPECT_FLOAT_EQ(-1.5f, cam->translate.z);
  EXPECT_FLOAT_EQ(-3.0f, grid->translate.z);
}

// Scale is multiplied by 1 + rate on each update, while position and angle have the rate added.
// After two updates a scale rate of 0.5 gives 1.5 * 1.5 = 2.25, and -0.5 gives 0.5 * 0.5 = 0.25; a
// rotation rate of 10 takes 90 to 110.
TEST_F(NodeMotion, RatesScaleMoveAndTurn) {
  NPnode* pin = root(kNodePin);
  pin->scale_rate = {0.5f, 0.0f, -0.5f};
  pin->translate_rate = {1.0f, -2.0f, 3.0f};
  pin->rotate_rate = {10.0f, 20.0f, 30.0f};
  pin->rotate = {90.0f, 0.0f, 0.0f};

  npUpdateMap(data_);
  npUpdateMap(data_);

  EXPECT_FLOAT_EQ(2.25f, pin->scale.x);
  EXPECT_FLOAT_EQ(1.0f, pin->scale.y);
  EXPECT_FLOAT_EQ(0.25f, pin->scale.z);
  EXPECT_FLOAT_EQ(2.0f, pin->translate.x);
  EXPECT_FLOAT_EQ(-4.0f, pin->translate.y);
  EXPECT_FLOAT_EQ(6.0f, pin->translate.z);
  EXPECT_FLOAT_EQ(110.0f, pin->rotate.x);
  EXPECT_FLOAT_EQ(40.0f, pin->rotate.y);
  EXPECT_FLOAT_EQ(60.0f, pin->rotate.z);
}

// Start angles, rates and the angles expected after a single update, in the order x, y, z.
struct AngleCase {
  float start[3];
  float rate[3];
  float expect[3];
};

TEST_F(NodeMotion, AnglesStayInRange) {
  // x is clamped to 0..180, while y and z wrap by 360 into 0..360 and -180..180: 179 + 2 gives 180
  // on x but -179 on z. Just one turn is taken off per update, so 300 + 500 = 800 becomes 440 and
  // is still out of range.
  const AngleCase cases[] = {
      {{179, 359, 179}, {2, 2, 2}, {180, 1, -179}},
      {{1, 1, -179}, {-2, -2, -2}, {0, 359, 179}},
      {{90, 360, 180}, {0, 0, 0}, {90, 360, 180}},   // the bounds themselves stay
      {{0, 0, -180}, {0, 0, 0}, {0, 0, -180}},
      {{170, 300, 100}, {400, 500, 500}, {180, 440, 240}},  // one correction per update
  };
  for (const AngleCase& c : cases) {
    NPnode* pin = root(kNodePin);
    pin->rotate = {c.start[0], c.start[1], c.start[2]};
    pin->rotate_rate = {c.rate[0], c.rate[1], c.rate[2]};
    // Updates this one node; pins from earlier cases are not touched.
    npUpdateNode(pin, data_);
    EXPECT_FLOAT_EQ(c.expect[0], pin->rotate.x) << c.start[0] << " + " << c.rate[0];
    EXPECT_FLOAT_EQ(c.expect[1], pin->rotate.y) << c.start[1] << " + " << c.rate[1];
    EXPECT_FLOAT_EQ(c.expect[2], pin->rotate.z) << c.start[2] << " + " << c.rate[2];
  }
}

// A limit in `set_lo` or `set_hi` counts only on an axis whose trigger is set. x stops at -5 by
// the low limit and y at 5 by the high one.
TEST_F(NodeMotion, LimitsApplyOnlyWhereTheirTriggerIsSet) {
  NPnode* pin = root(kNodePin);
  pin->trigger_lo = {1, 0, 0};
  pin->trigger_hi = {0, 1, 0};
  pin->set_lo = {-5, -5, -5};
  pin->set_hi = {5, 5, 5};
  pin->translate = {-4.5f, 4.5f, 0.0f};
  pin->translate_rate = {-1, 1, -1};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(-5.0f, pin->translate.x);
  EXPECT_FLOAT_EQ(5.0f, pin->translate.y);
  EXPECT_FLOAT_EQ(-1.0f, pin->translate.z);  // z trigger cleared: no floor

  // Both limits on one axis: the low limit first, then the high one.
  pin->trigger_lo = {1, 0, 0};
  // With the low limit above the high one the order shows: -5 is raised to 10 and then cut to 2.
  // The other way round it would end at 10.
  pin->trigger_hi = {1, 0, 0};
  pin->set_lo.x = 10;
  pin->set_hi.x = 2;
  pin->translate_rate = {0, 0, 0};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(2.0f, pin->translate.x);
}

// Face and position before the update, the same after it, and the number of facet messages
// expected.
struct FacetCase {
  int facet;
  float x, y;
  int expectFacet;
  float expectX, expectY;
  int lines;
};

// A child that passes 180 on x or y moves to the adjoining face and comes in at the opposite edge:
// 181 - 360 = -179. A facet that is not 1 to 6, such as 0 or 9, is treated as face 1.
TEST_F(NodeMotion, CubeParentMovesChildToTheNeighbouringFace) {
  // The corner rows fix the order of the axes. From face 1 with both at 181, x leads to 3 and then
  // y to 5, with a message for each step; y first would go to 5 and then back to 1.
  const FacetCase cases[] = {
      // across x to the right
      {1, 181, 0, 3, -179, 0, 1}, {2, 181, 0, 4, -179, 0, 1}, {3, 181, 0, 2, -179, 0, 1},
      {4, 181, 0, 1, -179, 0, 1}, {5, 181, 0, 1, -179, 0, 1}, {6, 181, 0, 2, -179, 0, 1},
      {0, 181, 0, 3, -179, 0, 1}, {9, 181, 0, 3, -179, 0, 1},
      // across x to the left
      {1, -181, 0, 4, 179, 0, 1}, {2, -181, 0, 3, 179, 0, 1}, {3, -181, 0, 1, 179, 0, 1},
      {4, -181, 0, 2, 179, 0, 1}, {5, -181, 0, 2, 179, 0, 1}, {6, -181, 0, 1, 179, 0, 1},
      {0, -181, 0, 4, 179, 0, 1},
      // across y
      {1, 0, 181, 5, 0, -179, 1}, {4, 0, 181, 5, 0, -179, 1}, {5, 0, 181, 3, 0, -179, 1},
      {6, 0, 181, 3, 0, -179, 1}, {2, 0, -181, 6, 0, 179, 1}, {4, 0, -181, 6, 0, 179, 1},
      {5, 0, -181, 4, 0, 179, 1}, {6, 0, -181, 4, 0, 179, 1},
      // a corner: x first, then y from the new face
      {1, 181, 181, 5, -179, -179, 2}, {5, 181, -181, 6, -179, 179, 2},
      // on the face: nothing changes, nothing printed
      {2, 180, -180, 2, 180, -180, 0},
  };
  // Both cube topologies must share one neighbour table.
  for (int parentTopo : {(int)kNPtopoCube, (int)kNPtopoZCube}) {
    for (const FacetCase& c : cases) {
      NPnode* cube = root(kNodePin);
      cube->topo = parentTopo;
      NPnode* pin = child(kNodePin, cube);
      pin->facet = c.facet;
      pin->translate = {c.x, c.y, 0};
      // Starts after the nodes are made, so the text holds what the update prints.
      MotionCapture out;
      npUpdateNode(pin, data_);
      std::string text = out.text();
      SCOPED_TRACE(testing::Message() << "topo " << parentTopo << " facet " << c.facet << " x "
                                      << c.x << " y " << c.y);
      EXPECT_EQ(c.expectFacet, pin->facet);
      EXPECT_FLOAT_EQ(c.expectX, pin->translate.x);
      EXPECT_FLOAT_EQ(c.expectY, pin->translate.y);
      std::string line = "id: " + std::to_string(pin->id) + "   facet: ";
      int count = 0;
      // Restarting one character after each match counts every message for this id.
      for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) count++;
      EXPECT_EQ(c.lines, count) << text;
      if (c.lines) {
        // At a corner the last message must name the final face, not the one passed on the way.
        std::string last = line + std::to_string(c.expectFacet) + "\n";
        EXPECT_EQ(last, text.substr(text.size() - last.size()));
      }
    }
  }
}

// The topologies of parent and child are separate columns, since the child's own one can also
// decide whether it wraps.
struct WrapCase {
  int parentTopo;
  int nodeTopo;
  float x, y;
  float expectX, expectY;
};

TEST_F(NodeMotion, ChildPositionWrapsByTheParentTopology) {
  // Under a cylinder x wraps by 360 but y by 180, so 91 becomes -89 and exactly 90 stays. Under a
  // default or grid parent the child's own topology counts: a sphere or torus wraps, a default or
  // a pin does not. A plain sphere parent does not wrap, unlike `kNPtopoZSphere`.
  const WrapCase cases[] = {
      {kNPtopoCylinder, kNPtopoDefault, 181, 91, -179, -89},
      {kNPtopoCylinder, kNPtopoDefault, -181, -91, 179, 89},
      {kNPtopoZCylinder, kNPtopoDefault, 179, 90, 179, 90},
      {kNPtopoZCylinder, kNPtopoDefault, 0, 100, 0, -80},
      {kNPtopoDefault, kNPtopoSphere, 181, -181, -179, 179},
      {kNPtopoDefault, kNPtopoTorus, 200, 0, -160, 0},
      {kNPtopoGrid, kNPtopoZTorus, -200, 0, 160, 0},
      {kNPtopoZSphere, kNPtopoDefault, 181, 181, -179, -179},
      {kNPtopoPin, kNPtopoDefault, 181, 181, -179, -179},
      {kNPtopoRod, kNPtopoPin, 0, -181, 0, 179},
      // no wrap
      {kNPtopoDefault, kNPtopoDefault, 181, 181, 181, 181},
      {kNPtopoGrid, kNPtopoPin, 500, -500, 500, -500},
      {kNPtopoSphere, kNPtopoDefault, 181, 181, 181, 181},
  };
  for (const WrapCase& c : cases) {
    NPnode* parent = root(kNodePin);
    parent->topo = c.parentTopo;
    NPnode* pin = child(kNodePin, parent);
    pin->topo = c.nodeTopo;
    pin->translate = {c.x, c.y, 0};
    // One update moves nothing here, as no rates are set; the position changes through the wrap
    // alone.
    npUpdateNode(pin, data_);
    EXPECT_FLOAT_EQ(c.expectX, pin->translate.x)
        << "parent " << c.parentTopo << " node " << c.nodeTopo;
    EXPECT_FLOAT_EQ(c.expectY, pin->translate.y)
        << "parent " << c.parentTopo << " node " << c.nodeTopo;
  }
}

// Steps of 7 do not meet the bound exactly: the thirteenth update reaches 91 and must return -89.
// Checking after each update catches a value that leaves the range for one frame only.
TEST_F(NodeMotion, CylinderChildStepsYBackByHalfTurns) {
  NPnode* cyl = root(kNodePin);
  cyl->topo = kNPtopoCylinder;
  NPnode* pin = child(kNodePin, cyl);
  pin->translate_rate.y = 7.0f;
  for (int i = 0; i < 200; i++) {
    npUpdateMap(data_);
    ASSERT_LE(pin->translate.y, 90.0f);
    ASSERT_GE(pin->translate.y, -90.0f);
  }
}

// Gives the node a reason to change in each way at once: rates, colour shift, a drag as the
// selected current pin. `freeze` must stop them all, so the values are those it had before the
// updates.
TEST_F(NodeMotion, FrozenNodeKeepsEveryValue) {
  NPnode* pinRoot = root(kNodePin);
  NPnode* pin = child(kNodePin, pinRoot);
  pin->freeze = 1;
  pin->scale_rate = {1, 1, 1};
  pin->translate_rate = {1, 1, 1};
  pin->rotate_rate = {1, 1, 1};
  pin->color_shift = 1.0f;
  pin->color_index = 27;
  pin->translate = {500, 500, 3};
  pin->selected = 1;
  data_->io.mouse.cam_mode = kNPmouseModeDragXY;
  data_->io.mouse.deltaAvg = {50, 50};
  // Index 4 is the first root after the four fixed ones.
  makeCurrentPin(pin, 4);

  for (int i = 0; i < 5; i++) npUpdateMap(data_);

  EXPECT_FLOAT_EQ(1.0f, pin->scale.x);
  EXPECT_FLOAT_EQ(500.0f, pin->translate.x);
  EXPECT_FLOAT_EQ(500.0f, pin->translate.y);
  EXPECT_FLOAT_EQ(3.0f, pin->translate.z);
  EXPECT_FLOAT_EQ(0.0f, pin->rotate.y);
  EXPECT_FLOAT_EQ(0.1f, pin->ratio);
  EXPECT_EQ(27, pin->color_index);
  EXPECT_EQ(50, pin->color.r);
  EXPECT_EQ(101, pin->color.g);
  EXPECT_EQ(0, pin->facet);
}

// The child's index 25 comes back as 5 and its colour follows, while alpha 77 is kept. The root
// has a shift as well, but roots do not take part.
TEST_F(NodeMotion, ColourShiftTakesThePaletteColourOfChildren) {
  NPnode* pinRoot = root(kNodePin);
  pinRoot->color_shift = 1.0f;
  pinRoot->color_index = 25;
  NPnode* pin = child(kNodePin, pinRoot);
  pin->color_shift = 0.5f;
  pin->color_index = 25;
  pin->color.a = 77;
  NPnode* plain = child(kNodePin, pinRoot);
  plain->color_index = 25;

  npUpdateMap(data_);

  NPubyteRGBA want = {0, 0, 0, 77};
  int index = 5;
  // The expected colour comes from the palette function itself, so the test does not depend on the
  // palette's values.
  npColorIndexToRGB(&want, &index);
  EXPECT_EQ(5, pin->color_index);
  EXPECT_EQ(want.r, pin->color.r);
  EXPECT_EQ(want.g, pin->color.g);
  EXPECT_EQ(want.b, pin->color.b);
  EXPECT_EQ(77, pin->color.a);
  // Roots and children without colour shift keep their colour.
  EXPECT_EQ(25, pinRoot->color_index);
  EXPECT_EQ(25, plain->color_index);
  EXPECT_EQ(50, plain->color.r);
}

// While `loading` is set, the trees of the main camera, the main grid and the HUD go on moving and
// the pin trees stand still.
TEST_F(NodeMotion, OnlyTheFixedRootsMoveWhileANodeTableLoads) {
  cam_->translate_rate.y = 1.0f;
  grid_->scale_rate.x = 1.0f;
  NPnode* camChild = child(kNodeCamera, cam_);
  camChild->translate_rate.z = 2.0f;
  NPnode* hudItem = child(kNodePin, hud_);  // a moving node under the HUD root still moves
  hudItem->translate_rate.x = 1.0f;
  NPnode* pinRoot = root(kNodePin);
  pinRoot->translate_rate.x = 1.0f;
  NPnode* pin = child(kNodePin, pinRoot);
  pin->translate_rate.x = 1.0f;

  data_->io.file.loading = 1;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(1.0f, cam_->translate.y);
  EXPECT_FLOAT_EQ(2.0f, grid_->scale.x);
  EXPECT_FLOAT_EQ(1.0f, camChild->translate.z);
  EXPECT_FLOAT_EQ(1.0f, hudItem->translate.x);
  EXPECT_FLOAT_EQ(0.0f, pinRoot->translate.x);
  EXPECT_FLOAT_EQ(0.0f, pin->translate.x);

  data_->io.file.loading = 0;
  npUpdateMap(data_);
  // The value is 1 and not 2: the frame missed during the load is not made up for.
  EXPECT_FLOAT_EQ(1.0f, pinRoot->translate.x);
  EXPECT_FLOAT_EQ(1.0f, pin->translate.x);
}

TEST_F(NodeMotion, WorldRootAndWaitingNodesAreNeverUpdated) {
  world_->translate_rate.x = 1.0f;
  NPnode* waiting = bare(kNodePin);  // a loaded row waiting under the world root
  // Only the parent pointer and the level are set, as for a row that still waits to be placed.
  waiting->parent = world_;
  waiting->branch_level = 1;
  waiting->translate_rate.x = 1.0f;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(0.0f, world_->translate.x);
  EXPECT_FLOAT_EQ(0.0f, waiting->translate.x);
}

// Its move and turn rates are ignored, but each axis scales by 1 + rate, so a rate of 1 gives 2
// and -0.5 gives 0.5.
TEST_F(NodeMotion, MainGridOnlyScales) {
  grid_->scale_rate = {0.5f, 1.0f, -0.5f};
  grid_->translate_rate = {1, 1, 1};
  grid_->rotate_rate = {1, 1, 1};
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(1.5f, grid_->scale.x);
  EXPECT_FLOAT_EQ(2.0f, grid_->scale.y);
  EXPECT_FLOAT_EQ(0.5f, grid_->scale.z);
  EXPECT_FLOAT_EQ(0.0f, grid_->translate.x);
  EXPECT_FLOAT_EQ(0.0f, grid_->rotate.y);
}

// A HUD item ignores its rates, whereas a pin under the same root would move. The odd type is set
// after the node is linked in, so the walk does reach it; it has to report the node and leave it
// unmoved.
TEST_F(NodeMotion, HudItemsStayAndUnknownTypesAreReported) {
  NPnode* item = child(kNodeHUD, hud_);
  item->translate_rate.x = 1.0f;
  NPnode* pinRoot = root(kNodePin);
  NPnode* odd = child(kNodePin, pinRoot);
  odd->type = 42;
  odd->translate_rate.x = 1.0f;
  MotionCapture out;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(0.0f, item->translate.x);
  EXPECT_FLOAT_EQ(0.0f, odd->translate.x);
  EXPECT_NE(std::string::npos, out.text().find("err 2559 - unknown node type"));
}

// A link stands in the child lists of both its ends, so the walk meets it twice and a rate of 1
// moves it by 2. The walk must not go on to the link's child, or the target would be moved through
// each end.
TEST_F(NodeMotion, LinkMovesOncePerListingAndNothingBelowIt) {
  NPnode* a = root(kNodePin);
  NPnode* b = root(kNodePin);
  NPnode* target = bare(kNodePin);  // reached only through the link
  target->translate_rate.x = 1.0f;
  NPnode* link = child(kNodeLink, a);
  attach(b, link);
  link->children[0] = target;
  link->childCount = 1;
  link->translate_rate.x = 1.0f;
  npUpdateMap(data_);
  EXPECT_FLOAT_EQ(2.0f, link->translate.x);
  EXPECT_FLOAT_EQ(0.0f, target->translate.x);
}

TEST_F(NodeMotion, ChildrenAreUpdatedBeforeTheirParentInListOrder) {
  // Each crossing of a cube edge prints a line, so the lines give the order of the updates.
  NPnode* cube = root(kNodePin);
  // `a` needs the cube topology as well, because `a1` changes face by the topology of its own
  // parent.
  cube->topo = kNPtopoCube;
  NPnode* a = child(kNodePin, cube);
  a->topo = kNPtopoCube;
  NPnode* a1 = child(kNodePin, a);
  NPnode* b = child(kNodePin, cube);
  for (NPnode* n : {a, a1, b}) {
    n->facet = 1;
    n->translate.x = 181.0f;
  }
  MotionCapture out;
  npUpdateMap(data_);
  std::string expect;
  // `a1` comes before its parent `a`, and the whole branch of `a` before its sibling `b`. Face 3
  // is the right-hand neighbour of face 1.
  for (NPnode* n : {a1, a, b}) expect += "id: " + std::to_string(n->id) + "   facet: 3\n";
  EXPECT_EQ(expect, out.text());
}

TEST_F(NodeMotion, DeepTreeIsWalkedWithoutTheCallStack) {
  // Deep enough to overflow the call stack of a recursive walk under the sanitizers.
  NPnode* pinRoot = root(kNodePin);
  NPnode* n = pinRoot;
  const int kDepth = 200000;
  for (int i = 0; i < kDepth; i++) {
    n = child(kNodePin, n);
    n->translate_rate.z = 1.0f;
  }
  npUpdateMap(data_);
  // Checking the deepest node as well as the topmost child shows that the walk went all the way
  // down.
  EXPECT_FLOAT_EQ(1.0f, n->translate.z);
  EXPECT_FLOAT_EQ(1.0f, pinRoot->children[0]->translate.z);
}

// With `a` and `b` in each other's lists a walk downwards has no end. The depth limit must stop it
// in both updates, and the message must not be repeated in the second.
TEST_F(NodeMotion, CycleInTheChildListsEndsWithAMessage) {
  NPnode* pinRoot = root(kNodePin);
  NPnode* a = child(kNodePin, pinRoot);
  NPnode* b = child(kNodePin, a);
  attach(b, a);  // a corrupt list: b lists its own parent
  MotionCapture out;
  npUpdateMap(data_);
  npUpdateMap(data_);
  std::string text = out.text();
  size_t first = text.find("err 2560 - node tree deeper than kNPnodeMax");
  EXPECT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, text.find("err 2560", first + 1));  // reported once
}

// Doubling passes the largest float after about 128 updates, so 300 are enough to reach it. Sums
// and products must stop at the limit: once a value is infinite, steps such as infinity minus
// infinity or 0 times infinity give NaN, which no later update can repair.
TEST_F(NodeMotion, RatesLeftOnStayWithinTheFloatRange) {
  NPnode* pin = root(kNodePin);
  pin->scale_rate = {1.0f, -3.0f, 0.0f};  // doubling, and a sign flip that triples
  pin->translate_rate = {FLT_MAX, -FLT_MAX, FLT_MAX};
  pin->rotate_rate = {0.0f, FLT_MAX, 0.0f};
  NPnode* cam = child(kNodeCamera, cam_);
  cam->scale_rate = {FLT_MAX, 0, 0};
  cam->translate_rate = {0, FLT_MAX, 0};
  grid_->scale_rate = {1.0f, 0, 0};

  for (int i = 0; i < 300; i++) npUpdateMap(data_);

  for (float v : {pin->scale.x, pin->scale.y, pin->translate.x, pin->translate.y,
                  pin->translate.z, pin->rotate.y, cam->scale.x, cam->translate.x,
                  cam->translate.y, grid_->scale.x})
    EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_FLOAT_EQ(FLT_MAX, pin->scale.x);
  // The rate of -3 gives a factor of 1 - 3 = -2, so the sign changes with each update and the size
  // is what counts.
  EXPECT_FLOAT_EQ(FLT_MAX, fabsf(pin->scale.y));
  EXPECT_FLOAT_EQ(FLT_MAX, pin->translate.x);
  EXPECT_FLOAT_EQ(-FLT_MAX, pin->translate.y);
  EXPECT_FLOAT_EQ(FLT_MAX, grid_->scale.x);
}

// The region node's bounds in window coordinates, as the mouse writes them.
void setRegion(NPnode* region, float loX, float loY, float hiX, float hiY) {
  region->set_lo = {loX, loY, 0};
  region->set_hi = {hiX, hiY, 0};
  region->hide = 0;
}

// Screen position and depth, the selection before the update, the shift key, and the selection
// expected after it.
struct RegionCase {
  float sx, sy, depth;
  int selectedBefore;
  unsigned char shift;
  int expect;
};

// Inside the rectangle, edges included, a node is selected; outside it is deselected unless shift
// is held. Both happen only at a depth from 0 to 1, so a node out of view keeps its state wherever
// its screen position falls.
TEST_F(NodeMotion, RegionSelectByLastFrameScreenPosition) {
  data_->io.mouse.tool = kNPtoolSelect;
  setRegion(region(), 100, 50, 300, 200);
  const RegionCase cases[] = {
      {150, 100, 0.5f, 0, 0, 1},   // inside
      {100, 50, 0.0f, 0, 0, 1},    // on the low corner, depth at the near plane
      {300, 200, 1.0f, 0, 0, 1},   // on the high corner, depth at the far plane
      {350, 100, 0.5f, 1, 0, 0},   // outside: deselected
      {150, 250, 0.5f, 1, 1, 1},   // outside with shift: stays selected
      {150, 250, 0.5f, 0, 1, 0},   // outside with shift: stays unselected
      {150, 100, -0.1f, 0, 0, 0},  // inside but behind the eye: untouched
      {150, 100, 1.1f, 0, 0, 0},   // inside but past the far plane: untouched
      {350, 100, 1.5f, 1, 0, 1},   // outside and out of view: not deselected
      {350, 100, -0.5f, 1, 0, 1},
  };
  for (const RegionCase& c : cases) {
    NPnode* pin = root(kNodePin);
    // Nothing is drawn in this test, so the position that a frame would have left is written by
    // hand.
    pin->screen = {c.sx, c.sy, c.depth};
    pin->selected = c.selectedBefore;
    data_->io.key.shift = c.shift;
    npUpdateMap(data_);
    EXPECT_EQ(c.expect, pin->selected)
        << "screen " << c.sx << ", " << c.sy << " depth " << c.depth << " shift " << (int)c.shift;
    // Takes the pin off the end of the root list, so that the next case does not update it again.
    data_->map.nodeRootCount--;  // one case at a time
  }
}

// The hidden child lies inside the rectangle and must stay unselected, while its visible sibling
// outside loses its selection.
TEST_F(NodeMotion, RegionSelectSkipsHiddenNodesAndAHiddenRectangle) {
  data_->io.mouse.tool = kNPtoolSelect;
  setRegion(region(), 0, 0, 500, 500);
  NPnode* pinRoot = root(kNodePin);
  pinRoot->screen = {10, 10, 0.5f};
  NPnode* hidden = child(kNodePin, pinRoot);
  hidden->hide = 1;
  hidden->screen = {10, 10, 0.5f};
  NPnode* out = child(kNodePin, pinRoot);
  out->screen = {900, 10, 0.5f};
  out->selected = 1;
  npUpdateMap(data_);
  EXPECT_EQ(1, pinRoot->selected);
  EXPECT_EQ(0, hidden->selected);
  EXPECT_EQ(0, out->selected);

  // The rectangle is not being drawn: the selection stays as it is.
  region()->hide = 1;
  // The two swap places, inside for outside, so an update that still used the hidden rectangle
  // would flip both selections.
  pinRoot->screen = {900, 900, 0.5f};
  out->screen = {10, 10, 0.5f};
  npUpdateMap(data_);
  EXPECT_EQ(1, pinRoot->selected);
  EXPECT_EQ(0, out->selected);
}

TEST_F(NodeMotion, RegionSelectFollowsTheRectangleAsItIsDragged) {
  data_->io.mouse.tool = kNPtoolSelect;
  NPnode* a = root(kNodePin);
  a->screen = {50, 50, 0.5f};
  NPnode* b = root(kNodePin);
  b->screen = {150, 50, 0.5f};
  setRegion(region(), 0, 0, 200, 100);
  npUpdateMap(data_);
  EXPECT_EQ(1, a->selected);
  EXPECT_EQ(1, b->selected);
  setRegion(region(), 0, 0, 100, 100);  // dragged back over b
  npUpdateMap(data_);
  EXPECT_EQ(1, a->selected);
  EXPECT_EQ(0, b->selected);
}

// Without the record there is no rectangle to test against. The selection is left as it is, and
// the node must still get its normal motion in the same update.
TEST_F(NodeMotion, RegionSelectWithoutARegionNodeDoesNothing) {
  data_->io.mouse.tool = kNPtoolSelect;
  data_->ctrl.toolRecord[0] = nullptr;
  NPnode* pin = root(kNodePin);
  pin->selected = 1;
  pin->translate_rate.x = 1.0f;
  npUpdateMap(data_);
  EXPECT_EQ(1, pin->selected);
  EXPECT_FLOAT_EQ(1.0f, pin->translate.x);
}

}  // namespace
