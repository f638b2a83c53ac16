// Links, deletion and what it selects, pointers to released nodes, and the tree walks.
#include "scene_util.h"

namespace {

using TreeTest = SceneTest;

TEST_F(TreeTest, ALinkIsListedUnderBothEnds) {
  NPnode* a = pinRoot();
  NPnode* b = pin(pinRoot());
  // Read before the link exists, so the check further down can show that b gaining a link leaves
  // the child_index of b's parent alone.
  int bIndex = b->parent->child_index;
  NPnode* link = npNodeNewLink(a, b, data_);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->parent, a);
  // The link keeps its target in children[0] while childCount stays 0. Code that goes by
  // childCount therefore does not take b for a child of the link.
  EXPECT_EQ(link->children[0], b);
  EXPECT_EQ(link->childCount, 0);
  EXPECT_EQ(link->branch_level, a->branch_level + 1);
  EXPECT_TRUE(lists(a, link));
  EXPECT_TRUE(lists(b, link));
  EXPECT_EQ(b->parent->child_index, bIndex);  // the target's current child does not change
  EXPECT_EQ(data_->map.nodeID[link->id], link);
}

// The null return does not mean that nothing was made: the link node already hangs under a, with
// an empty children[0]. A caller gets no pointer to it, so it is released only along with a, which
// brings the total back to the 7 nodes of the fixed scene.
TEST_F(TreeTest, ALinkWithoutTargetStaysUnderItsFirstEnd) {
  NPnode* a = pinRoot();
  EXPECT_EQ(npNodeNewLink(a, nullptr, data_), nullptr);
  EXPECT_TRUE(out_->has("err 2827 - Cannot attach NULL node"));
  ASSERT_EQ(a->childCount, 1);
  EXPECT_EQ(a->children[0]->type, kNodeLink);
  EXPECT_EQ(a->children[0]->children[0], nullptr);
  npNodeDelete(a, data_);  // and it goes with its end
  EXPECT_EQ(data_->map.nodeTotal, 7);
}

TEST_F(TreeTest, LinksToOrFromALinkAreRefused) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  NPnode* link = npNodeNewLink(a, b, data_);
  // Drops what the node set-up printed, so the counts below belong to the two refused calls alone.
  // Each refusal prints both errors, hence 2 of each.
  out_->clear();
  EXPECT_EQ(npNodeNewLink(link, b, data_), nullptr);
  EXPECT_EQ(npNodeNewLink(a, link, data_), nullptr);
  EXPECT_EQ(out_->count("err 2839"), 2);
  EXPECT_EQ(out_->count("err 2838 - Could not create link"), 2);
  EXPECT_EQ(link->children[0], b);
  EXPECT_EQ(a->childCount, 1);
  EXPECT_EQ(b->childCount, 1);
}

TEST_F(TreeTest, ALinkToItselfIsListedTwiceAndGoesCleanly) {
  NPnode* a = pinRoot();
  NPnode* link = npNodeNewLink(a, a, data_);
  ASSERT_NE(link, nullptr);
  // Both ends are the same node, so its list holds the same pointer twice. One delete has to
  // remove both entries, or a would keep a pointer to a released node.
  EXPECT_EQ(a->childCount, 2);
  npNodeDelete(link, data_);
  EXPECT_EQ(a->childCount, 0);
}

