// The mouse on the test window: click timing, the drag threshold, drag modes, the Create tool's
// clicks, the Select tool's region, the wheel, motion averaging, the camera target and the
// pointer hand-over from other threads.
#include <thread>

#include "core/camera_motion.h"
#include "input_fixture.h"

namespace {

using Mouse = InputGLTest;
using MouseNoWindow = InputTest;

// Short names that keep the event tables below readable; they are the button numbers npGlutMouse
// expects.
constexpr int L = kNPmouseButtonLeft, M = kNPmouseButtonMiddle, R = kNPmouseButtonRight;
constexpr int kDown = kNPmouseDown, kUp = kNPmouseUp;

// --- click timing and the drag threshold ------------------------------------------------------

TEST_F(Mouse, APressAndReleaseUnderHalfASecondIsAClick) {
  struct Case {
    int button;
    double held;
    // The pairs close in on the limit: 0.449 seconds still counts as a click and 0.50 no longer
    // does, for the left and the right button alike.
    int click;
  } cases[] = {{L, 0.40, 1}, {L, 0.50, 0}, {R, 0.40, 1}, {R, 0.50, 0}, {L, 0.449, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " held " << c.held);
    // button() sends the event first and moves the clock afterwards, so the release comes exactly
    // c.held seconds after the press without any waiting.
    button(c.button, kDown, bx(), by(), c.held);
    // This also shows that the press clears the click left by the case before.
    EXPECT_EQ(mouse()->singleClick, 0) << "a press is no click yet";
    button(c.button, kUp, bx(), by(), 1.0);
    EXPECT_EQ(mouse()->singleClick, c.click);
  }
}

TEST_F(Mouse, CreateClickAt040CreatesAndAt050DoesNot) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  // The slow press goes first and must leave the count as it was, so the one new root below can
  // only come from the quick one.
  click(L, bx(), by(), 0.50);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  click(L, bx(), by(), 0.40);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
}

TEST_F(Mouse, MotionUpToTheThresholdKeepsTheCreateClick) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  button(L, kDown, bx(), by(), 0.1);
  // The press only notes the request. Creation waits for the release, because until then the press
  // may still turn into a drag.
  ASSERT_EQ(mouse()->createNodeRequest, 1);
  // The threshold is on the squared distance, 20, and has to be exceeded: a move of exactly 20
  // keeps the click.
  npGlutMotion(bx() - 4, by() - 2);  // 16 + 4 = 20: not past the threshold
  EXPECT_EQ(mouse()->createNodeRequest, 1);
  button(L, kUp, bx() - 4, by() - 2, 1.0);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
}

TEST_F(Mouse, MotionPastTheThresholdDropsTheCreateClick) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  button(L, kDown, bx(), by(), 0.1);
  // One pixel more sideways and none down gives 5 * 5 = 25, past the limit of 20.
  npGlutMotion(bx() - 5, by());  // 25
  EXPECT_EQ(mouse()->createNodeRequest, 0);
  button(L, kUp, bx() - 5, by(), 1.0);
  EXPECT_EQ(data_->map.nodeRootCount, roots) << "a drag creates nothing";
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

// Each motion event adds the squared length of the offset since the last frame, so small moves can
// pass the threshold together though none does alone. No npUpdateMouse runs in between, as that
// would clear the offset.
TEST_F(Mouse, SmallMovesAddUpAcrossOneFrame) {
  mouse()->tool = kNPtoolCreate;
  button(L, kDown, bx(), by(), 0.1);
  npGlutMotion(bx() - 2, by());  // the motion since the last frame: 4
  npGlutMotion(bx() - 3, by());  // 9, sum 13
  EXPECT_EQ(mouse()->createNodeRequest, 1);
  npGlutMotion(bx() - 3, by() - 1);  // 10, sum 23
  EXPECT_EQ(mouse()->createNodeRequest, 0);
  // The offset itself is the net move, -2 - 1 + 0 = -3, and not the sum that is held against the
  // threshold.
  EXPECT_FLOAT_EQ(mouse()->deltaAccum.x, -3.0f);
  EXPECT_FLOAT_EQ(mouse()->deltaAccum.y, -1.0f);
}

