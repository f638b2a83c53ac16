// Selection commands: stepping, new nodes, pick modes, select flags, axis locks and tools.
#include <cmath>

#include "cmd_util.h"
#include "core/camera_preset.h"
#include "ctrl/cmd_select.h"

namespace {

using SelectCmdTest = CmdTest;

// --- stepping ---------------------------------------------------------------------------------

TEST_F(SelectCmdTest, ShiftedRootSteppingAcceleratesAndStopsAtTheEnds) {
  // The rows run in order and each starts from the root the row before it reached. A shifted step
  // covers the next square, 1, 4, 9, 16, so root 4 goes to 5, 9, 18, and then 34 is cut to the
  // last root, 33. An unshifted step moves by one, wraps at the ends and starts the squares again.
  std::vector<NPnode*> r = pinRoots(30);  // root indices 4 to 33
  select(r[0]);
  struct Step {
    int code;
    bool shift;
    int rootIndex;
  } steps[] = {
      {kNPcmdNext, true, 5},   {kNPcmdNext, true, 9},   {kNPcmdNext, true, 18},
      {kNPcmdNext, true, 33},  {kNPcmdNext, true, 33},  {kNPcmdNext, false, 4},   // wraps
      {kNPcmdPrev, false, 33}, {kNPcmdPrev, true, 32},  {kNPcmdPrev, true, 28},
      {kNPcmdPrev, true, 19},  {kNPcmdPrev, true, 4},   {kNPcmdPrev, true, 4},
      {kNPcmdNext, false, 5},  {kNPcmdNext, true, 6},   {kNPcmdChild, false, 6},
      {kNPcmdNext, true, 7},   // a child step without shift starts the squares again
  };
  for (const Step& s : steps) {
    // The difference of the two addresses is the row's index, which names the failing row. It
    // works only because s is a reference into steps; a copy would have an address of its own.
    SCOPED_TRACE(&s - steps);
    if (s.shift)
      shifted(s.code);
    else
      cmd(s.code);
    EXPECT_EQ(data_->map.currentRootIndex, s.rootIndex);
    EXPECT_EQ(current(), data_->map.roots[s.rootIndex]);
  }
}

// Siblings step by the same squares as roots, from slot 0 to 1, 5, 14, and then 30 is cut to 19.
// The shifted step back that follows lands on 0, not on 18, because changing direction does not
// start the squares again: the next step is 25.
TEST_F(SelectCmdTest, SiblingSteppingWrapsAndStops) {
  NPnode* parent = pinRoot();
  std::vector<NPnode*> kids;
  for (int i = 0; i < 20; i++) kids.push_back(pin(parent));
  // Making a child leaves child_index at the newest one, so it is put back to the slot of the node
  // selected next.
  parent->child_index = 0;
  select(kids[0]);
  struct Step {
    int code;
    bool shift;
    int slot;
  } steps[] = {
      {kNPcmdPrev, false, 19}, {kNPcmdNext, false, 0}, {kNPcmdNext, true, 1},
      {kNPcmdNext, true, 5},   {kNPcmdNext, true, 14}, {kNPcmdNext, true, 19},
      {kNPcmdPrev, true, 0},   {kNPcmdPrev, false, 19},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(&s - steps);
    if (s.shift)
      shifted(s.code);
    else
      cmd(s.code);
    EXPECT_EQ(parent->child_index, s.slot);
    EXPECT_EQ(current(), kids[s.slot]);
  }
}

// Going down follows each node's child_index, and going up follows parent. Without shift a command
// moves one level; with shift it runs on to the leaf or to the root.
TEST_F(SelectCmdTest, ChildAndParentSteps) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* a2 = pin(a);
  NPnode* a21 = pin(a2);
  NPnode* a211 = pin(a21);
  (void)a1;
  select(a);
  cmd(kNPcmdChild);  // the current child: the last made
  EXPECT_EQ(current(), a2);
  // Selecting the parent again leaves its child_index alone, so the shifted descent goes through
  // a2 and not a1.
  select(a);
  shifted(kNPcmdChild);  // all the way down
  EXPECT_EQ(current(), a211);
  cmd(kNPcmdChild);  // a leaf stays
  EXPECT_EQ(current(), a211);
  cmd(kNPcmdParent);
  EXPECT_EQ(current(), a21);
  shifted(kNPcmdParent);
  EXPECT_EQ(current(), a);
  cmd(kNPcmdParent);  // a root stays
  EXPECT_EQ(current(), a);
}

