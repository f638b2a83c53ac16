// The tools applied to a picked node, left and right, the Link steps, the branch hide, the text
// tag clicks, and picks by colour id on the test window.
#include "input_fixture.h"

namespace {

using Tool = InputTest;
using Pick = InputGLTest;

// A pick as npPick makes it: the node current, then the tool.
void pickWith(NPnode* node, bool right, NPdata* data) {
  // The tools read the button from the shared mouse state rather than from an argument, so it is
  // set before npPickTool and cleared after. Left at 1, it would turn the test's later direct
  // calls into right clicks.
  data->io.mouse.buttonR = right ? 1 : 0;
  npSelectNode(node, data);
  npPickTool(node, data);
  data->io.mouse.buttonR = 0;
}

// --- property tools: one command each way -----------------------------------------------------

TEST_F(Tool, EveryCommandToolLeftAndRight) {
  // The texture step depends on how many textures are loaded. With five, texture_id 2 can go to 3
  // or back to 1 without meeting either end.
  data_->io.gl.textures.textureCount = 5;
  struct Case {
    int tool;
    bool right;
    const char* change;
    // Compares a copy of the node taken before the pick with the node after it. The lambdas
    // capture nothing, which is what lets them convert to this plain function pointer.
    bool (*happened)(const NPnode& before, const NPnode& after);
  } cases[] = {
      {kNPtoolTopo, false, "topo + 1",
       [](const NPnode& b, const NPnode& a) { return a.topo == b.topo + 1; }},
      {kNPtoolTopo, true, "topo - 1",
       [](const NPnode& b, const NPnode& a) { return a.topo == b.topo - 1; }},
      {kNPtoolGeometry, false, "geometry + 1",
       [](const NPnode& b, const NPnode& a) { return a.geometry == b.geometry + 1; }},
      {kNPtoolGeometry, true, "geometry - 1",
       [](const NPnode& b, const NPnode& a) { return a.geometry == b.geometry - 1; }},
      {kNPtoolColor, false, "colour + 1",
       [](const NPnode& b, const NPnode& a) { return a.color_index == b.color_index + 1; }},
      {kNPtoolColor, true, "colour - 1",
       [](const NPnode& b, const NPnode& a) { return a.color_index == b.color_index - 1; }},
      {kNPtoolTexture, false, "texture + 1",
       [](const NPnode& b, const NPnode& a) { return a.texture_id == b.texture_id + 1; }},
      {kNPtoolTexture, true, "texture - 1",
       [](const NPnode& b, const NPnode& a) { return a.texture_id == b.texture_id - 1; }},
      {kNPtoolAlpha, false, "alpha down",
       [](const NPnode& b, const NPnode& a) { return a.color.a < b.color.a; }},
      {kNPtoolAlpha, true, "alpha up",
       [](const NPnode& b, const NPnode& a) { return a.color.a > b.color.a; }},
      {kNPtoolFreeze, false, "freeze",
       [](const NPnode& b, const NPnode& a) { return a.freeze != b.freeze; }},
      {kNPtoolFreeze, true, "freeze too",
       [](const NPnode& b, const NPnode& a) { return a.freeze != b.freeze; }},
      {kNPtoolSetHigh, false, "upper limit on",
       [](const NPnode& b, const NPnode& a) { return !b.trigger_hi.x && a.trigger_hi.x; }},
      {kNPtoolSetHigh, true, "upper limit off",
       [](const NPnode& b, const NPnode& a) { return b.trigger_hi.x && !a.trigger_hi.x; }},
      {kNPtoolSetLow, false, "lower limit on",
       [](const NPnode& b, const NPnode& a) { return !b.trigger_lo.x && a.trigger_lo.x; }},
      {kNPtoolSetLow, true, "lower limit off",
       [](const NPnode& b, const NPnode& a) { return b.trigger_lo.x && !a.trigger_lo.x; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // A new pin for each case, so that no step builds on the result of an earlier one.
    NPnode* n = pinRoot();
    // Start values sit away from zero, so a step down shows as exactly one less: 5 becomes 4, not
    // a wrap or a clamp.
    n->topo = 5;
    n->geometry = 5;
    n->color_index = 5;
    n->texture_id = 2;
    n->color.a = 100;
    // Switching a limit off can only be seen if it was on, so right-button cases start with both
    // limits set. Left-button cases rely on a new pin having them off, which the predicates check
    // through the before copy.
    if (c.right) n->trigger_hi = n->trigger_lo = NPintXYZ{1, 1, 1};
    // A copy by value, taken after the setup, so the predicate sees only what the pick changed.
    NPnode before = *n;
    mouse()->tool = c.tool;
    pickWith(n, c.right, data_);
    EXPECT_TRUE(c.happened(before, *n));
  }
}

TEST_F(Tool, ChannelToolStepsTheChannel) {
  NPnode* n = pinRoot();
  mouse()->tool = kNPtoolChannel;
  pickWith(n, false, data_);
  EXPECT_TRUE(printed("channel: ")) << text();
  // Drops the first message; otherwise the second check would pass on the text left by the left
  // click.
  clear();
  pickWith(n, true, data_);
  EXPECT_TRUE(printed("channel: ")) << text();
}

TEST_F(Tool, NoneAndUnknownToolsDoNothing) {
  NPnode* n = pinRoot();
  // The cast gives the list a single element type. An enum value mixed with plain ints would not
  // deduce in a braced list.
  for (int tool : {(int)kNPtoolNone, 19, -3, 1000}) {
    mouse()->tool = tool;
    NPnode before = *n;
    clear();
    pickWith(n, false, data_);
    pickWith(n, true, data_);
    EXPECT_EQ(n->selected, before.selected) << tool;
    EXPECT_EQ(n->topo, before.topo) << tool;
    EXPECT_EQ(n->hide, before.hide) << tool;
    EXPECT_EQ(text(), "") << tool;
  }
}

// --- selecting tools --------------------------------------------------------------------------

TEST_F(Tool, SelectingToolsLeftSelectsOnlyThePinRightToggles) {
  for (int tool : {kNPtoolSelect, kNPtoolCombo, kNPtoolMove, kNPtoolRotate, kNPtoolSize}) {
    SCOPED_TRACE(tool);
    NPnode* a = pinRoot();
    NPnode* b = pinRoot();
    NPnode* bChild = pin(b);
    // A root and its child are both selected, so the check below shows that deselection reaches
    // nested nodes as well as roots.
    b->selected = bChild->selected = 1;
    mouse()->tool = tool;
    pickWith(a, false, data_);
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected + bChild->selected, 0) << "the others are deselected first";
    // Selecting b again by hand tells the two left-click cases apart: a click on an unselected pin
    // clears the others, a click on a selected one leaves them.
    b->selected = 1;
    pickWith(a, false, data_);  // already selected: nothing else changes
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 1);
    // The right button flips only the picked pin, 1 to 0 and then back to 1, while b keeps its
    // selection throughout.
    pickWith(a, true, data_);
    EXPECT_EQ(a->selected, 0);
    EXPECT_EQ(b->selected, 1);
    pickWith(a, true, data_);
    EXPECT_EQ(a->selected, 1);
    // The pins of this round stay in the map, so their selection is dropped before the next tool
    // is tried.
    npCtrlCommand(kNPcmdSelectNone, data_);
  }
}

TEST_F(Tool, CreateToolAsksForANodeWithEitherButton) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  b->selected = 1;
  mouse()->tool = kNPtoolCreate;
  pickWith(a, false, data_);
  EXPECT_EQ(mouse()->createNodeRequest, 1);
  EXPECT_EQ(b->selected, 0);
  // The request stays at 1 until something resets it, so it is cleared by hand to prove that the
  // right click raises it again.
  mouse()->createNodeRequest = 0;
  b->selected = 1;
  a->selected = 1;
  pickWith(a, true, data_);
  EXPECT_EQ(mouse()->createNodeRequest, 1);
  EXPECT_EQ(b->selected, 1) << "a selected node keeps the others";
}

