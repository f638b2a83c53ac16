// The console's command language, run through the console as a user types it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console_util.h"
#include "ctrl/command.h"
#include "net/github.h"
#include "platform/os.h"

// Console lines are typed in with run(), or key by key, and the tests then check the node map, the
// current node and the text that was posted. Commands act on whatever node is current, so a test
// that depends on it sets it first with a "new" line, a pick or npSelectNode. The fixed roots fill
// slots 0 to 3, so the first pin tree lands in roots[4] and root counts start from 4.
class CommandTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // Has to run first: it sets console_, which open() leads to, and adds the HUD root if only
    // three roots exist, without which the slot numbers used below would shift by one.
    ConsoleTest::SetUp();
    data_->io.mouse.pick_mode = kNPmodePin;
    data_->io.mouse.tool = kNPtoolCombo;
    open();
  }
  int roots() const { return data_->map.nodeRootCount; }
  NPnode* current() const { return data_->map.currentNode; }
  // Gives null for an id that has no node, so loops over a range of ids must test the result.
  NPnode* node(int id) const { return data_->map.nodeID[id]; }
  NPnode* camera() const { return data_->map.roots[1]; }
  NPnode* grid() const { return data_->map.roots[2]; }
};

TEST_F(CommandTest, NewTypedStraightThroughMakesAPinTree) {
  run("new");
  EXPECT_EQ(roots(), 5);
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current(), data_->map.roots[4]);
  EXPECT_EQ(current()->type, kNodePin);
  EXPECT_EQ(current()->childCount, 1);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodePin);

  // The current node is now the root made above, which already has a child, and "new pin" still
  // adds a root beside it instead of a child.
  run("new pin");  // from a pin root with children: another pin tree
  EXPECT_EQ(roots(), 6);
  EXPECT_EQ(current(), data_->map.roots[5]);
}

// The same three letters that make a tree when typed straight through are refused once the cursor
// stands before the "w".
TEST_F(CommandTest, NewWithTheCursorMovedBackIsAnUnknownParameter) {
  type("new");
  special(123);
  // Counted after typing but before Enter, so that only lines posted by Enter are left once the
  // earlier ones are erased. run() can't be used because the cursor has to move between the two.
  size_t before = out_->lines().size();
  enter();
  std::vector<std::string> posted = out_->lines();
  posted.erase(posted.begin(), posted.begin() + (long)before);
  EXPECT_TRUE(npHas(posted, "Unknown Parameter: new"));
  EXPECT_EQ(roots(), 4);
  EXPECT_TRUE(npHas(run("new thing"), "Unknown Parameter: new thing"));
  EXPECT_EQ(roots(), 4);
}

TEST_F(CommandTest, NewGridFromTheMainGridOnlyCreates) {
  run("new");  // with no pin tree yet, new of any kind makes one
  // Making the main grid current while the pick mode stays on pins is what separates this case
  // from the next test, where the current node is a pin and the mode changes.
  npSelectNode(grid(), data_);
  run("new grid");
  EXPECT_EQ(grid()->childCount, 1);
  EXPECT_EQ(current(), grid()->children[0]);
  EXPECT_EQ(current()->type, kNodeGrid);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodePin);  // no grid command ran first
}

TEST_F(CommandTest, NewGridFromAPinSwitchesToGridsFirst) {
  run("new");
  run("new grid");
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodeGrid);
  EXPECT_EQ(grid()->childCount, 1);
  EXPECT_EQ(current()->type, kNodeGrid);
}

// The match covers "new came" and ignores what follows. "new camXYZ" differs at the eighth
// character, X against e, while "new cameo" agrees in all eight and makes a camera.
TEST_F(CommandTest, NewCameraComparesEightCharacters) {
  run("new");
  npSelectNode(camera(), data_);
  // Taken as a base because the count of existing children isn't assumed; only the difference
  // matters.
  int children = camera()->childCount;
  run("new camXYZ");  // "new came" is not matched
  EXPECT_EQ(camera()->childCount, children);
  run("new cameo");
  EXPECT_EQ(camera()->childCount, children + 1);
  EXPECT_EQ(current()->type, kNodeCamera);
}