// child_index comes from files: a slot outside the list is a missing child.
TEST_F(SelectCmdTest, AChildIndexOutOfRangeIsAMissingChild) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* a2 = pin(a);
  // With two children the valid slots are 0 and 1, so 2 is the first one past the end. The lowest
  // int is written as a subtraction because 2147483648 does not fit an int before the minus is
  // applied.
  for (int bad : {2, 99, -1, -2147483647 - 1, 2147483647}) {
    SCOPED_TRACE(bad);
    a->child_index = bad;
    select(a);
    out_->clear();
    cmd(kNPcmdChild);
    EXPECT_EQ(current(), a);
    EXPECT_TRUE(out_->has("err 3582 - child node is NULL"));
    shifted(kNPcmdChild);
    EXPECT_EQ(current(), a);

    // stepping among siblings starts from where the current node stands
    a->child_index = bad;
    select(a1);
    cmd(kNPcmdNext);
    EXPECT_EQ(current(), a2);
    a->child_index = bad;
    select(a1);
    shifted(kNPcmdPrev);
    EXPECT_EQ(current(), a1);
    a->child_index = bad;
    // Here a2 stands in slot 1 of two, so one step on wraps to slot 0, which is a1. The pick mode
    // is set to Grid to show that a current pin is stepped from even when another mode was on.
    data_->io.key.repeatCount = 0;
    select(a2);
    data_->io.mouse.pick_mode = kNPmodeGrid;
    cmd(kNPcmdPin);  // the pin command steps siblings too
    EXPECT_EQ(current(), a1);
  }
  // the main camera's and main grid's trees
  root(1)->child_index = 7;
  select(root(1));
  cmd(kNPcmdNext);  // a missing child selects the current camera
  EXPECT_EQ(current(), root(1));
  root(1)->child_index = -3;
  select(root(1)->children[2]);
  // Written again after the select, so the command is sure to meet the bad slot.
  root(1)->child_index = -3;
  cmd(kNPcmdCamera);  // the next camera after a bad slot: back to the main camera
  EXPECT_EQ(current(), root(1));
  EXPECT_EQ(root(1)->child_index, 0);
}

// The repeat count sets the size of a shifted step, and this value can be neither raised nor
// squared within an int. The step must still come out as a large positive one that is cut to the
// last root, and on the way back to the first. A step of one would reach only r[1].
TEST_F(SelectCmdTest, RepeatCountCannotOverflow) {
  std::vector<NPnode*> r = pinRoots(3);
  select(r[0]);
  data_->io.key.repeatCount = 2147483647;
  shifted(kNPcmdNext);
  EXPECT_EQ(current(), r[2]);
  shifted(kNPcmdPrev);
  EXPECT_EQ(current(), r[0]);
}

// --- new and delete ---------------------------------------------------------------------------