// --- drag modes -------------------------------------------------------------------------------

TEST_F(Mouse, DragModeFromTheButtonsAndWhatThePickHit) {
  NPnode* pin = centrePin();
  // One button event, where it happens and the drag mode expected after it. By the names used in
  // other tests, 0 is no drag, 2 fly, 4 examine XZ, 5 examine XY and 6 drag XZ.
  struct Event {
    int button, state;
    bool onPin;
    int mode;
  };
  // The two pairs of buttons end differently. On a node, letting the right button go falls back to
  // the left button's mode 7; on the background, mode 4 stays until the last button is up. Each
  // case ends at 0, which is also the start of the next.
  struct Case {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"left on a node", {{L, kDown, true, 7}, {L, kUp, true, 0}}},
      {"right on a node", {{R, kDown, true, 6}, {R, kUp, true, 0}}},
      {"both on a node", {{L, kDown, true, 7}, {R, kDown, true, 6}, {R, kUp, true, 7},
                          {L, kUp, true, 0}}},
      {"left on the background", {{L, kDown, false, 5}, {L, kUp, false, 0}}},
      {"right on the background", {{R, kDown, false, 2}, {R, kUp, false, 0}}},
      {"both on the background", {{L, kDown, false, 5}, {R, kDown, false, 4}, {L, kUp, false, 4},
                                  {R, kUp, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Event& e : c.events) {
      // A full second after each event keeps the releases from counting as clicks, so just the
      // drag mode is tested.
      button(e.button, e.state, e.onPin ? cx() : bx(), e.onPin ? cy() : by(), 1.0);
      EXPECT_EQ(mouse()->cam_mode, e.mode) << "after " << e.button << "/" << e.state;
    }
  }
  (void)pin;
}

TEST_F(Mouse, BackgroundPressesDragTheCamera) {
  NPnode* pin = centrePin();
  npSelectNode(pin, data_);
  // A value other than 0 stands for an orbit in progress, so the 0 below shows that the fly press
  // ended it.
  camera()->proximity.x = 30.0f;
  // Held for 0.6 seconds, which makes it a drag and not a click.
  button(R, kDown, bx(), by(), 0.6);
  EXPECT_EQ(current(), camera()) << "the press makes the camera current";
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeCamFly);
  EXPECT_FLOAT_EQ(camera()->proximity.x, 0.0f) << "flying leaves the orbit";
  button(R, kUp, bx(), by(), 0.1);
  EXPECT_EQ(current(), camera()) << "after a fly the camera stays current";

  button(L, kDown, bx(), by(), 0.6);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeCamExamXY);
  button(L, kUp, bx(), by(), 0.1);
  EXPECT_EQ(current(), pin) << "after an examine drag the current pin is current again";

  // Cleared by hand, so the 1 further down must come from the presses that start the zoom.
  mouse()->targetSet = 0;
  button(L, kDown, bx(), by(), 0.1);
  button(R, kDown, bx(), by(), 0.1);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeCamExamXZ);
  EXPECT_EQ(mouse()->targetSet, 1) << "the zoom aims at the pin";
  button(L, kUp, bx(), by(), 0.1);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeCamExamXZ) << "the right button alone keeps the zoom";
}

TEST_F(Mouse, InCameraPickModeEveryPressIsACameraDrag) {
  NPnode* pin = centrePin();
  mouse()->pick_mode = kNPmodeCamera;
  // Topo is a tool that changes the picked pin at the press itself, which makes it a good witness
  // that no tool ran.
  mouse()->tool = kNPtoolTopo;
  int topo = pin->topo;
  button(L, kDown, cx(), cy(), 0.1);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeCamExamXY);
  EXPECT_EQ(current(), camera());
  // The pick has been used up: its id is cleared even though a pin was hit, so the later steps
  // treat the press as one on the background.
  EXPECT_EQ(data_->io.gl.pickID, 0);
  EXPECT_EQ(data_->map.currentPin, pin) << "the pin was picked on the way";
  EXPECT_EQ(pin->topo, topo) << "no tool acts in Camera pick mode";
  button(L, kUp, cx(), cy(), 0.1);
  EXPECT_EQ(current(), camera());
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

