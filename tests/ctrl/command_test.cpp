// The dispatcher: routing, the walk over the selected pins, its message limit and the hand-over
// of commands from other threads.
#include <set>
#include <thread>

#include "cmd_util.h"
#include "support/fixture.h"

namespace {

using DispatchTest = CmdTest;

// Codes that a handler other than the node commands takes.
std::set<int> notNodeCommands() {
  std::set<int> codes;
  for (int c = 1; c <= 22; c++) codes.insert(c);  // application commands, 17 included; 20 view
  for (int c : {4242, 4304, 4305, 4309, 4310, 4311, 4312, 4344, 4348}) codes.insert(c);
  for (int c = 4244; c <= 4255; c++) codes.insert(c);
  for (int c : {4257, 4259, 4260, 4261, 4262, 4263, 4265, 4266, 4267, 4268, 4277, 4346, 4347})
    codes.insert(c);
  for (int c = 4269; c <= 4276; c++) codes.insert(c);
  return codes;
}

// Under the Text Tag tool a walked node command steps every node's tag_mode; nothing else does
// that (select all and none switch tags off). So the probe's tag_mode tells whether a code
// reached the node walk.
TEST_F(DispatchTest, OnlyNodeCommandsReachTheWalk) {
  NPnode* a = pinRoot();
  NPnode* probe = pinRoot();
  std::set<int> others = notNodeCommands();
  std::vector<int> codes;
  for (int c = -3; c <= 24; c++) codes.push_back(c);
  // the demos that build trees run select all and colour commands of their own
  for (int c = 4240; c <= 4350; c++)
    if (c < kNPcmdDemoFigure || c > kNPcmdDemoTree) codes.push_back(c);
  codes.push_back(100000);

  for (int code : codes) {
    SCOPED_TRACE(code);
    a->selected = 1;
    probe->tag_mode = 1;
    data_->io.mouse.tool = kNPtoolTag;
    data_->io.mouse.pick_mode = kNPmodePin;
    select(a);
    cmd(code);
    if (code == kNPcmdDelete) a = pinRoot();
    bool node = code > 0 && !others.count(code);
    EXPECT_EQ(probe->tag_mode, node ? 2 : (code == 4262 || code == 4263 ? 0 : 1));
  }
}

// Each family's handler acts: one observable effect per family.
TEST_F(DispatchTest, EachFamilyReachesItsHandler) {
  NPnode* p = pinRoot();
  select(p);
  int roots = data_->map.nodeRootCount;

  cmd(kNPcmdBackground);  // view
  EXPECT_EQ(data_->io.backgroundMode, 1);
  cmd(kNPcmdAxes);  // select
  EXPECT_EQ(data_->io.axisLock[2], 0);
  select(p);
  cmd(kNPcmdHide);  // node
  EXPECT_EQ(p->hide, 1);
  cmd(kNPcmdDemoTree);  // demo
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
}

TEST_F(DispatchTest, CodesZeroAndBelowDoNothing) {
  NPnode* p = pinRoot();
  select(p);
  p->selected = 1;
  data_->io.mouse.tool = kNPtoolHide;
  p->hide = 1;
  for (int code : {0, -1, -4260, -2147483647 - 1}) {
    cmd(code);
    EXPECT_EQ(p->hide, 1) << code;  // a walk under the Hide tool would have shown it
  }
  gCtrlInitialized = 0;
  cmd(0);
  EXPECT_EQ(out_->text(), "");
}

TEST_F(DispatchTest, CommandsBeforeStartUpEndsAreRefused) {
  gCtrlInitialized = 0;
  int mode = data_->io.backgroundMode;
  cmd(kNPcmdBackground);
  npCtrlCommandPost(kNPcmdBackground, data_);
  EXPECT_EQ(data_->io.backgroundMode, mode);
  EXPECT_EQ(npCtrlCommandPending(), 0);
  EXPECT_EQ(out_->text(),
            "err 6238 -  npCtrlCommand called before initialized\n"
            "err 6238 -  npCtrlCommand called before initialized\n");
}

// --- the walk ---------------------------------------------------------------------------------

// Which nodes a node command (hide toggle) changes, by what is current, whether it is selected
// and whether the Select tool is on.
TEST_F(DispatchTest, WalkConditionMatrix) {
  enum Current { kPin, kCamera };
  struct Case {
    Current current;
    bool currentSelected;
    int tool;
    bool pinHidden, otherHidden, unselectedHidden, cameraHidden;
  } cases[] = {
      {kPin, true, kNPtoolCombo, true, true, false, false},
      {kPin, false, kNPtoolCombo, true, false, false, false},
      {kPin, false, kNPtoolSelect, false, true, false, false},
      {kPin, true, kNPtoolSelect, true, true, false, false},
      {kCamera, false, kNPtoolCombo, false, false, false, true},
      {kCamera, true, kNPtoolCombo, false, false, false, true},  // not in a pin tree
      {kCamera, false, kNPtoolSelect, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    NPnode* p = pinRoot();
    NPnode* other = pin(pinRoot());  // a child in another tree
    NPnode* unselected = pinRoot();
    NPnode* camera = root(1);
    other->selected = 1;
    camera->hide = 0;
    data_->io.mouse.tool = c.tool;
    NPnode* cur = c.current == kPin ? p : camera;
    cur->selected = c.currentSelected;
    select(cur);

    cmd(kNPcmdHide);
    EXPECT_EQ(p->hide, c.pinHidden);
    EXPECT_EQ(other->hide, c.otherHidden);
    EXPECT_EQ(unselected->hide, c.unselectedHidden);
    EXPECT_EQ(camera->hide, c.cameraHidden);
    EXPECT_EQ(current(), cur);
    camera->selected = 0;
  }
}

TEST_F(DispatchTest, SelectionIsRestoredAfterAWalk) {
  NPnode* a = pinRoot();
  NPnode* child = pin(a);
  NPnode* b = pinRoot();
  NPnode* grid = npNodeNew(kNodeGrid, root(2), data_);
  select(grid);
  select(root(1)->children[1]);  // a child camera
  NPnode* camera = data_->map.currentCam;
  child->selected = b->selected = 1;
  select(child);
  int rootIndex = data_->map.currentRootIndex;

  cmd(kNPcmdColorNext);
  EXPECT_EQ(current(), child);
  EXPECT_EQ(data_->map.currentPin, child);
  EXPECT_EQ(data_->map.currentCam, camera);
  EXPECT_EQ(data_->map.currentGrid, grid);
  EXPECT_EQ(data_->map.currentRootIndex, rootIndex);
  EXPECT_EQ(b->color_index, 1);  // the walk reached the other tree
  EXPECT_EQ(data_->io.cmdMsgCount, 0);
}

// A link is listed under both its ends; the walk meets it once, from the node it starts at, and
// does not go on to its target.
TEST_F(DispatchTest, ALinkIsVisitedOnceAndNeverDescended) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* b = pinRoot();
  NPnode* b1 = pin(b);
  NPnode* b2 = pin(b1);
  NPnode* across = npNodeNewLink(a1, b1, data_);
  NPnode* within = npNodeNewLink(b, b2, data_);
  ASSERT_NE(across, nullptr);
  ASSERT_NE(within, nullptr);
  data_->io.mouse.tool = kNPtoolTag;
  a->selected = 1;
  select(a);

  cmd(4256);  // no handler: under the Text Tag tool it only steps tag_mode
  for (NPnode* n : {a, a1, b, b1, b2, across, within}) EXPECT_EQ(n->tag_mode, 1) << n->id;
}

TEST_F(DispatchTest, TextTagAndHideToolWalks) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* a2 = pin(a1);
  a->selected = 1;
  select(a);
  data_->io.mouse.tool = kNPtoolTag;