TEST_F(SelectCmdTest, NewNodeMatrix) {
  // Each row gives the node that is current, whether shift is held, and where the new node must
  // go. A pin root that has children gets a new root beside it unless shift is held; one without
  // children gets a child. A child camera gets a sibling, or with shift a child. New cameras and
  // grids become current, while a pin added below the current node leaves the selection where it
  // was.
  struct Case {
    const char* what;
    int setup;  // see below
    bool shift;
    int newParent;       // 0 none, 1 the current node, 2 its parent, 3 a new root
    bool selectsNew;     // the new node (or the new root) becomes current
    const char* prefix;  // of the report
  } cases[] = {
      {"no pin root", 0, false, 3, true, "New pin "},
      {"child pin", 1, false, 1, false, "New pin "},
      {"child pin, shift", 1, true, 1, false, "New pin "},
      {"root with children", 2, false, 3, true, "New pin "},
      {"root with children, shift", 2, true, 1, false, "New pin "},
      {"root without children", 3, false, 1, false, "New pin "},
      {"child camera", 4, false, 2, true, "New camera "},
      {"child camera, shift", 4, true, 1, true, "New camera "},
      {"main camera", 5, false, 1, true, "New camera "},
      {"main grid", 6, false, 1, true, "New grid "},
      {"link", 7, false, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);  // the cases share one scene: only the first has no pin root
    NPnode* n = nullptr;
    // Cases 0 and 5 both make the main camera current. What differs is whether a pin root exists:
    // without one the command builds a pin tree, with one it adds a camera below the main camera.
    switch (c.setup) {
      case 0: n = root(1); break;
      case 1: n = pin(pinRoot()); break;
      case 2: n = pinRoot(); pin(n); break;
      case 3: pinRoot(); n = pinRoot(); break;
      case 4: n = root(1)->children[1]; break;
      case 5: pinRoot(); n = root(1); break;
      case 6: pinRoot(); n = root(2); break;
      case 7: { NPnode* a = pinRoot(); n = npNodeNewLink(a, pinRoot(), data_); break; }
    }
    select(n);
    // Counts are taken after the setup and just before the command, so the checks see only what
    // the command made, whatever earlier cases left in the scene.
    int total = data_->map.nodeTotal;
    int roots = data_->map.nodeRootCount;
    int kids = n->childCount;
    int parentKids = n->parent ? n->parent->childCount : 0;
    out_->clear();
    if (c.shift)
      shifted(kNPcmdNew);
    else
      cmd(kNPcmdNew);

    // Stays null when nothing may be made, as for a link. The report then shows the link's own id
    // with no prefix.
    NPnode* made = nullptr;
    switch (c.newParent) {
      case 0:
        EXPECT_EQ(data_->map.nodeTotal, total);
        break;
      case 1:
        EXPECT_EQ(n->childCount, kids + 1);
        made = n->children[n->childCount - 1];
        EXPECT_EQ(data_->map.nodeTotal, total + 1);
        break;
      case 2:
        EXPECT_EQ(n->parent->childCount, parentKids + 1);
        made = n->parent->children[n->parent->childCount - 1];
        break;
      // The new root is the last in the root list. The total rises by two because its pin child is
      // made along with it.
      case 3:
        EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
        made = data_->map.roots[data_->map.nodeRootCount - 1];
        EXPECT_EQ(made->childCount, 1);  // a root with one pin child
        EXPECT_EQ(data_->map.nodeTotal, total + 2);
        break;
    }
    // A child or sibling of a camera or grid takes that type. A new root is a pin tree even when a
    // camera is current, as in the first case.
    bool sameType = c.newParent != 3 && (n->type == kNodeCamera || n->type == kNodeGrid);
    if (made) {
      EXPECT_EQ(made->type, sameType ? n->type : kNodePin);
    }
    EXPECT_EQ(current(), c.selectsNew ? made : n);
    NPnode* reported = made ? made : n;
    char line[80];
    // The id is padded on the right to seven columns. branch_level counts from 0 at a root, but
    // the report counts from 1, so a root prints as level 1 and its child as level 2.
    snprintf(line, sizeof line, "%sid: %-7d level: %d", c.prefix, reported->id,
             reported->branch_level + 1);
    EXPECT_TRUE(out_->has(line)) << line << "\n" << out_->text();
  }
}

TEST_F(SelectCmdTest, NewStopsWhenNodesAreRefused) {
  select(root(1));
  // With no pin root the command needs two ids, one for the root and one for its child, and this
  // limit leaves one. The root that was made stays, which gives five with the four fixed ones, but
  // the selection does not move and nothing is reported.
  gNodeIdMax = gLastNodeID + 1;  // room for the root, not for its child
  cmd(kNPcmdNew);
  EXPECT_EQ(data_->map.nodeRootCount, 5);
  EXPECT_EQ(current(), root(1));
  EXPECT_FALSE(out_->has("New pin"));
}