TEST_F(Mouse, ASecondButtonPicksNothingNew) {
  NPnode* pin = centrePin();
  mouse()->tool = kNPtoolTopo;
  int topo = pin->topo;
  button(L, kDown, cx(), cy(), 0.1);
  EXPECT_EQ(pin->topo, topo + 1);
  // With the left button already down, the right press only changes the drag. A pick of its own
  // would have stepped the topology back by one.
  button(R, kDown, cx(), cy(), 0.1);
  EXPECT_EQ(pin->topo, topo + 1);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeDragXZ);
}

TEST_F(Mouse, TheMiddleButtonPicksWithTheLeftAction) {
  NPnode* pin = centrePin();
  mouse()->tool = kNPtoolTopo;
  int topo = pin->topo;
  button(M, kDown, cx(), cy(), 0.1);
  EXPECT_EQ(pin->topo, topo + 1);
  // The middle button picks as the left one does but isn't recorded as either button being held.
  EXPECT_EQ(mouse()->buttonL + mouse()->buttonR, 0);
  button(M, kUp, cx(), cy(), 0.1);
  EXPECT_EQ(pin->topo, topo + 1) << "a release does not pick";
  // Pressed on the background, so the right button is held without having touched the pin.
  button(R, kDown, bx(), by(), 0.1);
  // The pin's topology is 1 after the first middle press, so one step back wraps to the top.
  button(M, kDown, cx(), cy(), 0.1);  // with the right button held: the right action
  EXPECT_EQ(pin->topo, 12) << "topologies step 1 to 12: back from 1 is 12";
}

// --- the Create tool --------------------------------------------------------------------------

TEST_F(Mouse, CreateClickOnTheBackgroundMakesARootWithAChild) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  // Ids are given out in ascending order, so the new root takes the one after the last; its child
  // comes second.
  int next = gLastNodeID + 1;
  click(L, bx(), by());
  ASSERT_EQ(data_->map.nodeRootCount, roots + 1);
  // A new root is added at the end of the list, so the old count is its index.
  NPnode* root = data_->map.roots[roots];
  EXPECT_EQ(root->type, kNodePin);
  EXPECT_EQ(root->id, next);
  ASSERT_EQ(root->childCount, 1);
  EXPECT_EQ(root->children[0]->type, kNodePin);
  char line[64];
  // The id is padded to six places, and the text covers two lines, so it also checks that "Mouse
  // IF" follows directly.
  snprintf(line, sizeof line, "New pin id: %6d level: 1\nMouse IF\n", root->id);
  EXPECT_TRUE(printed(line)) << text();
  EXPECT_EQ(mouse()->createNodeRequest, 0);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

TEST_F(Mouse, CreateClickOnARootAddsAChild) {
  NPnode* pin = centrePin();
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  click(L, cx(), cy());
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  ASSERT_EQ(pin->childCount, 1);
  NPnode* child = pin->children[0];
  char line[64];
  snprintf(line, sizeof line, "New pin id: %6d level: 2\nMouse IF\n", child->id);
  EXPECT_TRUE(printed(line)) << text();
  // The picked root stays current, not its new child, so a second click would add a sibling and
  // not a deeper level.
  EXPECT_EQ(current(), pin);
}

