// HUD item actions and the tool, pick mode and axis texts.
#include <dirent.h>

#include <thread>

#include "input_fixture.h"

namespace {

using Hud = InputTest;

// Returns a copy of the item's text, so a title taken here doesn't change when a later click
// rewrites the tag.
std::string title(NPnode* item) { return item->textTag->title; }

// npHUDItemAction takes no button argument: the direction of a step comes from buttonR in the
// record. The helper sets it for the one call and puts it back to 0, so a left click that follows
// in the same test can't step backwards.
void clickItem(NPnode* item, bool right, NPdata* data) {
  data->io.mouse.buttonR = right ? 1 : 0;
  npHUDItemAction(item, data);
  data->io.mouse.buttonR = 0;
}

TEST_F(Hud, ToolItemStepsAndWraps) {
  NPnode* item = hudItem(kNPhudTool);
  // 18 is the top of the tool range, so a single left click is enough to reach the wrap to 1.
  mouse()->tool = kNPtoolSetLow;
  clickItem(item, false, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolSelect) << "18 wraps to 1";
  // Tool names are padded with blanks to nine characters: "Select" has six letters and needs three
  // blanks. A comparison without them fails.
  EXPECT_EQ(title(item), "tool: Select   ");
  clickItem(item, true, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolSetLow) << "1 wraps back to 18";
  EXPECT_EQ(title(item), "tool: Set Low  ");
  // The second right click steps from 18 to 17, a plain step back away from both ends of the
  // range.
  clickItem(item, true, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolSetHigh);
  mouse()->tool = kNPtoolNone;  // 0 is never stepped to; from it the right click goes to 18
  clickItem(item, true, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolSetLow);

  // The tool stands at 18 here, so a step that slipped through would show as 1 or 17. The output
  // is cleared first, so the empty text below shows that the refused click posts nothing.
  mouse()->pick_mode = kNPmodeCamera;
  clear();
  clickItem(item, false, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolSetLow) << "nothing in Camera pick mode";
  EXPECT_EQ(text(), "");
}

TEST_F(Hud, ModeItemCyclesCameraGridPin) {
  NPnode* item = hudItem(kNPhudMode);
  NPnode* pin = pinRoot();
  // The start mode is Pin. Selecting a pin now gives the last click of the cycle something to
  // return to: back in Pin mode this node has to be current again.
  npSelectNode(pin, data_);
  clickItem(item, false, data_);
  EXPECT_EQ(mouse()->pick_mode, kNPmodeCamera);
  EXPECT_EQ(current(), camera());
  // Entering Camera mode also changes the tool, from the start value Combo to Move. That is why
  // the tool text is posted as well and the separate tool item gets a new title.
  EXPECT_EQ(mouse()->tool, kNPtoolMove);
  EXPECT_EQ(title(item), "mode: Camera   ");
  EXPECT_TRUE(printed("Camera mode allows navigating without effecting objects\n"
                      "'N' key will create New sub-object Cameras\nmode: Camera   \n"))
      << text();
  EXPECT_TRUE(printed("tool: Move     \n"));
  EXPECT_EQ(title(hudItem(kNPhudTool)), "tool: Move     ");

  clickItem(item, false, data_);
  EXPECT_EQ(mouse()->pick_mode, kNPmodeGrid);
  EXPECT_EQ(current(), data_->map.roots[2]) << "the main grid while none was chosen";
  EXPECT_EQ(title(item), "mode: Grid     ");
  // The right button goes on from Grid to Pin and not back to Camera, unlike on the tool item,
  // where it reverses the step.
  clickItem(item, true, data_);
  EXPECT_EQ(mouse()->pick_mode, kNPmodePin);
  EXPECT_EQ(current(), pin);
  EXPECT_EQ(title(item), "mode: Pin      ");
  EXPECT_TRUE(printed("all 'tool' types effect Pin objects\nmode: Pin      \n"));
}

TEST_F(Hud, AxisItemsToggleTheirLock) {
  NPnode* x = hudItem(kNPhudCoordX);
  NPnode* y = hudItem(kNPhudCoordY);
  NPnode* z = hudItem(kNPhudCoordZ);
  // Points into the record itself, so each sum below reads the state left by the latest click.
  unsigned char* lock = data_->io.axisLock;
  // The posted text names the axes whose byte is 1. The texts expected below hold only from a
  // start of 1, 1, 1: clearing Y then leaves "XZ".
  ASSERT_EQ(lock[0] + lock[1] + lock[2], 3);
  clickItem(y, false, data_);
  EXPECT_TRUE(printed("axes: XZ\n"));
  clickItem(y, true, data_);
  EXPECT_EQ(lock[1], 1) << "twice restores";
  EXPECT_TRUE(printed("axes: XYZ\n"));
  // Y is back at 1 by now, so one click on each item takes the sum from 3 to 0, and the text has
  // to say None instead of ending after "axes: ".
  clickItem(x, false, data_);
  clickItem(y, false, data_);
  clickItem(z, false, data_);
  EXPECT_EQ(lock[0] + lock[1] + lock[2], 0);
  EXPECT_TRUE(printed("axes: None\n"));
}

TEST_F(Hud, HeadingAndTiltItemsToggleTheirDisplay) {
  NPnode* heading = hudItem(kNPhudHeading);
  NPnode* tilt = hudItem(kNPhudTilt);
  clickItem(heading, false, data_);
  // The item keeps its display state in child_index, which flips between 0 and 1 with either
  // button.
  EXPECT_EQ(heading->child_index, 1);
  clickItem(heading, false, data_);
  EXPECT_EQ(heading->child_index, 0);
  clickItem(tilt, false, data_);
  EXPECT_EQ(tilt->child_index, 1);
  clickItem(tilt, true, data_);
  EXPECT_EQ(tilt->child_index, 0);
  // One line per click, in click order, each naming the display just switched to: for the heading
  // item index 1 is Heading and 0 is Compass, for the tilt item 1 is Ratio and 0 is Tilt.
  std::vector<std::string> expected = {"Display Heading", "Display Compass", "Display Ratio",
                                       "Display Tilt"};
  EXPECT_EQ(lines(), expected);
}

TEST_F(Hud, ToolButtonsSwitchToPinModeAndTheirTool) {
  NPnode* pin = pinRoot();
  npSelectNode(pin, data_);
  for (int hudType = kNPhudSelect; hudType <= kNPhudHide; hudType++) {
    SCOPED_TRACE(hudType);
    // Each round starts with the camera current and a mode other than Pin. Without this reset, the
    // second round would find the mode and node left by the first, and the checks would prove
    // nothing.
    npSelectNode(camera(), data_);
    // The parity of the item number picks the start mode, so the buttons are tried in turn from
    // Grid and from Camera.
    mouse()->pick_mode = hudType % 2 ? kNPmodeGrid : kNPmodeCamera;
    clickItem(hudItem(hudType), false, data_);
    EXPECT_EQ(mouse()->pick_mode, kNPmodePin);
    EXPECT_EQ(current(), pin);
    // Apart from Select, a button's tool number is its item number less 12; an item numbered 17
    // would give tool 5, Move.
    int tool = hudType == kNPhudSelect ? kNPtoolSelect : hudType - 12;
    EXPECT_EQ(mouse()->tool, tool);
    EXPECT_EQ(title(hudItem(kNPhudTool)), std::string("tool: ") + npToolName(tool));
  }
}

TEST_F(Hud, TheTagButtonOpensTheEditorAndAnotherToolClosesIt) {
  NPnode* pin = pinRoot();
  npSelectNode(pin, data_);
  clickItem(hudItem(kNPhudTag), false, data_);
  EXPECT_EQ(mouse()->tool, kNPtoolTag);
  EXPECT_EQ(console()->mode, kNPconsoleModeTagEdit);
  EXPECT_EQ(console()->active, 1);
  // The edited pin has to be in previousNode as well while the editor is open.
  EXPECT_EQ(data_->map.previousNode, pin);
  clickItem(hudItem(kNPhudHide), false, data_);
  EXPECT_EQ(console()->mode, kNPconsoleModeOff);
  EXPECT_EQ(console()->active, 0);

  clickItem(hudItem(kNPhudTag), false, data_);
  // Asserted, because the check after the command would also pass if the editor had never opened
  // again.
  ASSERT_EQ(console()->mode, kNPconsoleModeTagEdit);
  npCtrlCommand(kNPcmdToolNext, data_);  // by key or wheel too
  EXPECT_EQ(console()->mode, kNPconsoleModeOff);
}

// The ids of the rows of the node table files written into the folder.
std::vector<int> savedNodeIds(const std::string& folder) {
  std::vector<int> ids;
  DIR* dir = opendir(folder.c_str());
  // A folder that can't be opened gives an empty list, which the caller's comparison then reports
  // as a mismatch.
  if (!dir) return ids;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Keeps names ending in the eight characters "node.csv". The length is tested first: size() is
    // unsigned, so for a shorter name size() - 8 would wrap to a huge position and compare would
    // throw.
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "node.csv") != 0) continue;
    FILE* f = fopen((folder + "/" + name).c_str(), "r");
    if (!f) continue;
    char line[8192];
    // Reset for each file, since each one starts with a heading line that must not be read as an
    // id.
    bool header = true;
    while (fgets(line, sizeof line, f)) {
      if (header) {
        header = false;
        continue;
      }
      // atoi stops at the first character that is no digit, so from a row it takes just the
      // leading number, the id column.
      ids.push_back(atoi(line));
    }
    fclose(f);
  }
  closedir(dir);
  return ids;
}