// The node that becomes current depends on what is deleted: for a link the node it starts at, for
// a2 its sibling a1, and for the last child its parent. The link was also listed as a child of a1,
// so the child count must fall back to 0.
TEST_F(SelectCmdTest, DeleteMovesTheSelectionFirst) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* a2 = pin(a);
  NPnode* link = npNodeNewLink(a1, a2, data_);
  select(link);
  cmd(kNPcmdDelete);
  EXPECT_EQ(current(), a1);
  EXPECT_EQ(a1->childCount, 0);
  select(a2);
  cmd(kNPcmdDelete);
  EXPECT_EQ(current(), a1);
  cmd(kNPcmdDelete);
  EXPECT_EQ(current(), a);
  select(root(1));
  cmd(kNPcmdDelete);  // the fixed roots stay
  EXPECT_EQ(data_->map.roots[1], root(1));
}

// --- pick modes -------------------------------------------------------------------------------

TEST_F(SelectCmdTest, CameraCommandStepsThroughTheMainCameraTree) {
  NPnode* main = root(1);
  select(main);
  data_->io.mouse.tool = kNPtoolCombo;
  // After the last child the round goes through the main camera itself before it starts again at
  // the first child.
  NPnode* expected[] = {main->children[0], main->children[1], main->children[2], main,
                        main->children[0]};
  for (NPnode* e : expected) {
    cmd(kNPcmdCamera);
    EXPECT_EQ(current(), e);
    EXPECT_EQ(data_->map.currentCam, e);
  }
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodeCamera);
  EXPECT_EQ(data_->io.mouse.tool, kNPtoolMove);
}

// A camera reset puts every camera back at the pose start-up gave it.
TEST_F(SelectCmdTest, CameraResetGivesTheChildCameraThePresetOfItsParentsChildIndex) {
  NPnode* main = root(1);
  // the camera command steps from the main camera to its children; shift then resets the
  // camera reached, with the preset the main camera's child_index names
  struct Pose {
    NPfloatXYZ t, r;
  };
  // child_index 0 gives preset0, 1 top, 2 front and 3 side. An index with no pose of its own, such
  // as 7, gives other, which differs from preset0 only in rotate.y, 15 against 30.
  const Pose preset0 = {{-27, -25, 9}, {75, 30, 0}};
  const Pose top = {{-0.5f, 0, 571.75f}, {0, 0, 0}};
  const Pose front = {{0, -90, 7}, {90, 0, 0}};
  const Pose side = {{85, 0, 7}, {90, -90, 0}};
  const Pose other = {{-27, -25, 9}, {75, 15, 0}};
  struct Case {
    int steps;  // camera commands from the main camera
    NPnode* expected;
    Pose pose;
  } cases[] = {
      {0, main, preset0},
      {1, main->children[0], preset0},
      {2, main->children[1], top},
      {3, main->children[2], front},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    select(main);
    for (int i = 0; i < c.steps; i++) cmd(kNPcmdCamera);
    // A fatal check, because the lines below write to this node and read its data as an NPcamera.
    ASSERT_EQ(current(), c.expected);
    NPnode* cam = c.expected;
    // These values match none of the poses, so a reset that leaves a field alone fails the checks.
    // The field of view is moved off its 35 degrees for the same reason.
    cam->translate = {1, 2, 3};
    cam->rotate = {4, 5, 6};
    ((NPcamera*)cam->data)->fov = 90.0f;
    out_->clear();
    shifted(kNPcmdCamera);
    EXPECT_EQ(current(), cam);  // the selection stays
    EXPECT_FLOAT_EQ(cam->translate.x, c.pose.t.x);
    EXPECT_FLOAT_EQ(cam->translate.y, c.pose.t.y);
    EXPECT_FLOAT_EQ(cam->translate.z, c.pose.t.z);
    EXPECT_FLOAT_EQ(cam->rotate.x, c.pose.r.x);
    EXPECT_FLOAT_EQ(cam->rotate.y, c.pose.r.y);
    EXPECT_FLOAT_EQ(cam->rotate.z, c.pose.r.z);
    EXPECT_EQ(((NPcamera*)cam->data)->fov, 35.0f);
    char line[48];
    snprintf(line, sizeof line, "Reset camera id: %d", cam->id);
    EXPECT_TRUE(out_->has(line));
  }

  // the preset follows the parent's child_index, not the camera's own slot
  NPnode* third = main->children[2];
  struct IndexCase {
    int childIndex;
    Pose pose;
  } byIndex[] = {{3, side}, {7, other}, {0, preset0}};
  for (const IndexCase& c : byIndex) {
    SCOPED_TRACE(c.childIndex);
    // This camera stands in slot 2, whose own pose is front, so any other result shows that the
    // index was used. The three values compared are enough to tell the poses apart: side shares z
    // and rotate.x with front, and only rotate.y separates other from preset0.
    select(third);
    main->child_index = c.childIndex;
    shifted(kNPcmdCamera);
    EXPECT_FLOAT_EQ(third->translate.z, c.pose.t.z);
    EXPECT_FLOAT_EQ(third->rotate.y, c.pose.r.y);
    EXPECT_FLOAT_EQ(third->rotate.x, c.pose.r.x);
  }
}