TEST_F(CommandTest, DeleteAllInEveryFormLeavesTheFixedRoots) {
  for (const char* line : {"del all", "del *", "delete all", "delete *", "del   all"}) {
    SCOPED_TRACE(line);
    run("new");
    run("new");
    run("new");
    // Three new trees on top of the four fixed roots. This also holds on later passes, because
    // each delete form brings the count back to 4.
    EXPECT_EQ(roots(), 7);
    run(line);
    EXPECT_EQ(roots(), 4);
    EXPECT_EQ(current(), camera());
    for (int i = 0; i < 4; i++) EXPECT_NE(data_->map.roots[i], nullptr);
  }
}

TEST_F(CommandTest, DeleteAllWithOnlyTheFixedRootsDeletesNothing) {
  int total = data_->map.nodeTotal;
  run("del all");
  EXPECT_EQ(roots(), 4);
  EXPECT_EQ(data_->map.nodeTotal, total);
  // The HUD pointer must still refer to the fixed root after a delete that had nothing to remove.
  EXPECT_EQ(data_->map.currentHUD, data_->map.roots[3]);
}

// After "delete all" two trees are added, giving 6 roots. Each bare delete then takes one, so the
// first must leave another removable root current for the second to work on.
TEST_F(CommandTest, DeleteAloneDeletesTheCurrentNode) {
  run("new");
  run("new");
  run("delete all");
  run("new");
  run("new");
  EXPECT_EQ(roots(), 6);
  run("del");
  EXPECT_EQ(roots(), 5);
  run("delete");
  EXPECT_EQ(roots(), 4);
}

TEST_F(CommandTest, DeleteLoopStopsWhenNoRootGoes) {
  // a root that cannot be made current leaves the current node in place; the camera is a fixed
  // root and refuses to go, so the loop must end by itself
  run("new");
  // A null parent makes this node a root, placed last in the root list.
  NPnode* odd = npNodeNew(kNodeVideo, nullptr, data_);
  ASSERT_NE(odd, nullptr);
  // With the camera current, a failed attempt to select the odd root leaves the camera as the node
  // to delete, which is the case that could loop forever.
  npSelectNode(camera(), data_);
  run("del all");
  EXPECT_EQ(data_->map.roots[roots() - 1], odd);
  EXPECT_EQ(current(), camera());
}

// "pick " takes five characters, so the number starts at the sixth. Reading stops at the first
// non-digit, so a trailing x is harmless, but an x in front leaves no number and the line is
// reported.
TEST_F(CommandTest, PickReadsTheIdFromTheSixthCharacter) {
  run("new");
  NPnode* child = data_->map.roots[4]->children[0];
  std::string id = std::to_string(child->id);
  run("pick " + id + "x");
  EXPECT_EQ(current(), child);
  EXPECT_EQ(child->selected, 0);  // picked, not selected

  EXPECT_TRUE(npHas(run("pick x" + id), "Unknown: pick x" + id));
  run("pick 99999999");
  EXPECT_EQ(current(), camera());
  // Moves the current node away from the camera again, so that the next check can't pass on the
  // result of the previous pick.
  run("pick " + id);
  run("pick 3999999");  // inside the table, no node
  EXPECT_EQ(current(), camera());
}

// Both ends of the range count: 3:5 marks 3, 4 and 5 but neither 2 nor 6.
TEST_F(CommandTest, SelectRangeMarksTheIdsAndMakesTheLastCurrent) {
  run("sel 3:5");
  for (int id = 3; id <= 5; id++) EXPECT_EQ(node(id)->selected, 1) << id;
  EXPECT_EQ(node(2)->selected, 0);
  EXPECT_EQ(node(6)->selected, 0);
  EXPECT_EQ(current(), node(5));
}

TEST_F(CommandTest, SelectRangeWithHyphenAndSingleId) {
  run("select 3-4");
  EXPECT_EQ(node(3)->selected, 1);
  EXPECT_EQ(node(4)->selected, 1);
  EXPECT_EQ(node(5)->selected, 0);
  run("sel 6");
  EXPECT_EQ(current(), grid());
  EXPECT_EQ(grid()->selected, 1);
}

// Counting last - first + 1 gives -1 for 5:3. No id in between is marked, the camera becomes
// current, and it is marked as the current node.
TEST_F(CommandTest, SelectBackwardRangeMarksOnlyTheCamera) {
  run("sel 5:3");
  for (int id = 3; id <= 5; id++) EXPECT_EQ(node(id)->selected, 0) << id;
  EXPECT_EQ(current(), data_->map.currentCam);
  EXPECT_EQ(current()->selected, 1);
}