// Deleting either end, or a subtree that holds one end, takes the link out of the other end.
TEST_F(TreeTest, DeletingAnEndTakesTheLinkFromTheOther) {
  enum { kDeleteA, kDeleteB, kDeleteTreeOfA, kDeleteTreeOfB, kDeleteLink };
  // Each pass builds two new trees: rootA, a pin and then a on one side, and rootB with b and
  // keepB on the other. Whatever survives a pass stays in the scene, so totals are compared with a
  // count taken within the pass, not with a fixed number.
  for (int what : {kDeleteA, kDeleteB, kDeleteTreeOfA, kDeleteTreeOfB, kDeleteLink}) {
    SCOPED_TRACE(what);
    NPnode* rootA = pinRoot();
    NPnode* a = pin(pin(rootA));
    NPnode* rootB = pinRoot();
    NPnode* b = pin(rootB);
    NPnode* keepB = pin(rootB);
    NPnode* link = npNodeNewLink(a, b, data_);
    // The id is saved because every case releases the link, and after that link->id must not be
    // read. The id still finds the slot in the map, which has to be null.
    int linkId = link->id;
    int total = data_->map.nodeTotal;
    switch (what) {
      case kDeleteA: npNodeDelete(a, data_); break;
      case kDeleteB: npNodeDelete(b, data_); break;
      case kDeleteTreeOfA: npNodeDelete(rootA, data_); break;
      case kDeleteTreeOfB: npNodeDelete(rootB, data_); break;
      case kDeleteLink: npNodeDelete(link, data_); break;
    }
    EXPECT_EQ(data_->map.nodeID[linkId], nullptr);
    // rootB is itself released in the excluded case, so its list can be read only in the other
    // four.
    if (what != kDeleteTreeOfB) {
      EXPECT_FALSE(lists(rootB, link));
      for (int i = 0; i < rootB->childCount; i++) EXPECT_NE(rootB->children[i]->id, linkId);
    }
    // In these cases a survives. The link was its only entry, so an empty list proves that the
    // link was taken out.
    if (what == kDeleteB || what == kDeleteTreeOfB || what == kDeleteLink) {
      ASSERT_EQ(data_->map.nodeID[a->id], a);
      EXPECT_EQ(a->childCount, 0);
    }
    if (what == kDeleteA || what == kDeleteTreeOfA || what == kDeleteLink) {
      ASSERT_EQ(data_->map.nodeID[b->id], b);
      EXPECT_EQ(b->childCount, 0);
      EXPECT_EQ(rootB->childCount, 2);
      // b was made before keepB, and losing the link under b must not disturb the order of the
      // list that holds them both.
      EXPECT_EQ(rootB->children[1], keepB);
    }
    // Deleting one end takes that node and the link, 2 in all. The tree of A is rootA, the pin
    // between, a and the link, 4 in all. The tree of B is rootB, b, keepB and the link, also 4.
    // The link alone is 1.
    int gone = what == kDeleteA ? 2 : what == kDeleteB ? 2 : what == kDeleteTreeOfA ? 4
             : what == kDeleteTreeOfB ? 4 : 1;
    EXPECT_EQ(data_->map.nodeTotal, total - gone);
  }
}

TEST_F(TreeTest, ALinkWithBothEndsInTheDeletedTreeGoesOnce) {
  NPnode* r = pinRoot();
  NPnode* a = pin(r);
  NPnode* b = pin(pin(r));
  NPnode* back = npNodeNewLink(b, r, data_);  // from inside to the top
  NPnode* across = npNodeNewLink(a, b, data_);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(across, nullptr);
  int total = data_->map.nodeTotal;
  npNodeDelete(r, data_);
  // The six are r, a, the pin above b, b and the two links. Each link is listed at two places in
  // the tree being deleted, so a delete that followed both listings would release it twice and
  // count it twice.
  EXPECT_EQ(data_->map.nodeTotal, total - 6);
  EXPECT_EQ(data_->map.nodeRootCount, 4);
}

struct ReselectCase {
  const char* name;
  int children;       // children of the parent
  int deleteIndex;    // which child is deleted (it is made current first)
  int expectSelected; // index (before the delete) of the child selected after, -1 the parent
};

TEST_F(TreeTest, DeletingTheCurrentChildSelectsItsNeighbour) {
  // With three children, deleting index 1 moves old index 2 into its slot, and that one is
  // selected. Deleting index 2 leaves no child in that slot, so the choice drops back to index 1.
  // An only child leaves an empty list, and the parent is taken.
  ReselectCase cases[] = {
      {"the sibling that takes its place", 3, 1, 2},
      {"the new last child", 3, 2, 1},
      {"first of many", 4, 0, 1},
      {"the parent of an only child", 1, 0, -1},
  };
  for (const ReselectCase& c : cases) {
    SCOPED_TRACE(c.name);
    NPnode* parent = pinRoot();
    std::vector<NPnode*> kids;
    for (int i = 0; i < c.children; i++) kids.push_back(pin(parent));
    parent->child_index = c.deleteIndex;
    npSelectNode(kids[c.deleteIndex], data_);
    npNodeDelete(kids[c.deleteIndex], data_);
    // kids keeps the original order while the parent's own list closes up, so the expected index
    // still counts from before the delete.
    NPnode* expect = c.expectSelected < 0 ? parent : kids[c.expectSelected];
    EXPECT_EQ(data_->map.currentNode, expect);
    EXPECT_EQ(data_->map.currentPin, expect);
    EXPECT_EQ(data_->map.previousNode, nullptr);  // it named the released node
  }
}