TEST_F(SelectCmdTest, CameraCommandOnAPin) {
  NPnode* p = pinRoot();
  // Selecting the camera makes it the current camera, and selecting a pin afterwards does not
  // change that. The camera command can therefore come back to it.
  select(root(1)->children[1]);
  NPnode* camera = data_->map.currentCam;
  select(p);
  out_->clear();
  cmd(kNPcmdCamera);
  EXPECT_EQ(current(), camera);
  EXPECT_EQ(data_->map.currentPin, p);
  char line[48];
  snprintf(line, sizeof line, "camera id: %d", camera->id);
  std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "mode: Camera");
  EXPECT_EQ(l[1], line);

  // with shift from a pin: the current camera is reset, not selected, and no "Reset " prefix
  camera->translate = {1, 1, 1};
  select(p);
  out_->clear();
  shifted(kNPcmdCamera);
  EXPECT_EQ(current(), p);
  // The camera is in slot 1, yet it gets the pose of index 2, because the reset reads the main
  // camera's child_index and selecting this camera did not change that.
  EXPECT_EQ(camera->translate.y, -90.0f);  // the front camera
  EXPECT_EQ(lines().back(), line);
}

TEST_F(SelectCmdTest, ANonCameraUnderTheMainCameraIsNotResetAsACamera) {
  NPnode* odd = pin(root(1));  // a file can put a pin there
  select(odd);
  odd->translate = {3, 4, 5};
  shifted(kNPcmdCamera);
  EXPECT_EQ(odd->type, kNodePin);
  EXPECT_EQ(odd->translate.x, 3.0f);
  // The preset function is also called directly, since the command may turn the node away before
  // it gets that far.
  npSetCameraPreset(2, odd);
  EXPECT_EQ(odd->type, kNodePin);
}

TEST_F(SelectCmdTest, ArrowCodesTurnTheCameraInCameraPickMode) {
  NPnode* p = pinRoot();
  select(p);
  cmd(kNPcmdCamera);
  NPnode* camera = current();
  // Each start code sets a turn rate of plus or minus 0.05, the normal rate from SetUp, and its
  // stop code sets it back to 0. Next and previous turn about y, child and parent about x. The
  // pointer to member lets one loop read either axis.
  struct Case {
    int code;
    float NPfloatXYZ::*axis;
    float value;
  } cases[] = {
      {kNPcmdNext, &NPfloatXYZ::y, -0.05f}, {kNPcmdNextStop, &NPfloatXYZ::y, 0.0f},
      {kNPcmdPrev, &NPfloatXYZ::y, 0.05f},  {kNPcmdPrevStop, &NPfloatXYZ::y, 0.0f},
      {kNPcmdChild, &NPfloatXYZ::x, 0.05f}, {kNPcmdChildStop, &NPfloatXYZ::x, 0.0f},
      {kNPcmdParent, &NPfloatXYZ::x, -0.05f}, {kNPcmdParentStop, &NPfloatXYZ::x, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    cmd(c.code);
    EXPECT_FLOAT_EQ(camera->rotate_rate.*c.axis, c.value);
    EXPECT_EQ(current(), camera);
  }
}

TEST_F(SelectCmdTest, PinCommand) {
  cmd(kNPcmdPin);  // no pin root: the current camera
  EXPECT_EQ(current(), root(1));
  std::vector<NPnode*> r = pinRoots(3);
  NPnode* child = pin(r[1]);
  select(child);
  // Selecting the main grid leaves the last pin remembered, so the pin command returns to the
  // child instead of stepping from it.
  select(root(2));
  data_->io.mouse.pick_mode = kNPmodeGrid;
  out_->clear();
  cmd(kNPcmdPin);  // back to the last pin
  EXPECT_EQ(current(), child);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodePin);
  EXPECT_EQ(lines().front(), "mode: Pin");
  select(r[2]);
  cmd(kNPcmdPin);  // roots wrap past the last
  EXPECT_EQ(current(), r[0]);
  shifted(kNPcmdPin);
  EXPECT_EQ(current(), r[2]);
}