TEST_F(Mouse, CreateClickOnADeeperPinRunsTheNewCommand) {
  NPnode* root = pinRoot();
  root->topo = kNPtopoDefault;
  // A value past the last shape, so the root draws nothing that could cover the child or be picked
  // in its place.
  root->geometry = kNPgeoCount;  // the root shows nothing
  root->tag_mode = 0;
  NPnode* child = pin(root);
  child->topo = kNPtopoDefault;
  child->geometry = kNPgeoSphere;
  child->scale = NPfloatXYZ{8, 8, 8};
  child->translate = NPfloatXYZ{0, 0, 0};
  child->tag_offset = NPfloatXYZ{0, 0, 0};  // a child's screen position is its tag's
  data_->io.gl.pickPass = 0;
  // The order matters: this draw works out the child's world position, the camera is then aimed at
  // it, and the second draw gives the screen position seen from there.
  npGLDrawScene(data_);  // places the child
  NPfloatXYZ w = child->world;
  lookAt(w.x, w.y - 100, w.z, w.x, w.y, w.z);
  npGLDrawScene(data_);  // and records where it shows
  // Screen positions count y up from the bottom while mouse events count it down from the top, so
  // y is turned over with the window height.
  int x = (int)std::lround(child->screen.x), y = height_ - (int)std::lround(child->screen.y);
  mouse()->tool = kNPtoolCreate;
  click(L, x, y);
  // A picked root gets its child directly, a deeper pin through the new-node command, and the
  // child ends up under the picked pin and not under the root.
  EXPECT_EQ(child->childCount, 1) << "the new-node command makes a pin child of it";
  EXPECT_EQ(root->childCount, 1);
  EXPECT_EQ(current(), child);
}

TEST_F(Mouse, CreateRightClickDeletesThePickedNode) {
  NPnode* pin = centrePin();
  // Kept before the click, since the node can't be read once it is deleted.
  int id = pin->id;
  mouse()->tool = kNPtoolCreate;
  click(R, cx(), cy());
  EXPECT_EQ(data_->map.nodeID[id], nullptr);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

TEST_F(Mouse, CreateClicksThatCreateNothing) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  // The count of roots would miss a child added somewhere, so the total is compared as well.
  int total = data_->map.nodeTotal;
  click(R, bx(), by());  // the right button on the background
  mouse()->pick_mode = kNPmodeCamera;
  click(L, bx(), by());
  mouse()->pick_mode = kNPmodePin;
  button(L, kDown, bx(), by(), 0.2);  // a press with a drag past the threshold
  // 10 * 10 + 10 * 10 = 200, far past the limit of 20, so the request is gone although the release
  // comes after only 0.2 seconds.
  npGlutMotion(bx() - 10, by() - 10);
  button(L, kUp, bx() - 10, by() - 10, 0.1);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(data_->map.nodeTotal, total);
  EXPECT_FALSE(printed("New pin"));
}

TEST_F(Mouse, AFailedCreationStopsCleanly) {
  mouse()->tool = kNPtoolCreate;
  int roots = data_->map.nodeRootCount;
  // With the limit at the last id in use, the root can't be made. The click has to give up there,
  // without trying to add a child to a missing root.
  gNodeIdMax = gLastNodeID;  // no id left for a new node
  click(L, bx(), by());
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_FALSE(printed("Mouse IF"));
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull) << "the release still ends the drag";
  EXPECT_EQ(mouse()->buttonL, 0);

  // One id is left now: the root takes it and the child fails. The root stays in the scene without
  // children.
  gNodeIdMax = gLastNodeID + 1;  // the root but not its child
  click(L, bx(), by());
  ASSERT_EQ(data_->map.nodeRootCount, roots + 1);
  EXPECT_EQ(data_->map.roots[roots]->childCount, 0);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

TEST_F(Mouse, AFailedChildOfAPickedRootStopsCleanly) {
  NPnode* pin = centrePin();
  mouse()->tool = kNPtoolCreate;
  // The same limit for the other path, where the root already exists and only its child is to be
  // made.
  gNodeIdMax = gLastNodeID;
  click(L, cx(), cy());
  EXPECT_EQ(pin->childCount, 0);
  EXPECT_FALSE(printed("Mouse IF"));
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
}

// --- the wheel --------------------------------------------------------------------------------

TEST_F(Mouse, TheWheelStepsTheTool) {
  // A turn of -1 steps the tool forward, from Combo (4) to Move (5), and +1 steps it back, so the
  // two turns below give 3, Link.
  npGlutMouseWheel(0, -1, bx(), by());
  EXPECT_EQ(mouse()->tool, kNPtoolMove);
  EXPECT_TRUE(printed("tool: Move     \n")) << text();
  npGlutMouseWheel(0, 1, bx(), by());
  npGlutMouseWheel(0, 1, bx(), by());
  EXPECT_EQ(mouse()->tool, kNPtoolLink);
  mouse()->tool = kNPtoolSetLow;
  npGlutMouseWheel(0, -1, bx(), by());
  EXPECT_EQ(mouse()->tool, kNPtoolSelect) << "18 wraps to 1";
}