TEST_F(Hud, TheSaveItemWritesOnlyTheSelectedNodes) {
  NPnode* kept = pinRoot();
  NPnode* keptChild = pin(kept);
  NPnode* left = pinRoot();
  NPnode* leftChild = pin(left);
  // Parent and child are both selected here; in the other family only the child is, which tells a
  // save by selected branch from a save of any selected node.
  kept->selected = keptChild->selected = 1;
  leftChild->selected = 1;  // under an unselected root: not written
  data_->io.key.alt = 0;
  clickItem(hudItem(kNPhudSave), false, data_);
  EXPECT_TRUE(printed("Save Selected Items\n"));
  EXPECT_EQ(data_->io.key.alt, 0) << "alt is given back";
  EXPECT_EQ(data_->io.file.saveSelect, 0) << "the save has ended";
  std::vector<int> ids = savedNodeIds(folder_);
  // The lists are compared in order: the root's row comes before its child's, and an extra row
  // from the other family fails the test as surely as a missing one.
  EXPECT_EQ(ids, (std::vector<int>{kept->id, keptChild->id})) << text();
  (void)left;
}

// Together with the test above, which starts from 0, this shows that the save puts back the value
// it found and not a fixed one.
TEST_F(Hud, TheSaveItemKeepsAHeldAlt) {
  data_->io.key.alt = 1;
  clickItem(hudItem(kNPhudSave), false, data_);
  EXPECT_EQ(data_->io.key.alt, 1);
}