// Here 4 - 5 + 1 is exactly 0, and that is the count reported as an unknown range, unlike the
// negative one above.
TEST_F(CommandTest, SelectEmptyRangeIsReported) {
  std::vector<std::string> posted = run("sel 5:4");
  EXPECT_TRUE(npHas(posted, "Unknown Range: sel 5:4"));
  EXPECT_EQ(node(5)->selected, 0);
}

TEST_F(CommandTest, SelectIdWithoutANodeMakesTheCameraCurrent) {
  run("new");
  run("sel 3999999");
  EXPECT_EQ(current(), data_->map.currentCam);
}

TEST_F(CommandTest, HugeRangeIsClampedToTheIdTable) {
  run("new");
  run("sel 1:2000000000");
  // Ids may have gaps, so only those with a node are checked.
  for (int id = 1; id <= gLastNodeID; id++)
    if (node(id)) {
      EXPECT_EQ(node(id)->selected, 1) << id;
    }
  EXPECT_EQ(current(), data_->map.currentCam);
  // In 32 bits 4000000000 becomes 4000000000 - 4294967296 = -294967296. Nothing is asserted
  // afterwards; the line only has to finish.
  run("sel 0:4000000000");  // wraps to a negative last id: a backward range
}

TEST_F(CommandTest, BranchSelectMarksEveryRootWhateverItsId) {
  run("new");
  // Node ids continue from this counter, so the next node gets 600001.
  gLastNodeID = 600000;  // a root with an id past half a million
  NPnode* far = npNodeNew(kNodePin, nullptr, data_);
  ASSERT_EQ(far->id, 600001);
  NPnode* farChild = npNodeNew(kNodePin, far, data_);
  // Drops earlier output so that the two matches looked for below both come from this command.
  out_->clear();
  run("sel branch=0");
  // Branch level 0 means the roots themselves; their children are level 1 and stay unmarked.
  for (int i = 0; i < roots(); i++) EXPECT_EQ(data_->map.roots[i]->selected, 1) << i;
  EXPECT_EQ(farChild->selected, 0);
  EXPECT_EQ(data_->map.roots[4]->children[0]->selected, 0);
  EXPECT_EQ(current(), data_->map.currentCam);
  std::string out = out_->text();
  size_t first = out.find("\n branch select test: 0 0\n");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 finds a second copy, so the message must appear at least twice.
  EXPECT_NE(out.find("\n branch select test: 0 0\n", first + 1), std::string::npos);
}

TEST_F(CommandTest, BranchSelectRanges) {
  run("new");
  NPnode* root = data_->map.roots[4];
  NPnode* child = root->children[0];
  // Gives the tree a third level: root 0, child 1, grandchild 2. The range 1:2 then has to mark
  // two levels and skip the root.
  NPnode* grandchild = npNodeNew(kNodePin, child, data_);
  run("sel branch=1:2");
  EXPECT_EQ(root->selected, 0);
  EXPECT_EQ(child->selected, 1);
  EXPECT_EQ(grandchild->selected, 1);

  out_->clear();
  run("sel branch=2:1");  // count 0
  EXPECT_NE(out_->text().find("Unknown Range: sel branch=2:1"), std::string::npos);
  run("sel branch =2");   // no digit after the equals sign's place: one further
  EXPECT_NE(out_->text().find("branch select test: 2 2"), std::string::npos);
  run("sel branch");  // nothing after the word: the text is never read past its end
}

TEST_F(CommandTest, SelectAllNoneFirstLastParentChild) {
  run("new");
  run("new");
  NPnode* first = data_->map.roots[4];
  NPnode* last = data_->map.roots[5];
  EXPECT_TRUE(npHas(run("sel all"), "Select ALL"));
  EXPECT_EQ(first->children[0]->selected, 1);
  run("sel none");
  EXPECT_EQ(first->children[0]->selected, 0);
  // "first" and "last" work among the pin trees here, passing over the fixed roots: they give
  // roots[4] and roots[5].
  run("sel first");
  EXPECT_EQ(current(), first);
  run("select last");
  EXPECT_EQ(current(), last);
  run("sel child");
  EXPECT_EQ(current(), last->children[0]);
  run("sel parent");
  EXPECT_EQ(current(), last);
  EXPECT_EQ(last->selected, 1);  // every sel line marks the current node
}