TEST_F(Mouse, X11WheelButtonsTurnTheWheelAndNeverPick) {
  NPnode* pin = centrePin();
  // With Create active, a wheel event taken for a button press would make or delete a node, so a
  // mistake shows in the totals.
  mouse()->tool = kNPtoolCreate;
  int total = data_->map.nodeTotal;
  NPnode* before = current();
  // X11: button 3 is the wheel turned up, 4 down; each turn is a press and a release
  struct Turn {
    // The tool moves from 2 through 3, 4, 3, 2 and 1 back to 2: the press of each turn makes one
    // step and its release none.
    int button, x, y, tool;
  } turns[] = {{4, cx(), cy(), kNPtoolLink},  {4, bx(), by(), kNPtoolCombo},
               {3, cx(), cy(), kNPtoolLink},  {3, cx(), cy(), kNPtoolCreate},
               {3, bx(), by(), kNPtoolSelect}, {4, bx(), by(), kNPtoolCreate}};
  for (const Turn& t : turns) {
    // Press and release are 0.05 seconds apart, well within a click, so timing alone would not
    // keep these events from acting as one.
    button(t.button, kDown, t.x, t.y, 0.05);
    button(t.button, kUp, t.x, t.y, 0.05);
    EXPECT_EQ(mouse()->tool, t.tool) << t.button;
  }
  EXPECT_EQ(data_->map.nodeTotal, total) << "no node made or deleted";
  EXPECT_NE(data_->map.nodeID[pin->id], nullptr);
  EXPECT_EQ(current(), before);
  EXPECT_EQ(mouse()->createNodeRequest, 0);
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull);
  EXPECT_EQ(mouse()->buttonL + mouse()->buttonR, 0);
  EXPECT_EQ(data_->io.gl.pickID, 0);
}

TEST_F(Mouse, SidewaysScrollAndExtraButtonsDoNothing) {
  NPnode* pin = centrePin();
  // A pick with this tool changes the pin's topology, so an unchanged value shows that none of
  // these buttons picked.
  mouse()->tool = kNPtoolTopo;
  int topo = pin->topo;
  for (int b : {5, 6, 7, 8, -1}) {
    button(b, kDown, cx(), cy(), 0.05);
    button(b, kUp, cx(), cy(), 0.05);
  }
  EXPECT_EQ(pin->topo, topo);
  EXPECT_EQ(mouse()->tool, kNPtoolTopo);
}

// --- the Select tool --------------------------------------------------------------------------

