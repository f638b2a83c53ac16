// Node commands: rates with their stop codes, and the stepped fields with their wraps and clamps.
#include <cmath>
#include <limits>

#include "cmd_util.h"
#include "ctrl/cmd_node.h"
#include "render/geometry.h"

namespace {

// Gives each test a selected pin that is a child, not a root. That matters where roots and
// children differ, as with topology 0.
class NodeCmdTest : public CmdTest {
 protected:
  void SetUp() override {
    CmdTest::SetUp();
    n_ = pin(pinRoot());
    select(n_);
    // Cleared last, so the output a test compares holds nothing from building the scene.
    out_->clear();
  }
  NPnode* n_ = nullptr;
};

// --- rates ------------------------------------------------------------------------------------

TEST_F(NodeCmdTest, AStopCodeLeavesTheOppositeKeyRunning) {
  // The rows are one running sequence, and the rate carries over from row to row. After X+ and
  // then X-, the rate is -0.05. The stop for X+ finds a rate of the other sign and leaves it, and
  // only the stop for X- brings it to 0. The last three rows show the same with the signs swapped.
  struct Step {
    int code;
    float x;
  } steps[] = {
      {kNPcmdMoveXPos, 0.05f},  {kNPcmdMoveXNeg, -0.05f},   {kNPcmdMoveXPosStop, -0.05f},
      {kNPcmdMoveXNegStop, 0.0f}, {kNPcmdMoveXNeg, -0.05f}, {kNPcmdMoveXNegStop, 0.0f},
      {kNPcmdMoveXPos, 0.05f},  {kNPcmdMoveXNegStop, 0.05f}, {kNPcmdMoveXPosStop, 0.0f},
  };
  for (const Step& s : steps) {
    cmd(s.code);
    EXPECT_FLOAT_EQ(n_->translate_rate.x, s.x) << s.code;
  }
  // Rate commands post no message at all.
  EXPECT_EQ(out_->text(), "");
}

TEST_F(NodeCmdTest, EveryPressCodeDrivesItsComponent) {
  struct Case {
    int code;
    // The two member pointers name the target in steps: field picks the translate or rotate rate
    // of the node, and axis picks the component within it.
    NPfloatXYZ NPnode::*field;
    float NPfloatXYZ::*axis;
    float sign;
  } cases[] = {
      {kNPcmdMoveXPos, &NPnode::translate_rate, &NPfloatXYZ::x, 1},
      {kNPcmdMoveXNeg, &NPnode::translate_rate, &NPfloatXYZ::x, -1},
      {kNPcmdMoveYPos, &NPnode::translate_rate, &NPfloatXYZ::y, 1},
      {kNPcmdMoveYNeg, &NPnode::translate_rate, &NPfloatXYZ::y, -1},
      {kNPcmdMoveZPos, &NPnode::translate_rate, &NPfloatXYZ::z, 1},
      {kNPcmdMoveZNeg, &NPnode::translate_rate, &NPfloatXYZ::z, -1},
      {kNPcmdTurnYNeg, &NPnode::rotate_rate, &NPfloatXYZ::y, -1},
      {kNPcmdTurnYPos, &NPnode::rotate_rate, &NPfloatXYZ::y, 1},
      {kNPcmdTurnXPos, &NPnode::rotate_rate, &NPfloatXYZ::x, 1},
      {kNPcmdTurnXNeg, &NPnode::rotate_rate, &NPfloatXYZ::x, -1},
      {kNPcmdTurnZNeg, &NPnode::rotate_rate, &NPfloatXYZ::z, -1},
      {kNPcmdTurnZPos, &NPnode::rotate_rate, &NPfloatXYZ::z, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    cmd(c.code);
    // The expression reads as (n_->*field).*axis. Shift makes the rate ten times as large, 0.5 in
    // place of 0.05, with the same sign.
    EXPECT_FLOAT_EQ(n_->*c.field.*c.axis, 0.05f * c.sign);
    shifted(c.code);
    EXPECT_FLOAT_EQ(n_->*c.field.*c.axis, 0.5f * c.sign);
    // The stop code is the press code plus 1 for each code in the table, so the numbering of the
    // codes must keep these pairs together. The plain stop also ends a rate that was started with
    // shift.
    cmd(c.code + 1);
    EXPECT_EQ(n_->*c.field.*c.axis, 0.0f);
  }
}

TEST_F(NodeCmdTest, AltTurnsTheMoveKeys) {
  alted(kNPcmdMoveXPos);
  EXPECT_FLOAT_EQ(n_->rotate_rate.y, 0.05f);
  EXPECT_EQ(n_->translate_rate.x, 0.0f);
  // Set by hand to stand for a turn the other way, which the stop for X+ must not end.
  n_->rotate_rate.y = -0.05f;
  alted(kNPcmdMoveXPosStop);  // clears only a positive turn
  EXPECT_FLOAT_EQ(n_->rotate_rate.y, -0.05f);
  n_->rotate_rate.y = 0.05f;
  alted(kNPcmdMoveXPosStop);
  EXPECT_EQ(n_->rotate_rate.y, 0.0f);
  // The move axes do not map straight onto the turn axes: X+ turns about y, Y+ turns about x with
  // the sign reversed, and Z- turns about z with its sign kept.
  alted(kNPcmdMoveYPos);
  EXPECT_FLOAT_EQ(n_->rotate_rate.x, -0.05f);
  alted(kNPcmdMoveZNeg);
  EXPECT_FLOAT_EQ(n_->rotate_rate.z, -0.05f);
}

TEST_F(NodeCmdTest, InCameraPickModeOnlyTheCameraMoves) {
  // In this mode a selected pin ignores the move key. The same key works once the camera root is
  // selected.
  data_->io.mouse.pick_mode = kNPmodeCamera;
  cmd(kNPcmdMoveXPos);
  EXPECT_EQ(n_->translate_rate.x, 0.0f);
  select(root(1));
  cmd(kNPcmdMoveXPos);
  EXPECT_FLOAT_EQ(root(1)->translate_rate.x, 0.05f);
}

TEST_F(NodeCmdTest, ScaleRateOnTheLockedAxes) {
  // A nonzero axisLock lets the command act on that axis. With y and z at 0, only x takes the new
  // rate, and shift makes it negative.
  data_->io.axisLock[1] = data_->io.axisLock[2] = 0;
  n_->scale_rate = {0.0f, 0.1f, 0.2f};
  shifted(kNPcmdScaleRate);
  EXPECT_FLOAT_EQ(n_->scale_rate.x, -0.003f);
  EXPECT_FLOAT_EQ(n_->scale_rate.y, 0.1f);
  EXPECT_FLOAT_EQ(n_->scale_rate.z, 0.2f);
  // Stop does not look at axisLock: y and z are cleared although the rate command passed over
  // them.
  cmd(kNPcmdScaleStop);
  EXPECT_EQ(n_->scale_rate.x, 0.0f);
  EXPECT_EQ(n_->scale_rate.y, 0.0f);
  EXPECT_EQ(n_->scale_rate.z, 0.0f);
  data_->io.axisLock[1] = 1;
  cmd(kNPcmdScaleRate);
  EXPECT_FLOAT_EQ(n_->scale_rate.x, 0.003f);
  EXPECT_FLOAT_EQ(n_->scale_rate.y, 0.003f);
}

// --- stepped fields ---------------------------------------------------------------------------

struct IntStep {
  // One row of a stepped-field test: the start value is written straight into the field, the
  // command is sent with the given modifier keys, and the result and message are compared.
  int code;
  bool shift, alt;
  int from, to;
  const char* post;  // NULL: nothing posted
};

// The member pointer lets one loop serve any int field of the node. Each row sets its own start
// value, so the rows do not depend on each other, and post needs to be only a part of the output.
void runIntSteps(NodeCmdTest* t, NPdata* data, NPnode* n, int NPnode::*field,
                 const std::vector<IntStep>& steps, SceneCapture* out) {
  for (const IntStep& s : steps) {
    SCOPED_TRACE(testing::Message() << s.code << " from " << s.from);
    n->*field = s.from;
    out->clear();
    data->io.key.shift = s.shift;
    data->io.key.alt = s.alt;
    npCtrlCommand(s.code, data);
    // The modifiers are released before anything is checked, so they cannot carry over into later
    // commands.
    data->io.key.shift = data->io.key.alt = 0;
    EXPECT_EQ(n->*field, s.to);
    if (s.post) {
      EXPECT_TRUE(out->has(s.post)) << out->text();
    } else {
      EXPECT_EQ(out->text(), "");
    }
  }
  (void)t;
}

TEST_F(NodeCmdTest, GeometryWraps) {
  // Next runs 0 to 19 and wraps to 0, and shift steps it back. Prev from 0 or below goes to 16, so
  // it is not the mirror of Next at that end. Numbers from 20 up step by one without wrapping: 21
  // goes to 20 and then to 19. The largest int stays where it is.
  runIntSteps(this, data_, n_, &NPnode::geometry,
              {
                  {kNPcmdGeometryNext, false, false, 0, 1, "geometry: 1"},
                  {kNPcmdGeometryNext, false, false, 19, 0, "geometry: 0"},
                  {kNPcmdGeometryNext, true, false, 0, 19, "geometry: 19"},
                  {kNPcmdGeometryNext, true, false, 5, 4, "geometry: 4"},
                  {kNPcmdGeometryPrev, false, false, 0, 16, "geometry: 16"},  // not 19
                  {kNPcmdGeometryPrev, false, false, 19, 18, "geometry: 18"},
                  // the numbers of the last topologies, from files, step on
                  {kNPcmdGeometryNext, false, false, 24, 25, "geometry: 25"},
                  {kNPcmdGeometryPrev, false, false, 24, 23, "geometry: 23"},
                  {kNPcmdGeometryNext, true, false, 24, 23, "geometry: 23"},
                  {kNPcmdGeometryNext, false, false, 21, 22, "geometry: 22"},
                  {kNPcmdGeometryPrev, false, false, 21, 20, "geometry: 20"},
                  {kNPcmdGeometryPrev, false, false, 20, 19, "geometry: 19"},
                  {kNPcmdGeometryNext, false, false, 2147483647, 2147483647,
                   "geometry: 2147483647"},  // no overflow
                  {kNPcmdGeometryPrev, false, false, -50, 16, "geometry: 16"},
              },
              out_);
  // the tag offset follows the geometry
  n_->geometry = kNPgeoPin - 1;
  // The start is one below the pin geometry, so a single step lands on it and has to bring the
  // matching tag offset along.
  cmd(kNPcmdGeometryNext);
  EXPECT_FLOAT_EQ(n_->tag_offset.z, 5.5f);
}

TEST_F(NodeCmdTest, TopologyCyclesOneToTwelve) {
  // Next from 12 or more gives 1, and Prev from 1 or less, or from above 12, gives 12. The lowest
  // int must therefore be caught before 1 is subtracted. It is written as -2147483647 - 1 because
  // 2147483648 does not fit in an int.
  runIntSteps(this, data_, n_, &NPnode::topo,
              {
                  {kNPcmdTopoNext, false, false, 12, 1, "topo: 1 cube"},
                  {kNPcmdTopoNext, false, false, 0, 1, "topo: 1 cube"},
                  {kNPcmdTopoNext, false, false, 2, 3, "topo: 3 torus"},
                  {kNPcmdTopoNext, false, false, 17, 1, "topo: 1 cube"},
                  {kNPcmdTopoPrev, false, false, 1, 12, "topo: 12 zcylinder"},
                  {kNPcmdTopoNext, true, false, 1, 12, "topo: 12 zcylinder"},
                  {kNPcmdTopoPrev, false, false, 8, 7, "topo: 7 point"},
                  {kNPcmdTopoPrev, false, false, 16, 12, "topo: 12 zcylinder"},
                  {kNPcmdTopoPrev, false, false, -2147483647 - 1, 12, "topo: 12"},
              },
              out_);
  // the geometry that each topology gives
  struct Case {
    // Topologies 4 and 6 both give geometry 19, so the topology cannot be worked back from the
    // geometry.
    int topo, geometry;
  } cases[] = {{1, 1}, {2, 3}, {3, 7}, {4, 19}, {5, 16}, {6, 19}, {7, 10}, {8, 24}, {9, 0},
               {10, 2}, {11, 6}, {12, 18}};
  for (const Case& c : cases) {
    n_->topo = c.topo - 1;
    // Topology 1 is reached by the wrap from 12; the others are reached from the number just
    // below.
    if (c.topo == 1) n_->topo = 12;
    // 99 is no result in the table, so a geometry that was not updated would show.
    n_->geometry = 99;
    cmd(kNPcmdTopoNext);
    EXPECT_EQ(n_->topo, c.topo);
    EXPECT_EQ(n_->geometry, c.geometry) << c.topo;
  }
}

TEST_F(NodeCmdTest, TopoOfARootAndOfAChild) {
  struct Case {
    int topo;
    int geometry;  // -1: kept
    const char* post;
  } cases[] = {
      {0, 7, "topo: 0 default"}, {13, -1, "topo: 13"}, {14, 5, "topo: 14 cone"},
      {15, 21, "topo: 15 plot"}, {16, 22, "topo: 16 surface"}, {17, 23, "topo: 17 mesh"},
      {18, -1, "topo: 18"},      {-4, -1, "topo: -4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topo);
    n_->topo = c.topo;
    // The start value 3 is none of the geometries expected here, which separates a kept value from
    // a set one. Topologies 13, 18 and -4 keep it, and their message has the number without a
    // name.
    n_->geometry = 3;
    out_->clear();
    npCtrlNodeTopo(n_, data_);
    EXPECT_EQ(n_->geometry, c.geometry < 0 ? 3 : c.geometry);
    EXPECT_EQ(lines().back(), c.post);
  }
  NPnode* r = n_->parent;
  r->topo = 0;
  npCtrlNodeTopo(r, data_);
  // For topology 0 the parent decides: a root gets geometry 16, while the child above got 7.
  EXPECT_EQ(r->geometry, 16);
}

TEST_F(NodeCmdTest, FacetWrapsWithAlt) {
  // With alt, the topology key steps the facet through 1 to 6 and wraps back to 1. A start of 0
  // moves on to 1 and is not reached again by stepping.
  runIntSteps(this, data_, n_, &NPnode::facet,
              {
                  {kNPcmdTopoNext, false, true, 0, 1, "facet: 1"},
                  {kNPcmdTopoNext, false, true, 5, 6, "facet: 6"},
                  {kNPcmdTopoNext, false, true, 6, 1, "facet: 1"},
                  {kNPcmdTopoNext, true, true, 3, 4, "facet: 4"},  // alt wins over shift
              },
              out_);
}

TEST_F(NodeCmdTest, TextureIdsCycleZeroToTheTextureCount) {
  // The count is itself a valid id: with 3 textures the ids run 0 to 3, four values. An id beyond
  // the count, such as 500, goes to 0 with Next and to 3 with Prev.
  data_->io.gl.textures.textureCount = 3;
  runIntSteps(this, data_, n_, &NPnode::texture_id,
              {
                  {kNPcmdTextureNext, false, false, 3, 0, "textureID: 0"},
                  {kNPcmdTextureNext, false, false, 1, 2, "textureID: 2"},
                  {kNPcmdTextureNext, true, false, 0, 3, "textureID: 3"},
                  {kNPcmdTexturePrev, false, false, 0, 3, "textureID: 3"},
                  {kNPcmdTexturePrev, false, false, 2, 1, "textureID: 1"},
                  {kNPcmdTextureNext, false, false, 500, 0, "textureID: 0"},
                  {kNPcmdTexturePrev, false, false, 500, 3, "textureID: 3"},
              },
              out_);
}

TEST_F(NodeCmdTest, TagModeShaderAndSegments) {
  // Tag modes run 0 to 2, and a stray 9 also returns to 0. The shaders below run 0 to 6, step back
  // with shift and post nothing.
  runIntSteps(this, data_, n_, &NPnode::tag_mode,
              {
                  {kNPcmdTagMode, false, false, 0, 1, "tag mode: 1"},
                  {kNPcmdTagMode, false, false, 2, 0, "tag mode: 0"},
                  {kNPcmdTagMode, false, false, 9, 0, "tag mode: 0"},
              },
              out_);
  runIntSteps(this, data_, n_, &NPnode::shader,
              {
                  {kNPcmdShader, false, false, 6, 0, nullptr},
                  {kNPcmdShader, true, false, 0, 6, nullptr},
                  {kNPcmdShader, false, false, 2, 3, nullptr},
              },
              out_);
  // With y at 0 the command skips it, so y stays 5 throughout. Shift lowers x and z: x is held at
  // 0 and z drops to 2147483646. Two plain presses then take x to 2, while z reaches the largest
  // int and stays there.
  data_->io.axisLock[1] = 0;
  n_->segments = {0, 5, 2147483647};
  shifted(kNPcmdSegments);
  EXPECT_EQ(n_->segments.x, 0);  // never below 0
  EXPECT_EQ(n_->segments.y, 5);
  EXPECT_EQ(n_->segments.z, 2147483646);
  cmd(kNPcmdSegments);
  cmd(kNPcmdSegments);
  EXPECT_EQ(n_->segments.x, 2);
  EXPECT_EQ(n_->segments.z, 2147483647);  // no wrap past the largest int
  EXPECT_EQ(lines().back(), "segments x: 2   y: 5   z: 2147483647");
}

TEST_F(NodeCmdTest, AlphaAndRatioClamps) {
  struct Case {
    int code;
    int from, to;
  } alpha[] = {{kNPcmdAlphaUp, 250, 255}, {kNPcmdAlphaUp, 255, 255}, {kNPcmdAlphaUp, 100, 110},
               {kNPcmdAlphaDown, 5, 0},   {kNPcmdAlphaDown, 0, 0},    {kNPcmdAlphaDown, 60, 50}};
  // Alpha moves by 10 and must be limited before it goes back into an unsigned char. Otherwise 250
  // + 10 = 260 would be stored as 4, and 5 - 10 would come out as 251.
  for (const Case& c : alpha) {
    n_->color.a = (unsigned char)c.from;
    out_->clear();
    cmd(c.code);
    EXPECT_EQ(n_->color.a, c.to);
    EXPECT_EQ(lines().back(), "alpha: " + std::to_string(c.to));
  }

  struct RatioCase {
    bool shift;
    float from, to;
  } ratio[] = {{false, 0.995f, 1.0f},
               {true, 0.015f, 0.01f},
               {false, 0.5f, 0.51f},
               {true, 0.01f, 0.01f},
               {false, std::numeric_limits<float>::quiet_NaN(), 0.01f}};
  // The ratio moves by 0.01 and is kept within 0.01 to 1: 0.995 + 0.01 is cut to 1, and 0.015 -
  // 0.01 is raised to 0.01. Every ordered comparison with NaN is false, so a plain pair of range
  // tests would let it through; here it has to become 0.01.
  for (const RatioCase& c : ratio) {
    n_->ratio = c.from;
    if (c.shift)
      shifted(kNPcmdRatio);
    else
      cmd(kNPcmdRatio);
    EXPECT_NEAR(n_->ratio, c.to, 1e-6) << c.from;
  }
}

TEST_F(NodeCmdTest, PointSizeAndLineWidthWrapAboveFive) {
  // 5 is still an allowed size. Only the step beyond it wraps to 0, and neither command posts a
  // message.
  n_->point_size = 4.0f;
  cmd(kNPcmdPointSize);
  EXPECT_EQ(n_->point_size, 5.0f);
  cmd(kNPcmdPointSize);
  EXPECT_EQ(n_->point_size, 0.0f);
  n_->line_width = 5.0f;
  cmd(kNPcmdLineWidth);
  EXPECT_EQ(n_->line_width, 0.0f);
  EXPECT_EQ(out_->text(), "");
}

TEST_F(NodeCmdTest, ColourIndexWraps) {
  struct Case {
    int code, from, to;
  } cases[] = {{kNPcmdColorNext, 19, 0},     {kNPcmdColorPrev, 0, 19}, {kNPcmdColorNext, 3, 4},
               {kNPcmdColorNext, 2147483647, 8}, {kNPcmdColorPrev, -2147483647 - 1, 11}};
  // The index wraps modulo 20 even at the ends of int. The largest int plus 1 is 2147483648, which
  // leaves 8. The lowest int minus 1 is -2147483649, which leaves 11 when the remainder is taken
  // as positive. Plain int arithmetic would overflow on both.
  for (const Case& c : cases) {
    n_->color_index = c.from;
    out_->clear();
    cmd(c.code);
    EXPECT_EQ(n_->color_index, c.to) << c.from;
    const unsigned char* rgb = gColorPalette[c.to];
    EXPECT_EQ(n_->color.r, rgb[0]);
    EXPECT_EQ(n_->color.g, rgb[1]);
    EXPECT_EQ(n_->color.b, rgb[2]);
    EXPECT_EQ(n_->color.a, 255);  // alpha is not the palette's
    char line[64];
    snprintf(line, sizeof line, "color index:%5d RGB: %3d %3d %3d", c.to, rgb[0], rgb[1], rgb[2]);
    EXPECT_EQ(lines().back(), line);
  }
}

TEST_F(NodeCmdTest, HideFreezeAndLimitsOff) {
  n_->hide = 7;  // a file may hold any byte
  cmd(kNPcmdHide);
  // Any nonzero value counts as hidden, so 7 goes to 0. Flipping only the lowest bit would leave
  // 6, still hidden.
  EXPECT_EQ(n_->hide, 0);
  EXPECT_EQ(lines().back(), "Un-Hide");
  cmd(kNPcmdHide);
  EXPECT_EQ(n_->hide, 1);
  EXPECT_EQ(lines().back(), "Hide");

  out_->clear();
  cmd(kNPcmdFreeze);  // no channel: only the freeze line
  EXPECT_EQ(n_->freeze, 1);
  EXPECT_EQ(out_->text(), "freeze\n");

  // The node is frozen at this point, so the next press unfreezes it and has a channel to
  // subscribe to.
  n_->ch_input_id = 5;
  out_->clear();
  cmd(kNPcmdFreeze);  // unfrozen: back on its channel first
  EXPECT_EQ(n_->freeze, 0);
  // the subscription prints its list line on standard output first
  std::string text = out_->text();
  // The first line holds memory addresses, which differ from run to run, so only its start is
  // compared. Everything after the first newline is compared exactly, which also fixes the order
  // of the channel line and the unfreeze line.
  size_t subscribed = text.find('\n') + 1;
  EXPECT_EQ(text.rfind("npChSubscribeNode, list of node property memory address goes from ", 0), 0u)
      << text;
  EXPECT_EQ(text.substr(subscribed), "channel: 5\nunfreeze\n");
  out_->clear();
  cmd(kNPcmdFreeze);  // frozen: off its channel, silently
  EXPECT_EQ(out_->text(), "freeze\n");
  out_->clear();
  // Called directly while the node is frozen: the channel number must not move and nothing is
  // posted.
  npCtrlNodeChannel(kNPcmdChannelNext, n_, data_);  // a frozen node stays unsubscribed
  EXPECT_EQ(n_->ch_input_id, 5);
  EXPECT_EQ(out_->text(), "");

  n_->trigger_hi = {1, 1, 1};
  n_->trigger_lo = {1, 1, 1};
  // Each off command clears all three axes of its own limit and leaves the other limit set.
  cmd(kNPcmdSetHighOff);
  EXPECT_EQ(n_->trigger_hi.y, 0);
  EXPECT_EQ(n_->trigger_lo.y, 1);
  EXPECT_EQ(lines().back(), "Set Upper Limit OFF");
  cmd(kNPcmdSetLowOff);
  EXPECT_EQ(n_->trigger_lo.z, 0);
  EXPECT_EQ(lines().back(), "Set Lower Limit OFF");
  // The two limits are set on different axes, so the sum is 0 only if Clear Limits resets both of
  // them.
  n_->trigger_hi = {1, 0, 1};
  n_->trigger_lo = {0, 1, 1};
  cmd(kNPcmdClearLimits);
  EXPECT_EQ(n_->trigger_hi.x + n_->trigger_hi.z + n_->trigger_lo.y + n_->trigger_lo.z, 0);
  EXPECT_EQ(lines().back(), "Clear Limits");
}

TEST_F(NodeCmdTest, LimitsOnTheLockedAxes) {
  // With z at 0, the lower limit copies the position on x and y only. The old z limit of 9 stays,
  // its trigger stays 0, and the message leaves z out.
  data_->io.axisLock[2] = 0;
  n_->translate = {2, 3, 4};
  n_->set_lo = {0, 0, 9};
  n_->trigger_lo = {0, 0, 0};
  cmd(kNPcmdSetLow);
  EXPECT_EQ(n_->set_lo.x, 2.0f);
  EXPECT_EQ(n_->set_lo.y, 3.0f);
  EXPECT_EQ(n_->set_lo.z, 9.0f);
  EXPECT_EQ(n_->trigger_lo.x, 1);
  EXPECT_EQ(n_->trigger_lo.y, 1);
  EXPECT_EQ(n_->trigger_lo.z, 0);
  EXPECT_EQ(out_->text(), "Set Lower Limit x: 2.000000   y: 3.000000   \n");

  out_->clear();
  data_->io.axisLock[2] = 1;
  cmd(kNPcmdSetHigh);
  EXPECT_EQ(n_->set_hi.z, 4.0f);
  EXPECT_EQ(n_->trigger_hi.z, 1);
  EXPECT_EQ(out_->text(), "Set Upper Limit x: 2.000000   y: 3.000000   z: 4.000000   \n");
  out_->clear();
  // Shift turns the set command into the off command for that limit.
  shifted(kNPcmdSetHigh);
  EXPECT_EQ(n_->trigger_hi.x + n_->trigger_hi.y + n_->trigger_hi.z, 0);
  EXPECT_EQ(out_->text(), "Set Upper Limit OFF\n");
}

TEST_F(NodeCmdTest, CodesWithoutAHandlerChangeNothing) {
  // The whole node is copied and compared, so a change to any field would show, not only to those
  // the other tests look at.
  NPnode before = *n_;
  for (int code : {4315, 4316, 4317, 4320, 4323, 4329, 4330, 4339, 4256, 4306}) cmd(code);
  EXPECT_EQ(memcmp(&before, n_, sizeof before), 0);
  EXPECT_EQ(out_->text(), "");
}

}  // namespace