TEST_F(CommandTest, SelectOperatorsAndUnknownWords) {
  struct { const char* line; const char* posted; } cases[] = {
      {"sel not 3", "parsing under construction: err 'not'"},
      {"sel !3", "parsing under construction: err 'not'"},
      {"sel or", "parsing under construction: 'or'"},
      {"sel ||", "parsing under construction: 'or'"},
      {"sel and", "parsing under construction: 'and'"},
      {"sel &", "parsing under construction: 'and'"},
      {"sel next", "Unknown: sel next"},
      {"select something long here", "Unknown: select something lon"},
  };
  // npHas compares whole lines, so the last case also fixes where the echo is cut: "select
  // something lon" is 20 characters.
  for (const auto& c : cases) EXPECT_TRUE(npHas(run(c.line), c.posted)) << c.line;
  EXPECT_EQ(camera()->selected, 1);
}

TEST_F(CommandTest, UnknownCommandsAndHelp) {
  // Command words are case-sensitive; "help" in lower case works below.
  EXPECT_TRUE(npHas(run("Help"), "Unknown Command: Help"));
  EXPECT_TRUE(npHas(run("fly me to the moon and back"), "Unknown Command: fly me to the moon a"));
  EXPECT_TRUE(npHas(run("sel"), "Unknown Command: sel"));
  EXPECT_EQ(console_->level, 2);

  std::vector<std::string> posted = run("?x");
  EXPECT_EQ(console_->level, 3);
  EXPECT_TRUE(npHas(posted, "+---------------------- Command Console Help -----------------------+"));
  EXPECT_TRUE(npHas(posted, "| gitviz        - visualize issues from github                      |"));
  int box = 0;
  // Counts only the framed lines, so other posts don't disturb the total. An equal width of 69
  // keeps the right border straight when help text is edited.
  for (const std::string& l : posted)
    if (!l.empty() && (l[0] == '|' || l[0] == '+')) {
      EXPECT_EQ(l.size(), 69u) << l;
      box++;
    }
  EXPECT_EQ(box, 25);
  // Lowered first, otherwise the 3 left by "?x" would satisfy the check without "help me" doing
  // anything.
  console_->level = 0;
  run("help me");
  EXPECT_EQ(console_->level, 3);
}

TEST_F(CommandTest, CsvPrintsItsMarker) {
  out_->clear();
  run("csv x");
  EXPECT_NE(out_->text().find("\n-----CSV-----\n"), std::string::npos);
}

TEST_F(CommandTest, GitvizRequestsAFetch) {
  // the GitHub layer and the thread slot, as start-up sets them
  data_->io.osFuncSet = npOsHook(npNewOsFuncSet());
  npGithubInit(&data_->io.github, data_);
  // the fetch that the next frame starts ends at once: the repository setting is refused
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "not a repository");
  run("gitviz");
  EXPECT_TRUE(npGithubBusy(data_));  // started by the frame after the command
  EXPECT_TRUE(npHas(run("gitviz"), "err 8480 - a GitViz fetch is running, request ignored"));
  // Waits at most about 2000 x 5 ms = 10 seconds, running a frame each time so that the program
  // can take up the finished fetch.
  for (int i = 0; i < 2000 && npGithubBusy(data_); i++) {
    frame();
    usleep(5000);
  }
  // Stops the test here if the fetch is still running, because the issues pointer is swapped out
  // next.
  ASSERT_FALSE(npGithubBusy(data_));
  NPgithubIssues* saved = data_->io.github.issues;
  data_->io.github.issues = nullptr;
  EXPECT_TRUE(npHas(run("gitviz"), "err 7376 - gitviz unavailable"));
  // Put back so that the record holds its own issues again before tear-down.
  data_->io.github.issues = saved;
}

TEST_F(CommandTest, EveryLineEndsWithANewPrompt) {
  type("sel 3");
  enter();
  EXPECT_EQ(input(), "");
  EXPECT_EQ(console_->cursor, 0);
  EXPECT_EQ(npTestConsoleNewest(data_), ">");
}

// Both arrow keys act like Enter. No frame runs in between, so the command takes effect within the
// key call itself.
TEST_F(CommandTest, UpAndDownRunTheLine) {
  type("new");
  special(126);
  EXPECT_EQ(roots(), 5);
  type("sel 3");
  special(125);
  EXPECT_EQ(node(3)->selected, 1);
}