TEST_F(Tool, CameraPickModeLeavesTheNodeAloneButHudItemsAct) {
  NPnode* n = pinRoot();
  mouse()->pick_mode = kNPmodeCamera;
  for (int tool : {kNPtoolCombo, kNPtoolTopo, kNPtoolHide, kNPtoolLink, kNPtoolCreate}) {
    mouse()->tool = tool;
    NPnode before = *n;
    pickWith(n, false, data_);
    EXPECT_EQ(n->selected, before.selected) << tool;
    EXPECT_EQ(n->topo, before.topo) << tool;
    EXPECT_EQ(mouse()->linkNodeA, nullptr) << tool;
    EXPECT_EQ(mouse()->createNodeRequest, 0) << tool;
  }
  // The lock is a 0 or 1 flag, so 1 - x is its flipped value whichever state it starts in. The
  // pick mode is still Camera here, which shows that the mode holds back pins but not HUD items.
  unsigned char x = data_->io.axisLock[0];
  npPickTool(hudItem(kNPhudCoordX), data_);
  EXPECT_EQ(data_->io.axisLock[0], 1 - x);
}

// --- Link -------------------------------------------------------------------------------------

TEST_F(Tool, LinkPicksACancelsThenPicksAAndB) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  NPnode* c = pinRoot();
  // A record id adds the "record: 77" part to the message; the first pick, of a node without one
  // set, prints the id alone.
  c->record_id = 77;
  mouse()->tool = kNPtoolLink;
  NPmouse* m = mouse();

  pickWith(a, false, data_);
  EXPECT_EQ(m->linkNodeA, a);
  char line[128];
  snprintf(line, sizeof line, "Link node A selected id: %d - now pick B\n", a->id);
  EXPECT_TRUE(printed(line)) << text();

  // a right press while A waits cancels and picks nothing
  int pickID = data_->io.gl.pickID = 4242;
  // This goes through npPick, not pickWith, because the cancel happens there. The marker 4242
  // surviving in pickID shows that the call returned before it stored any id for the point.
  m->buttonR = 1;
  npPick(5, 5, data_);
  m->buttonR = 0;
  EXPECT_EQ(m->linkNodeA, nullptr);
  EXPECT_TRUE(printed("Cancelled, select a new Link A\n"));
  EXPECT_EQ(data_->io.gl.pickID, pickID);

  clear();
  pickWith(c, false, data_);
  snprintf(line, sizeof line, "Link node A selected id: %d record: 77 - now pick B\n", c->id);
  EXPECT_TRUE(printed(line)) << text();
  pickWith(b, true, data_);  // either button makes the link
  EXPECT_EQ(m->linkNodeA, nullptr);
  // An assert, not an expect, because the next line indexes the first child and must not run when
  // no link was made.
  ASSERT_EQ(c->childCount, 1);
  // The link node is a child of A and holds B as its own first child, so the path from A to B runs
  // through it.
  NPnode* link = c->children[0];
  EXPECT_EQ(link->type, kNodeLink);
  EXPECT_EQ(link->children[0], b);
  snprintf(line, sizeof line, "New Link id: %d from id: %d to id: %d\n", link->id, c->id, b->id);
  EXPECT_TRUE(printed(line)) << text();

  clear();
  pickWith(link, false, data_);  // a link is no end
  EXPECT_TRUE(printed("Graph (edge) link ends must be nodes\n"));
  EXPECT_EQ(m->linkNodeA, nullptr);
}