TEST_F(SelectCmdTest, GridCommand) {
  NPnode* g = npNodeNew(kNodeGrid, root(2), data_);
  NPnode* p = pinRoot();
  select(p);
  out_->clear();
  cmd(kNPcmdGrid);  // no current grid yet: the main grid
  EXPECT_EQ(current(), root(2));
  EXPECT_EQ(lines().front(), "mode: Grid");
  cmd(kNPcmdGrid);
  EXPECT_EQ(current(), g);
  cmd(kNPcmdGrid);
  EXPECT_EQ(current(), root(2));
  // With g remembered as the current grid, the command returns to it from the pin instead of going
  // to the main grid as it did the first time.
  select(g);
  select(p);
  cmd(kNPcmdGrid);
  EXPECT_EQ(current(), g);
  EXPECT_EQ(data_->io.mouse.tool, kNPtoolCombo);
}

// --- select flags, all and none ---------------------------------------------------------------

TEST_F(SelectCmdTest, SelectFlags) {
  NPnode* p = pinRoot();
  select(p);
  // The toggle runs twice to show both directions, and it leaves the flag at 1 so that the last
  // code has something to clear.
  int codes[] = {kNPcmdSelect, kNPcmdSelectToggle, kNPcmdSelectToggle, kNPcmdDeselect};
  int expected[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; i++) {
    cmd(codes[i]);
    EXPECT_EQ(p->selected, expected[i]);
  }
  EXPECT_EQ(out_->text(), "");
}

TEST_F(SelectCmdTest, SelectAllTwiceUnderCombo) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  // The first select all touches pins only, so this flag is set by hand. The second one must clear
  // it, which shows that clearing covers other node types too.
  root(1)->selected = 1;
  cmd(kNPcmdSelectAll);
  EXPECT_EQ(a->selected, 1);
  EXPECT_EQ(a1->selected, 1);
  EXPECT_EQ(root(2)->selected, 0);  // pins only
  EXPECT_TRUE(out_->has("Select ALL"));
  cmd(kNPcmdSelectAll);
  EXPECT_EQ(a->selected, 0);
  EXPECT_EQ(a1->selected, 0);
  EXPECT_EQ(root(1)->selected, 0);  // every node
}

TEST_F(SelectCmdTest, SelectAllUnderHideStepsTheHideLevel) {
  NPnode* a = pinRoot();
  NPnode* a1 = pin(a);
  NPnode* a2 = pin(a1);
  data_->io.mouse.tool = kNPtoolHide;
  // A node is hidden when its branch level is at or above the hide level. At level 1 the root a
  // shows while a1 and a2 are hidden; at 0 all three are hidden. Level -1 hides nothing, and the
  // next command goes back to 4.
  int levels[] = {4, 3, 2, 1, 0, -1, 4};
  for (int level : levels) {
    out_->clear();
    cmd(kNPcmdSelectAll);
    EXPECT_EQ(data_->io.hideLevel, level);
    char line[32];
    snprintf(line, sizeof line, "Hide level > %d", level);
    EXPECT_TRUE(out_->has(line));
    EXPECT_EQ(a->hide, level == 0);
    EXPECT_EQ(a1->hide, level >= 0 && level <= 1);
    EXPECT_EQ(a2->hide, level >= 0 && level <= 2);
  }
  data_->io.mouse.tool = kNPtoolTag;
  a1->tag_mode = 2;
  cmd(kNPcmdSelectAll);
  EXPECT_EQ(a1->tag_mode, 0);
  EXPECT_TRUE(out_->has("Toggle ALL Text Tags"));
}