TEST_F(Mouse, ASelectPressStartsTheRegionAsAPoint) {
  mouse()->tool = kNPtoolSelect;
  NPnode* r = region();
  // a rectangle left over from an earlier drag
  r->set_lo = NPfloatXYZ{0, 0, 0};
  // The old extent has to be far from the new origin; if the press didn't reset it, the region
  // would select pins long before the pointer moved.
  r->set_hi = NPfloatXYZ{1000, 1000, 0};
  r->translate_vec = NPfloatXYZ{1000, 1000, 0};
  // The region counts y up from the bottom, so the press at 100 gives height_ - 100, and low and
  // high corner are the same point.
  button(L, kDown, 200, 100, 0.6);
  EXPECT_EQ(r->hide, 0);
  EXPECT_FLOAT_EQ(r->translate.x, 200);
  EXPECT_FLOAT_EQ(r->translate.y, height_ - 100);
  EXPECT_FLOAT_EQ(r->translate_vec.x, 0);
  EXPECT_FLOAT_EQ(r->set_lo.x, 200);
  EXPECT_FLOAT_EQ(r->set_hi.x, 200);
  EXPECT_FLOAT_EQ(r->set_lo.y, height_ - 100);
  EXPECT_FLOAT_EQ(r->set_hi.y, height_ - 100);
  EXPECT_TRUE(printed("200  100 \n"));
  char origin[64];
  snprintf(origin, sizeof origin, "Origin X:  200  Y: %d\n", height_ - 100);
  EXPECT_TRUE(printed(origin)) << text();
  EXPECT_EQ(mouse()->cam_mode, kNPmouseModeNull) << "a region is no camera drag";

  clear();
  // 50 right and 50 down in the window: the size printed has X 50 and Y -50, since down is
  // negative for the region.
  npGlutMotion(250, 150);
  EXPECT_TRUE(printed("X:   50  Y: -50\n")) << text();
  EXPECT_FLOAT_EQ(r->set_lo.x, 200);
  EXPECT_FLOAT_EQ(r->set_hi.x, 250);
  // Low and high stay sorted whichever way the pointer goes: after a move down the origin is the
  // high y and the pointer the low one.
  EXPECT_FLOAT_EQ(r->set_hi.y, height_ - 100);
  EXPECT_FLOAT_EQ(r->set_lo.y, height_ - 150);

  button(L, kUp, 250, 150, 0.1);
  // The release only hides the region; its corners keep the last extent.
  EXPECT_EQ(r->hide, 1);
  EXPECT_TRUE(printed("Region W:   50  H: -50\n")) << text();
  EXPECT_FLOAT_EQ(r->set_hi.x, 250);
}

TEST_F(Mouse, ASelectPressInTheHudColumnShowsNoRegion) {
  mouse()->tool = kNPtoolSelect;
  // At x = 100 the press belongs to the HUD items along the left edge, so no region may start,
  // even though the Select tool is active.
  button(L, kDown, 100, 200, 0.6);
  EXPECT_EQ(region()->hide, 1);
  button(L, kUp, 120, 210, 0.1);
  button(L, kDown, 150, 200, 0.6);  // just right of the column
  EXPECT_EQ(region()->hide, 0);
}

TEST_F(Mouse, ASelectClickSelectsByPicking) {
  NPnode* pin = centrePin();
  NPnode* other = pinRoot();
  other->translate = NPfloatXYZ{500, 500, 0};  // out of the view
  // Selected beforehand, because clearing this mark is what tells a left click from a right one.
  other->selected = 1;
  mouse()->tool = kNPtoolSelect;
  // 0.2 seconds is under the click limit, so the press picks on release in place of selecting by
  // region.
  click(L, cx(), cy(), 0.2);
  EXPECT_EQ(region()->hide, 1);
  EXPECT_EQ(current(), pin);
  EXPECT_EQ(pin->selected, 1);
  EXPECT_EQ(other->selected, 0) << "a left click selects only the picked pin";

  other->selected = 1;
  click(R, cx(), cy(), 0.2);  // the right click toggles just that pin
  EXPECT_EQ(pin->selected, 0);
  EXPECT_EQ(other->selected, 1);
  click(R, cx(), cy(), 0.2);
  EXPECT_EQ(pin->selected, 1);
  EXPECT_EQ(other->selected, 1);
}

// --- motion averaging, the target, the hand-over ----------------------------------------------