TEST_F(Tool, LinkRefusesANodeToItself) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  mouse()->tool = kNPtoolLink;
  pickWith(a, false, data_);
  // Counted after A is chosen, so an unchanged total shows that the refused second pick created no
  // node at all, not even an unattached one.
  int total = data_->map.nodeTotal;
  clear();
  pickWith(a, false, data_);
  EXPECT_EQ(data_->map.nodeTotal, total) << "no link from a node to itself";
  EXPECT_EQ(a->childCount, 0);
  EXPECT_TRUE(printed("Link ends must be two different nodes - now pick B\n")) << text();
  EXPECT_EQ(mouse()->linkNodeA, a) << "A stays chosen";
  pickWith(b, false, data_);
  EXPECT_EQ(a->childCount, 1);
}

TEST_F(Tool, DeletingANodeForgetsTheWaitingLinkEnd) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  mouse()->tool = kNPtoolLink;
  pickWith(a, false, data_);
  // The waiting end is kept as a raw pointer, so deleting the node has to reset it, or the next
  // pick would link from a node that is gone.
  npNodeDelete(a, data_);
  EXPECT_EQ(mouse()->linkNodeA, nullptr);
  // With no end waiting, this pick starts over and b becomes A, instead of finishing a link.
  pickWith(b, false, data_);
  EXPECT_EQ(mouse()->linkNodeA, b);
}

// --- Hide -------------------------------------------------------------------------------------