  // colour next steps the tags and leaves the colours
  int expected[] = {1, 2, 1, 2};
  for (int step : expected) {
    cmd(kNPcmdColorNext);
    for (NPnode* n : {a, a1, a2}) {
      EXPECT_EQ(n->tag_mode, step);
      EXPECT_EQ(n->color_index, 0);
    }
  }
  cmd(kNPcmdSelectNone);  // walks 4260: every tag off
  for (NPnode* n : {a, a1, a2}) EXPECT_EQ(n->tag_mode, 0);
  EXPECT_TRUE(out_->has("Hide ALL Text Tags"));

  data_->io.mouse.tool = kNPtoolHide;
  cmd(kNPcmdSelectNone);  // branch levels 2 and deeper hidden, the rest shown
  EXPECT_EQ(a->hide, 0);
  EXPECT_EQ(a1->hide, 0);
  EXPECT_EQ(a2->hide, 1);
  EXPECT_TRUE(out_->has("Show ALL Nodes"));
  a1->hide = 1;
  cmd(kNPcmdFreeze);  // any node command shows every node, freezes nothing
  for (NPnode* n : {a, a1, a2}) {
    EXPECT_EQ(n->hide, 0);
    EXPECT_EQ(n->freeze, 0);
  }
}

// Messages of the walk are dropped after the fifth node it visits.
TEST_F(DispatchTest, OnlyTheFirstFiveNodesMessagesShow) {
  std::vector<NPnode*> pins = pinRoots(10);
  for (NPnode* p : pins) p->selected = 1;
  select(pins[0]);
  out_->clear();
  cmd(kNPcmdHide);
  for (NPnode* p : pins) EXPECT_EQ(p->hide, 1);
  EXPECT_EQ(out_->count("Hide"), 5);
  EXPECT_EQ(data_->io.cmdMsgCount, 0);
  out_->clear();
  cmd(kNPcmdBackground);  // not walked
  EXPECT_TRUE(out_->has("Background White"));
}