TEST_F(MouseNoWindow, MotionIsAveragedOverTenFrames) {
  NPmouse* m = mouse();
  // This sets the starting point and the update uses up its motion, so the 10 and -20 that follow
  // are measured from (0, 0).
  npGlutMotion(0, 0);
  npUpdateMouse(data_);
  npGlutMotion(10, -20);
  EXPECT_FLOAT_EQ(m->deltaAccum.x, 10.0f);
  npUpdateMouse(data_);
  // One frame's motion shared over ten: 10 / 10 = 1 and -20 / 10 = -2. The update also empties the
  // sum for the next frame.
  EXPECT_FLOAT_EQ(m->deltaAvg.x, 1.0f);
  EXPECT_FLOAT_EQ(m->deltaAvg.y, -2.0f);
  EXPECT_FLOAT_EQ(m->deltaAccum.x, 0.0f);
  // Nine further frames without motion keep the old entry in the ring and the average with it; the
  // tenth overwrites it.
  for (int frame = 0; frame < 9; frame++) {
    npUpdateMouse(data_);
    EXPECT_FLOAT_EQ(m->deltaAvg.x, 1.0f) << frame;
  }
  npUpdateMouse(data_);
  EXPECT_FLOAT_EQ(m->deltaAvg.x, 0.0f) << "ten frames later it has left the ring";

  m->cam_mode = kNPmouseModeCamFly;  // flying keeps the sideways offset of the whole drag
  // 10 to the right of the last point, with y unchanged.
  npGlutMotion(20, -20);
  npUpdateMouse(data_);
  npUpdateMouse(data_);
  EXPECT_FLOAT_EQ(m->deltaAccum.x, 10.0f);
  EXPECT_FLOAT_EQ(m->deltaAccum.y, 0.0f);
  // As flying doesn't clear the sideways sum, both updates put 10 into the ring: (10 + 10) / 10 =
  // 2.
  EXPECT_FLOAT_EQ(m->deltaAvg.x, 2.0f);
}

TEST_F(MouseNoWindow, TheCameraTargetFollowsTheCurrentPin) {
  NPmouse* m = mouse();
  NPnode* cam = camera();
  npSetCamTarget(data_);  // no pin yet
  EXPECT_EQ(m->targetSet, 0);

  NPnode* root = pinRoot();
  root->world = NPfloatXYZ{10, 20, 30};
  root->topo = kNPtopoPin;
  root->geometry = kNPgeoPin;
  root->scale = NPfloatXYZ{1, 1, 2};
  npSelectNode(root, data_);
  // Straight below the root and with proximity 0, so no orbit is set and the call has to work out
  // the distance.
  cam->translate = NPfloatXYZ{10, 20, 0};
  cam->proximity.x = 0;
  cam->rotate = NPfloatXYZ{90, 0, 0};  // level, heading north
  npSetCamTarget(data_);
  // The root lies at z = 30 and its head 10 higher. From the camera at z = 0 that makes a distance
  // of 40, which becomes the proximity.
  EXPECT_FLOAT_EQ(m->target.z, 40.0f) << "a pin root is aimed at its head";
  EXPECT_FLOAT_EQ(cam->proximity.x, 40.0f);
  EXPECT_NEAR(m->targetEye.x, 10.0f, 1e-4);
  // The eye stands that distance behind the target along the heading: north is +y, so y is 20 - 40
  // = -20 and the height is the target's.
  EXPECT_NEAR(m->targetEye.y, 20.0f - 40.0f, 1e-4);
  EXPECT_NEAR(m->targetEye.z, 40.0f, 1e-3);
  EXPECT_EQ(m->targetSet, 1);

  root->topo = kNPtopoRod;
  npSetCamTarget(data_);
  // A rod is raised by 20 and not by 10, which moves the target but not the distance already held.
  EXPECT_FLOAT_EQ(m->target.z, 50.0f);
  EXPECT_FLOAT_EQ(cam->proximity.x, 40.0f) << "an orbit keeps its distance";

  NPnode* child = pin(root);
  child->world = NPfloatXYZ{1, 2, 3};
  child->topo = kNPtopoRod;
  npSelectNode(child, data_);
  npSetCamTarget(data_);
  EXPECT_FLOAT_EQ(m->target.z, 3.0f) << "only roots are raised";

  m->pick_mode = kNPmodeGrid;  // in Grid pick mode the grid
  // Set by hand, as switching the mode field directly chooses no grid; the current node is still
  // the child, so the result must come from the grid.
  data_->map.currentGrid = data_->map.roots[2];
  data_->map.roots[2]->world = NPfloatXYZ{-5, -6, -7};
  npSetCamTarget(data_);
  EXPECT_FLOAT_EQ(m->target.x, -5.0f);
}