TEST_F(Tool, HideTakesTwoRightClicksForTheNodeItself) {
  NPnode* root = pinRoot();
  NPnode* a = pin(root);
  NPnode* b = pin(root);
  NPnode* aa = pin(a);
  mouse()->tool = kNPtoolHide;
  pickWith(root, true, data_);
  EXPECT_TRUE(printed("Hide Branches\n"));
  EXPECT_EQ(root->hide, 0) << "the picked node stays while its children were shown";
  // Each flag is 0 or 1, so a sum of 3 means that both children and the grandchild are hidden.
  EXPECT_EQ(a->hide + b->hide + aa->hide, 3);
  // No child is shown any more, so this second click falls through to the picked node itself.
  pickWith(root, true, data_);
  EXPECT_EQ(root->hide, 1);
  clear();
  pickWith(root, false, data_);
  EXPECT_TRUE(printed("Show Branches\n"));
  EXPECT_EQ(root->hide + a->hide + b->hide + aa->hide, 0);
}

TEST_F(Tool, HideOfALeafIsImmediate) {
  NPnode* root = pinRoot();
  NPnode* leaf = pin(root);
  mouse()->tool = kNPtoolHide;
  // A leaf has no shown children to hide first, so one click does what takes two on a node with a
  // branch.
  pickWith(leaf, true, data_);
  EXPECT_EQ(leaf->hide, 1);
  EXPECT_EQ(root->hide, 0);
}

TEST_F(Tool, BranchHideOverADeepTreeAndLinks) {
  NPnode* root = pinRoot();
  NPnode* node = root;
  // The chain is 20000 levels deep, so a walk with one call frame per level could run out of
  // stack.
  for (int i = 0; i < 20000; i++) node = pin(node);  // deeper than recursion should go
  NPnode* other = pinRoot();
  NPnode* link = npNodeNewLink(other, node, data_);  // listed under its end in the branch
  ASSERT_NE(link, nullptr);
  npSetBranchHide(1, root, data_);
  EXPECT_EQ(node->hide, 1);
  EXPECT_EQ(link->hide, 1);
  EXPECT_EQ(other->hide, 0) << "the walk does not go from a link to its other end";
  // npSetBranchHide changes what is below the given node and leaves that node's own flag alone;
  // hiding the root as well is up to the Hide tool.
  EXPECT_EQ(root->hide, 0);
  npSetBranchHide(0, root, data_);
  EXPECT_EQ(node->hide, 0);
  EXPECT_EQ(link->hide, 0);
}

// --- Text Tag ---------------------------------------------------------------------------------

TEST_F(Tool, TextTagClicksCycleTheTagAndOpenTheEditor) {
  NPnode* n = pinRoot();
  NPnode* other = pinRoot();
  n->tag_mode = other->tag_mode = 0;
  mouse()->tool = kNPtoolTag;
  // The first click does two things: it opens the editor on n and turns the tag on, 0 to 1.
  // Further clicks on the same node alternate between 2 and 1 and never return to 0.
  pickWith(n, false, data_);
  EXPECT_EQ(console()->mode, kNPconsoleModeTagEdit);
  EXPECT_EQ(console()->active, 1);
  EXPECT_EQ(n->tag_mode, 1);
  pickWith(n, false, data_);
  EXPECT_EQ(n->tag_mode, 2);
  pickWith(n, false, data_);
  EXPECT_EQ(n->tag_mode, 1);
  pickWith(other, false, data_);  // the editor moves on and shows the other's tag
  EXPECT_EQ(other->tag_mode, 1);
  // Mode 2 is set by hand and the editor is then moved to n and back. A click that only brings the
  // editor to a node turns on a tag that is off, but does not step one that is on.
  other->tag_mode = 2;
  pickWith(n, false, data_);
  pickWith(other, false, data_);
  EXPECT_EQ(other->tag_mode, 2) << "a tag already on keeps its mode";

  // The right button is the way back to 0, and it closes the editor in the same step.
  pickWith(other, true, data_);
  EXPECT_EQ(other->tag_mode, 0);
  EXPECT_EQ(console()->mode, kNPconsoleModeOff);
  EXPECT_EQ(console()->active, 0);
}

TEST_F(Tool, ATagFromAFileOutOfRangeBecomesOne) {
  NPnode* n = pinRoot();
  mouse()->tool = kNPtoolTag;
  // The two rounds take different routes: -7 is met while the editor is still closed, 5 when it is
  // already open on n. Both must end at 1.
  for (int mode : {-7, 5}) {
    n->tag_mode = mode;
    pickWith(n, false, data_);
    EXPECT_EQ(n->tag_mode, 1) << mode;
  }
}