TEST_F(TreeTest, DeletingANonCurrentChildSelectsTheParentsCurrentChild) {
  NPnode* parent = pinRoot();
  NPnode* k0 = pin(parent);
  NPnode* k1 = pin(parent);
  NPnode* k2 = pin(parent);
  // Three different children are in play: k2 is current in the parent's list, k0 is selected and
  // k1 is deleted. The result shows that the parent's list decides the new selection, not the node
  // selected before, which becomes previousNode.
  parent->child_index = 2;
  npSelectNode(k0, data_);
  npNodeDelete(k1, data_);
  EXPECT_EQ(data_->map.currentNode, k2);
  EXPECT_EQ(data_->map.previousNode, k0);
  EXPECT_EQ(parent->childCount, 2);
  // k1 sat in slot 1. The list is now k0, k2, so index 1 names k2, the same node that was
  // selected.
  EXPECT_EQ(parent->child_index, 1);  // the freed slot, kept within the list
}

// With no pin root left to take over, the selection goes to the main camera, and the pin pointer
// and index are reset. What remains is the fixed scene: 4 roots and 3 camera presets, 7 nodes in
// all.
TEST_F(TreeTest, DeletingTheLastPinRootLeavesTheCamera) {
  NPnode* r = pinRoot();
  pin(r);
  npSelectNode(r, data_);
  npNodeDelete(r, data_);
  EXPECT_EQ(data_->map.currentNode, root(1));
  EXPECT_EQ(data_->map.currentCam, root(1));
  EXPECT_EQ(data_->map.currentPin, nullptr);
  EXPECT_EQ(data_->map.pinRootIndex, 0);
  EXPECT_EQ(data_->map.nodeRootCount, 4);
  EXPECT_EQ(data_->map.nodeTotal, 7);
}

TEST_F(TreeTest, DeletingAPinRootSelectsTheRootInItsPlace) {
  // The four fixed roots fill slots 0 to 3, so these pin roots stand in slots 4, 5 and 6. Deleting
  // r5 moves r6 down into slot 5.
  NPnode* r4 = pinRoot();
  NPnode* r5 = pinRoot();
  NPnode* r6 = pinRoot();
  npSelectNode(r5, data_);
  npNodeDelete(r5, data_);
  EXPECT_EQ(data_->map.roots[5], r6);
  EXPECT_EQ(data_->map.currentNode, r6);
  npNodeDelete(r6, data_);  // the last root: the one before it
  EXPECT_EQ(data_->map.currentNode, r4);
  EXPECT_EQ(data_->map.currentRootIndex, 4);
}

TEST_F(TreeTest, ADeletedCurrentLinkHandsTheSelectionToItsParent) {
  NPnode* a = pin(pinRoot());
  NPnode* b = pinRoot();
  NPnode* link = npNodeNewLink(a, b, data_);
  npSelectNode(link, data_);
  npNodeDelete(link, data_);
  // A link's parent is its first end, so a takes over the selection although b lists the link too.
  EXPECT_EQ(data_->map.currentNode, a);
  EXPECT_EQ(data_->map.currentPin, a);
  EXPECT_EQ(data_->map.previousNode, nullptr);
}