TEST_F(DispatchTest, TheWalkSurvivesADeepTree) {
  NPnode* top = pinRoot();
  top->selected = 1;
  NPnode* n = top;
  const int depth = 200000;
  for (int i = 0; i < depth; i++) {
    n = pin(n);
    ASSERT_NE(n, nullptr);
  }
  n->selected = 1;
  select(top);
  cmd(kNPcmdFreeze);
  EXPECT_EQ(top->freeze, 1);
  EXPECT_EQ(n->freeze, 1);
}

TEST_F(DispatchTest, AWalkStopsAtALoopInTheTree) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  a->selected = 1;
  // a damaged child list that leads back up
  a1->children[0] = a;
  a1->childCount = 1;
  select(a);
  data_->io.mouse.tool = kNPtoolHide;
  cmd(4256);
  a1->childCount = 0;
  a1->children[0] = nullptr;
  EXPECT_EQ(a->hide, 0);
  EXPECT_EQ(current(), a);
  EXPECT_TRUE(out_->has("err 6240 - branch walk stopped at a loop in the tree"));
}

// --- hand-over from other threads -------------------------------------------------------------

TEST_F(DispatchTest, PostedCommandsRunAtTheNextDrainInOrder) {
  std::thread other([&] {
    npCtrlCommandPost(kNPcmdBackground, data_);
    npCtrlCommandPost(kNPcmdBackground, data_);
    npCtrlCommandPost(kNPcmdAlphaMode, data_);
  });
  other.join();
  EXPECT_EQ(data_->io.backgroundMode, 0);
  EXPECT_EQ(npCtrlCommandPending(), 3);
  EXPECT_EQ(npCtrlCommandDrain(data_), 3);
  EXPECT_EQ(npCtrlCommandPending(), 0);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "Background White");
  EXPECT_EQ(l[1], "Background Black");
  EXPECT_EQ(l[2], "alpha mode: 2 Transparency Additive");
}

TEST_F(DispatchTest, ACommandFromAnotherThreadWaitsForTheMainThread) {
  npCtrlCommandDrain(data_);  // this thread runs the frames
  std::thread other([&] { npCtrlCommand(kNPcmdBackground, data_); });
  other.join();
  EXPECT_EQ(data_->io.backgroundMode, 0);
  npCtrlCommandDrain(data_);
  EXPECT_EQ(data_->io.backgroundMode, 1);
}

TEST_F(DispatchTest, AFullHandOverQueueDropsWithAMessage) {
  for (int i = 0; i < kNPcmdQueueMax; i++) npCtrlCommandPost(kNPcmdSpareToggle, data_);
  out_->clear();
  npCtrlCommandPost(kNPcmdBackground, data_);
  EXPECT_TRUE(out_->has("err 6239 - command queue full, command 4305 dropped"));
  EXPECT_EQ(npCtrlCommandDrain(data_), kNPcmdQueueMax);
  EXPECT_EQ(data_->io.backgroundMode, 0);
}

// Start-up names its own thread the main one, so a command from another thread (the OSC
// listener starts before commands are enabled) waits even before the first frame has run.
TEST(CommandHandOver, ACommandFromAnotherThreadBeforeTheFirstFrameWaits) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  ASSERT_NE(data, nullptr);
  gCtrlInitialized = 1;
  NPoutputCapture quiet;
  std::thread other([&] { npCtrlCommand(kNPcmdBackground, data); });
  other.join();
  EXPECT_EQ(data->io.backgroundMode, 0) << "ran on the posting thread";
  EXPECT_EQ(npCtrlCommandPending(), 1);
  npCtrlCommandDrain(data);
  EXPECT_EQ(data->io.backgroundMode, 1);
}

}  // namespace