TEST_F(MouseNoWindow, PointerMovesFromAnotherThreadWaitForTheFrame) {
  NPmouse* m = mouse();
  npGlutMotion(100, 100);
  npUpdateMouse(data_);
  std::thread pad([] {
    // The positions are absolute and end at (105, 90), so the five moves add up to 5 and -10 from
    // the starting point (100, 100).
    for (int i = 1; i <= 5; i++) npGlutMotion(100 + i, 100 - 2 * i);
  });
  // Joined first, so the unchanged values below mean that the moves are waiting and not that the
  // thread hasn't run yet.
  pad.join();
  EXPECT_EQ(m->previous.x, 100) << "nothing of the mouse is written off the main thread";
  EXPECT_FLOAT_EQ(m->deltaAccum.x, 0.0f);
  EXPECT_EQ(npMousePendingMotion(), 5);
  // Returns the number of moves it applied, on the thread that owns the mouse.
  EXPECT_EQ(npInputDrain(data_), 5);
  EXPECT_EQ(m->previous.x, 105);
  EXPECT_EQ(m->previous.y, 90);
  EXPECT_FLOAT_EQ(m->deltaAccum.x, 5.0f);
  EXPECT_FLOAT_EQ(m->deltaAccum.y, -10.0f);
  EXPECT_EQ(npMousePendingMotion(), 0);
}

TEST_F(MouseNoWindow, AFullMoveQueueKeepsTheTotalMotion) {
  NPmouse* m = mouse();
  npGlutMotion(0, 0);
  npUpdateMouse(data_);
  // Three times what the queue can hold. The lambda uses this without capturing it, which works
  // only while the value is a compile-time constant.
  const int moves = kNPmouseMoveQueueMax * 3;
  std::thread pad([] {
    for (int i = 1; i <= moves; i++) npGlutMotion(i, -i);
  });
  pad.join();
  // The queue stops growing at its limit, yet the newest position must get through: previous ends
  // at the last move and the summed motion covers the whole way.
  EXPECT_EQ(npMousePendingMotion(), kNPmouseMoveQueueMax);
  npInputDrain(data_);
  EXPECT_EQ(m->previous.x, moves);
  EXPECT_FLOAT_EQ(m->deltaAccum.x, (float)moves);
  EXPECT_FLOAT_EQ(m->deltaAccum.y, (float)-moves);
}

TEST_F(MouseNoWindow, PointersFarOutsideTheWindowAreHarmless) {
  mouse()->tool = kNPtoolSelect;
  // The lowest int is written as a subtraction because 2147483648 doesn't fit an int. Going from
  // one extreme to the other gives a difference beyond the int range, so the sum has to stay
  // finite in floating point.
  npGlutMotion(2147483647, -2147483647 - 1);
  npGlutMotion(-2147483647 - 1, 2147483647);
  npGlutMotion(5, 5);
  EXPECT_EQ(mouse()->previous.x, 5);
  EXPECT_TRUE(std::isfinite(mouse()->deltaAccum.x));
}

TEST_F(MouseNoWindow, PassiveMotionOnlyAsksForTheCursor) {
  // A copy to compare with: moving without a button may ask for a new cursor but must add nothing
  // to the drag.
  NPmouse before = *mouse();
  npGlutPassiveMotion(40, 50);
  EXPECT_EQ(mouse()->cursorUpdate, 1);
  EXPECT_EQ(mouse()->previous.x, before.previous.x);
  EXPECT_FLOAT_EQ(mouse()->deltaAccum.x, before.deltaAccum.x);
}

TEST_F(MouseNoWindow, InitSetsTheDefaults) {
  NPmouse* m = mouse();
  // The fields first get values other than their defaults; otherwise the checks would pass even if
  // npInitMouse did nothing.
  m->tool = kNPtoolHide;
  m->pick_mode = kNPmodeGrid;
  m->cam_mode = kNPmouseModeCamLook;
  m->linkNodeA = data_->map.roots[1];
  npInitMouse(data_);
  EXPECT_EQ(m->tool, kNPtoolCombo);
  EXPECT_EQ(m->pick_mode, kNPmodePin);
  EXPECT_EQ(m->cam_mode, kNPmouseModeNull);
  EXPECT_EQ(m->linkNodeA, nullptr);
}

}  // namespace