TEST_F(TreeTest, FixedRootsAndHudItemsAreLocked) {
  NPnode* item = npNodeNew(kNodeHUD, root(3), data_);
  int total = data_->map.nodeTotal;
  NPnode* current = data_->map.currentNode;
  for (int i = 0; i < 4; i++) npNodeDelete(root(i), data_);
  npNodeDelete(item, data_);
  // Four fixed roots and one HUD item make five refusals. A refused delete must also leave the
  // node count and the selection as they were.
  EXPECT_EQ(out_->count("Locked - Delete Disabled"), 5);
  EXPECT_TRUE(out_->has("Root id: 1  type: 0 Locked - Delete Disabled"));
  EXPECT_TRUE(out_->has("err 8553 - HUD id: "));
  EXPECT_EQ(data_->map.nodeTotal, total);
  EXPECT_EQ(data_->map.currentNode, current);
  npNodeRemove(nullptr, true, data_);
  EXPECT_TRUE(out_->has("err 8552 - npNodeRemove, NULL node"));
}

TEST_F(TreeTest, ANodeWaitingUnderTheWorldRootLeavesEveryListAlone) {
  NPnode* waiting = pin(root(0));
  NPnode* r = pinRoot();
  pin(r);
  npSelectNode(r, data_);
  npNodeDelete(waiting, data_);
  // Selecting the world root prints this same message and leaves the selection alone, so r is
  // still current after the delete. The child count of r shows that no entry was taken from an
  // unrelated list.
  EXPECT_TRUE(out_->has("Err 6842 - node type unknown"));
  EXPECT_EQ(data_->map.currentNode, r);
  EXPECT_EQ(r->childCount, 1);
  EXPECT_EQ(root(0)->childCount, 0);
}

TEST_F(TreeTest, ReleasingClearsEveryPointerThatNamesTheNode) {
  NPnode* r = pinRoot();
  NPnode* p = pin(r);
  NPnode* cam = npNodeNew(kNodeCamera, root(1), data_);
  NPnode* grid = npNodeNew(kNodeGrid, r, data_);
  NPnode* item = npNodeNew(kNodeHUD, p, data_);  // a loaded HUD-type row may sit anywhere
  // The order sets up the pointers. The grid becomes current, the HUD item then fills only
  // currentHUD and makes the grid the previous node, and selecting p last keeps the grid as
  // previous. The camera is under root(1), outside the tree to be deleted.
  npSelectNode(cam, data_);
  npSelectNode(grid, data_);
  npSelectNode(item, data_);
  npSelectNode(p, data_);
  data_->io.mouse.linkNodeA = p;
  npMapSortAdd(77, 0, p, data_);
  npMapSortAdd(78, 0, grid, data_);
  ASSERT_EQ(data_->map.currentHUD, item);
  ASSERT_EQ(data_->map.currentGrid, grid);
  ASSERT_EQ(data_->map.previousNode, grid);

  NPtags* tags = &data_->io.gl.overlay.tags;
  // A tag list filled before the delete would otherwise hand a released node to the drawing code,
  // so the delete has to empty it.
  tags->textTagList[0] = p;  // listed for drawing by a pass that has not been drawn yet
  tags->textTagCount = 1;
  npNodeDelete(r, data_);
  NPmap* m = &data_->map;
  // The four pointers are dangling here. They are compared as addresses and must not be followed.
  for (NPnode* dead : {r, p, grid, item}) {
    EXPECT_NE(m->currentNode, dead);
    EXPECT_NE(m->previousNode, dead);
    EXPECT_NE(m->currentPin, dead);
    EXPECT_NE(m->currentGrid, dead);
    EXPECT_NE(m->currentHUD, dead);
    EXPECT_NE(data_->io.mouse.linkNodeA, dead);
  }
  EXPECT_EQ(data_->io.gl.overlay.tags.textTagCount, 0);
  EXPECT_EQ(m->sortID[77], nullptr);
  EXPECT_EQ(m->sortID[78], nullptr);
  EXPECT_EQ(m->currentCam, cam);

  // A current camera released inside a deleted tree falls back to the main camera.
  NPnode* holder = pinRoot();
  // This camera hangs under a pin root, so it is released as part of that tree and not by a delete
  // of its own.
  NPnode* loadedCam = npNodeNew(kNodeCamera, holder, data_);
  npSelectNode(loadedCam, data_);
  npNodeDelete(holder, data_);
  EXPECT_EQ(m->currentCam, root(1));
  EXPECT_EQ(m->currentNode, root(1));
  EXPECT_NE(m->previousNode, loadedCam);
}