TEST_F(SelectCmdTest, SelectNoneDeselectsAndKeepsTheCurrentNode) {
  std::vector<NPnode*> r = pinRoots(3);
  NPnode* child = pin(r[0]);
  for (NPnode* n : r) n->selected = 1;
  child->selected = 1;
  select(r[1]);
  // The command clears the flags of the nodes but leaves allSelected as it was.
  data_->map.allSelected = 1;
  cmd(kNPcmdSelectNone);
  for (NPnode* n : r) EXPECT_EQ(n->selected, 0);
  EXPECT_EQ(child->selected, 0);
  EXPECT_EQ(current(), r[1]);
  EXPECT_EQ(data_->map.allSelected, 1);
  EXPECT_EQ(out_->text(), "");
}

// --- axes and tools ---------------------------------------------------------------------------

TEST_F(SelectCmdTest, AxisLocksCycle) {
  // The five single steps form a ring from XYZ through XY, X, Y and Z back to XYZ. A combination
  // outside the ring, such as X with Z or no axis at all, goes to XYZ.
  struct Case {
    unsigned char from[3];
    unsigned char to[3];
    const char* text;
  } cases[] = {
      {{1, 1, 1}, {1, 1, 0}, "axes: XY"}, {{1, 1, 0}, {1, 0, 0}, "axes: X"},
      {{1, 0, 0}, {0, 1, 0}, "axes: Y"},  {{0, 1, 0}, {0, 0, 1}, "axes: Z"},
      {{0, 0, 1}, {1, 1, 1}, "axes: XYZ"}, {{1, 0, 1}, {1, 1, 1}, "axes: XYZ"},
      {{0, 0, 0}, {1, 1, 1}, "axes: XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int i = 0; i < 3; i++) data_->io.axisLock[i] = c.from[i];
    out_->clear();
    cmd(kNPcmdAxes);
    for (int i = 0; i < 3; i++) EXPECT_EQ(data_->io.axisLock[i], c.to[i]);
    EXPECT_EQ(lines().back(), c.text);
  }
}

TEST_F(SelectCmdTest, ToolStepping) {
  // Tools run from 1 to 18 and wrap at both ends, and shift makes the next command step backwards.
  // A value outside the range is brought back in: 0 goes on to 1, and 30 goes back to 18, not 29.
  struct Case {
    int code;
    bool shift;
    int from, to;
  } cases[] = {
      {kNPcmdToolNext, false, 4, 5},  {kNPcmdToolNext, false, 18, 1}, {kNPcmdToolNext, true, 1, 18},
      {kNPcmdToolNext, true, 5, 4},   {kNPcmdToolPrev, false, 1, 18}, {kNPcmdToolPrev, false, 7, 6},
      {kNPcmdToolNext, false, 0, 1},  {kNPcmdToolPrev, false, 30, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    data_->io.mouse.tool = c.from;
    if (c.shift)
      shifted(c.code);
    else
      cmd(c.code);
    EXPECT_EQ(data_->io.mouse.tool, c.to);
  }
}

// A HUD item has a current pointer of its own, so selecting one leaves the current node alone. The
// world root is no selectable type and gives only the message.
TEST_F(SelectCmdTest, SelectNodeOfAHudItemOrTheWorldRoot) {
  NPnode* hudItem = npNodeNew(kNodeHUD, root(3), data_);
  NPnode* before = current();
  select(hudItem);
  EXPECT_EQ(current(), before);
  EXPECT_EQ(data_->map.currentHUD, hudItem);
  select(root(0));
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(out_->has("Err 6842 - node type unknown"));
}

}  // namespace

namespace {

// Selecting null normally falls back to the current camera. With that missing too, the selection
// must stay on the pin.
TEST_F(SelectCmdTest, SelectingNothingWithoutACurrentCamera) {
  NPnode* p = pinRoot();
  select(p);
  data_->map.currentCam = nullptr;
  out_->clear();
  select(nullptr);
  EXPECT_EQ(current(), p);
  EXPECT_EQ(out_->text(), "Err 6841 - currentCam is NULL\n");
  out_->clear();
  cmd(kNPcmdCamera);  // falls back to the main camera
  EXPECT_TRUE(out_->has("err 7289 - currentCam is NULL"));
  EXPECT_EQ(current(), root(1));
}

}  // namespace