TEST_F(Tool, AHudItemUnderTheTextTagToolClosesTheEditor) {
  NPnode* n = pinRoot();
  mouse()->tool = kNPtoolTag;
  pickWith(n, false, data_);
  ASSERT_EQ(console()->mode, kNPconsoleModeTagEdit);
  // Called without npSelectNode, so it is the tool call itself that closes the editor, not a
  // change of current node.
  npPickTool(hudItem(kNPhudHeading), data_);
  EXPECT_EQ(console()->mode, kNPconsoleModeOff);
}

TEST_F(Tool, SetPinModeSelectsTheCurrentPin) {
  NPnode* n = pinRoot();
  // The pin is selected first and the camera second, so the camera is current while n remains the
  // pin to return to.
  npSelectNode(n, data_);
  npSelectNode(camera(), data_);
  mouse()->pick_mode = kNPmodeCamera;
  npSetPinMode(data_);
  EXPECT_EQ(mouse()->pick_mode, kNPmodePin);
  EXPECT_EQ(current(), n);
  // The camera is made current again with the mode already Pin, so a second call that wrongly
  // reselected the pin would show.
  npSelectNode(camera(), data_);
  npSetPinMode(data_);  // already Pin: nothing
  EXPECT_EQ(current(), camera());
}

// --- picks on the window ----------------------------------------------------------------------

TEST_F(Pick, APickReadsTheIdUnderThePoint) {
  NPnode* n = centrePin();
  clear();
  npPick(cx(), cy(), data_);
  EXPECT_EQ(data_->io.gl.pickID, n->id);
  EXPECT_EQ(current(), n);
  // The pick draws its own id pass, and the flag must be back at 0 afterwards so that later
  // drawing is not taken for that pass.
  EXPECT_EQ(data_->io.gl.pickPass, 0);
  npPick(5, 5, data_);  // background
  EXPECT_EQ(data_->io.gl.pickID, 0);
  EXPECT_EQ(current(), n) << "the background picks nothing";
  // Columns run from 0 to width_ - 1, so -1 and width_ are the first ones outside on each side,
  // and 100000 is far outside.
  for (int x : {-1, width_, 100000}) {
    npPick(x, cy(), data_);
    EXPECT_EQ(data_->io.gl.pickID, 0) << x;
  }
}

TEST_F(Pick, ADeletedNodePicksNothing) {
  NPnode* n = centrePin();
  NPnode* other = pinRoot();
  // Moved well away from the centre, so that the pixels picked there belong to n.
  other->translate = NPfloatXYZ{500, 500, 0};
  npSelectNode(other, data_);
  int id = n->id;
  npPick(cx(), cy(), data_);
  // Confirms that the pixel really gives n's id first; without it, the 0 below could just mean
  // that the background was hit.
  ASSERT_EQ(data_->io.gl.pickID, id);
  // the id table forgets the node while its pixels are still drawn (as in a frame of a delete)
  data_->map.nodeID[id] = nullptr;
  npPick(cx(), cy(), data_);
  EXPECT_EQ(data_->io.gl.pickID, 0);
  // The node itself still exists and only its table entry was blanked, so the entry is put back
  // before the fixture goes on to use the map.
  data_->map.nodeID[id] = n;
}

TEST_F(Pick, CreateToolOnTheBackgroundAsksForANode) {
  centrePin();
  mouse()->tool = kNPtoolCreate;
  npPick(5, 5, data_);
  EXPECT_EQ(mouse()->createNodeRequest, 1);
  mouse()->createNodeRequest = 0;
  mouse()->buttonR = 1;
  npPick(5, 5, data_);
  EXPECT_EQ(mouse()->createNodeRequest, 0) << "not with the right button";
  // Released before the Camera check, so that the pick mode alone accounts for the missing
  // request.
  mouse()->buttonR = 0;
  mouse()->pick_mode = kNPmodeCamera;
  npPick(5, 5, data_);
  EXPECT_EQ(mouse()->createNodeRequest, 0) << "not in Camera pick mode";
}

TEST_F(Pick, PixelIdsPastTheTableNameNothing) {
  EXPECT_EQ(npPickPixelID(0, 0, 0), 0);
  EXPECT_EQ(npPickPixelID(0, 1, 2), 258);
  // Red is the high byte and blue the low one: 61 * 65536 + 17 * 256 + 151 = 4002199, the highest
  // id accepted. One more in blue gives 4002200, which comes back as 0, the same value as the
  // background.
  EXPECT_EQ(npPickPixelID(61, 17, 151), 4002199);
  EXPECT_EQ(npPickPixelID(61, 17, 152), 0);
  EXPECT_EQ(npPickPixelID(255, 255, 255), 0);
}

}  // namespace