TEST_F(TreeTest, DeletingANodeWithAThousandChildren) {
  NPnode* r = pinRoot();
  for (int i = 0; i < 1000; i++) pin(r);
  int firstChild = r->children[0]->id;
  int rootId = r->id;
  int total = data_->map.nodeTotal;
  data_->io.deleteMsgCount = 0;
  out_->clear();
  npNodeDelete(r, data_);
  // One thousand children and r itself.
  EXPECT_EQ(data_->map.nodeTotal, total - 1001);
  EXPECT_EQ(out_->count("Delete Child id: "), 1000);
  EXPECT_EQ(out_->count("Delete id: "), 3);
  EXPECT_EQ(out_->count("id: " + std::to_string(rootId) + "   childCount: 1000"), 1);
  EXPECT_EQ(out_->count("   childCount: 0"), 1000);
  // Children go in list order.
  std::string t = out_->text();
  EXPECT_NE(t.find("Delete Child id: " + std::to_string(firstChild) + "   parent id: "),
            std::string::npos);
  // The space after the id makes the match exact; without it, id 12 would also be found in id 120.
  EXPECT_LT(t.find("Delete Child id: " + std::to_string(firstChild) + " "),
            t.find("Delete Child id: " + std::to_string(firstChild + 1) + " "));
  // The children were made one after another, so their ids run on from the first.
  for (int id = firstChild; id < firstChild + 1000; id++)
    ASSERT_EQ(data_->map.nodeID[id], nullptr) << id;
}

TEST_F(TreeTest, DeepChainsNeitherWalkNorDeleteByRecursion) {
  const int depth = 200000;  // far deeper than the call stack would allow
  NPnode* r = pinRoot();
  NPnode* n = r;
  for (int i = 0; i < depth; i++) n = pin(n);
  ASSERT_EQ(n->branch_level, depth);
  // The callback is a plain function pointer, so the lambda cannot capture locals and counts in
  // statics instead. They are reset before the walk because statics keep their values between
  // runs.
  static int visits;
  static int lastLevel;
  visits = 0;
  lastLevel = -1;
  npTraverseSubtree(
      [](NPnode* node, NPdata*) {
        if (visits == 0) lastLevel = node->branch_level;
        visits++;
      },
      r, data_);
  // The root is level 0 and the last pin is level 200000, which makes 200001 visits.
  EXPECT_EQ(visits, depth + 1);
  EXPECT_EQ(lastLevel, depth);  // the deepest node comes first
  npNodeDelete(r, data_);
  EXPECT_EQ(data_->map.nodeTotal, 7);
}

TEST_F(TreeTest, WalksVisitChildrenBeforeParentsAndLinksInEachList) {
  NPnode* r = pinRoot();
  NPnode* a = pin(r);
  NPnode* b = pin(r);
  NPnode* aa = pin(a);
  NPnode* link = npNodeNewLink(aa, b, data_);
  static std::vector<NPnode*> order;
  order.clear();
  npTraverseSubtree([](NPnode* node, NPdata*) { order.push_back(node); }, r, data_);
  // The link comes up twice, once in the list of aa and once in that of b, so a callback must bear
  // a second visit to the same node. The walk does not go on from the link to its target, or b
  // would also appear right after the first link.
  std::vector<NPnode*> expect = {link, aa, a, link, b, r};
  EXPECT_EQ(order, expect);

  // The whole walk gives 13 visits: 7 for the fixed nodes and the same six as above, with the link
  // again counted twice.
  order.clear();
  npTraverseTree([](NPnode* node, NPdata*) { order.push_back(node); }, data_);
  // world, the camera tree (three presets then the main camera), grid, HUD, then the pin tree
  ASSERT_EQ(order.size(), 7u + 6u);
  EXPECT_EQ(order[0], root(0));
  EXPECT_EQ(order[4], root(1));
  EXPECT_EQ(order[5], root(2));
  EXPECT_EQ(order[6], root(3));
  EXPECT_EQ(order.back(), r);
}