TEST_F(Hud, OtherItemsDoNothing) {
  // A copy by value, so the comparisons below are with the state before the clicks.
  NPmouse before = *mouse();
  unsigned char locks[3] = {data_->io.axisLock[0], data_->io.axisLock[1], data_->io.axisLock[2]};
  for (int hudType : {0, 1, 2, 3, 4}) clickItem(hudItem(hudType), false, data_);
  // The unknown type is put on a copy, which leaves the real HUD item as it was.
  NPnode stray = *hudItem(0);
  stray.hudType = 99;
  npHUDItemAction(&stray, data_);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(mouse()->tool, before.tool);
  EXPECT_EQ(mouse()->pick_mode, before.pick_mode);
  EXPECT_EQ(data_->io.axisLock[0], locks[0]);
  EXPECT_EQ(data_->io.axisLock[2], locks[2]);
}

// --- the texts --------------------------------------------------------------------------------

TEST_F(Hud, PostToolWritesTheToolItemAndPostsTheHelp) {
  mouse()->tool = kNPtoolCombo;
  // With a null item the text goes to the HUD's own tool item; the second part passes an item, and
  // that one gets the title instead.
  npPostTool(nullptr, data_);
  EXPECT_EQ(title(hudItem(kNPhudTool)), "tool: Combo    ");
  std::vector<std::string> expected = {
      "L-drag background for Camera Examiner XY, L+R-drag for XZ, R-drag for Fly",
      "L-click Pin select, R-click multiple, L/R/L+R-drag to move, rotate, scale, ratio",
      "tool: Combo    "};
  EXPECT_EQ(lines(), expected);

  clear();
  mouse()->tool = kNPtoolHide;
  NPnode* other = hudItem(kNPhudHide);
  npPostTool(other, data_);
  EXPECT_EQ(title(other), "tool: Hide     ");
  // This help text opens with a blank line, which counts as a line of its own.
  expected = {"", "'~' key to Show ALL, '4' Hide ALL at branch level > 1",
              "L-click Show branches, R-click Hide branches", "tool: Hide     "};
  EXPECT_EQ(lines(), expected);

  clear();
  // 44 lies outside the names 0 to 18: the text falls back to "Other" and no help line comes
  // before it.
  mouse()->tool = 44;
  npPostTool(nullptr, data_);
  EXPECT_EQ(lines(), std::vector<std::string>{"tool: Other    "});
}

TEST_F(Hud, EveryToolHasItsName) {
  const char* names[] = {"None     ", "Select   ", "Create   ", "Link     ", "Combo    ",
                         "Move     ", "Rotate   ", "Size     ", "Topo     ", "Geometry ",
                         "Color    ", "Texture  ", "Hide     ", "Text Tag ", "Alpha    ",
                         "Channel  ", "Freeze   ", "Set High ", "Set Low  "};
  // The loop index is both the tool number and the place in the list, so a name at the wrong
  // number fails too.
  for (int tool = 0; tool <= 18; tool++) {
    EXPECT_STREQ(npToolName(tool), names[tool]);
    mouse()->tool = tool;
    clear();
    npPostTool(nullptr, data_);
    // The name is the last line posted, after the help, so back() finds it however long the help
    // is.
    EXPECT_EQ(lines().back(), std::string("tool: ") + names[tool]);
    // every tool but None posts its help first
    EXPECT_EQ(lines().size() > 1, tool != kNPtoolNone) << tool;
  }
  EXPECT_STREQ(npToolName(19), "Other    ");
  EXPECT_STREQ(npPickModeName(0), "None     ");
  EXPECT_STREQ(npPickModeName(4), "Other    ");
}

TEST_F(Hud, PostModeOfAnUnknownModePostsOnlyTheName) {
  mouse()->pick_mode = 9;
  NPnode* item = hudItem(kNPhudMode);
  npPostMode(item, data_);
  EXPECT_EQ(lines(), std::vector<std::string>{"mode: Other    "});
  EXPECT_EQ(title(item), "mode: Other    ");
}

TEST_F(Hud, AToolTextFromALoadThreadIsShownByTheNextFrame) {
  NPnode* item = hudItem(kNPhudTool);
  // A marker that no tool has as its name, so an early write from the other thread would be seen.
  snprintf(item->textTag->title, sizeof item->textTag->title, "%s", "old");
  mouse()->tool = kNPtoolLink;
  std::thread load([this] { npPostTool(nullptr, data_); });
  // Joined before the title is read: the call has then surely finished, and an unchanged title
  // means the text was held back and not just late.
  load.join();
  EXPECT_EQ(title(item), "old") << "the HUD belongs to the main thread";
  EXPECT_FALSE(printed("tool: Link"));
  npInputDrain(data_);
  EXPECT_EQ(title(item), "tool: Link     ");
  EXPECT_TRUE(printed("tool: Link     \n"));
  // A second drain must find nothing, which shows that the first one took the waiting text out of
  // its store.
  clear();
  npInputDrain(data_);
  EXPECT_EQ(text(), "") << "once";
}

}  // namespace