TEST_F(TreeTest, AWalkOverALoopedListStops) {
  NPnode* r = pinRoot();
  NPnode* a = pin(r);
  NPnode* b = pin(a);
  // A damaged tree: a's child lists its own grandparent.
  b->children[0] = r;
  b->childCount = 1;
  static int visits;
  visits = 0;
  npTraverseSubtree([](NPnode*, NPdata*) { visits++; }, r, data_);
  EXPECT_TRUE(out_->has("err 4496"));
  EXPECT_LT(visits, 100);
  // Takes the loop out again, so that the damaged list does not outlast the test body.
  b->childCount = 0;
  b->children[0] = nullptr;
}

TEST_F(TreeTest, HidePinsByLevel) {
  NPnode* r = pinRoot();
  NPnode* l1 = pin(r);
  NPnode* l2 = pin(l1);
  NPnode* l3 = pin(l2);
  NPnode* cam = npNodeNew(kNodeCamera, root(1), data_);
  // The camera is put deeper than the hide level, so only its type can keep it visible.
  cam->branch_level = 5;
  // A pin is hidden when its level is at or above hideLevel: with 2, levels 0 and 1 show while 2
  // and 3 hide. With 0 even the pin root hides, and -1 shows them all again.
  data_->io.hideLevel = 2;
  npTraverseTree(npHidePinByLevelCB, data_);
  EXPECT_EQ(r->hide, 0);
  EXPECT_EQ(l1->hide, 0);
  EXPECT_EQ(l2->hide, 1);
  EXPECT_EQ(l3->hide, 1);
  EXPECT_EQ(cam->hide, 0);  // only pins
  data_->io.hideLevel = -1;
  npTraverseTree(npHidePinByLevelCB, data_);
  EXPECT_EQ(l2->hide, 0);
  EXPECT_EQ(l3->hide, 0);
  data_->io.hideLevel = 0;
  npTraverseTree(npHidePinByLevelCB, data_);
  EXPECT_EQ(r->hide, 1);

  l1->tag_mode = 2;
  cam->tag_mode = 2;
  npTraverseTree(npPinTagsOffCB, data_);
  EXPECT_EQ(l1->tag_mode, 0);
  EXPECT_EQ(cam->tag_mode, 2);
}

TEST_F(TreeTest, SelectNodeByType) {
  NPmap* m = &data_->map;
  NPnode* item = npNodeNew(kNodeHUD, root(3), data_);
  NPnode* current = m->currentNode;
  npSelectNode(item, data_);
  EXPECT_EQ(m->currentHUD, item);
  // A HUD item fills its own pointer and does not become the current node, yet previousNode is
  // still updated and then equals currentNode.
  EXPECT_EQ(m->currentNode, current);
  EXPECT_EQ(m->previousNode, current);

  npSelectNode(root(0), data_);
  EXPECT_TRUE(out_->has("Err 6842 - node type unknown"));
  EXPECT_EQ(m->currentNode, current);

  NPnode* r = pinRoot();
  NPnode* leaf = pin(pin(r));
  npSelectNode(leaf, data_);
  EXPECT_EQ(m->currentPin, leaf);
  EXPECT_EQ(m->currentRootIndex, 4);
  EXPECT_EQ(m->pinRootIndex, 4);
  // A null node stands for the current camera. The root index moves to the camera's root, while
  // currentPin keeps the leaf so the pin selection is not lost.
  npSelectNode(nullptr, data_);  // the current camera
  EXPECT_EQ(m->currentNode, root(1));
  EXPECT_EQ(m->currentRootIndex, 1);
  EXPECT_EQ(m->currentPin, leaf);
  npSelectNode(root(2), data_);
  EXPECT_EQ(m->currentGrid, root(2));
  EXPECT_EQ(m->currentRootIndex, 2);

  // Without a current camera, null has nothing to fall back on, and the call reports an error.
  m->currentCam = nullptr;
  npSelectNode(nullptr, data_);
  EXPECT_TRUE(out_->has("Err 6841 - currentCam is NULL"));
}

}  // namespace
