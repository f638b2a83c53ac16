// The load sort: rows in any order become a tree; rows that cannot be placed are reported.
#include "fuzz/tree_check.h"
#include "scene_util.h"

namespace {

// One row of the node table, its fields in the order the braces fill them. `parentId` and
// `childId` are row ids, not node pointers, so a row may name one that comes later in the list.
// Rows at level 0 give parent 0.
struct Row {
  int id, type, level, parentId;
  int childId;  // a link's target row
};

// Tests feed rows through `load` and then find the nodes by row id with `row`. Those that need a
// node pointer from before the sort, or a load stopped halfway, call the map functions themselves.
class LoadSortTest : public SceneTest {
 protected:
  // Reads rows as the node table reader does, then sorts.
  void load(std::initializer_list<Row> rows) {
    // Empties the id table and the queue, so that a row from an earlier load in the same test
    // cannot be found as a parent.
    npMapSortClear(data_);
    for (const Row& r : rows) {
      NPnode* n = npMapNodeAdd(r.id, r.type, r.level, r.parentId, kNPmapNode, data_);
      // A refused row gives no node, hence the null test. Until the sort runs, `child_index` of a
      // link carries the row id of its target; once the link is wired the target is in
      // `children[0]` and the index is back at 0.
      if (n && n->type == kNodeLink) n->child_index = r.childId;
    }
    // Settles the rows that had to wait because their parent or link target was not known when
    // they were read.
    npMapSort(data_);
  }
  // Plain array access without a range check, so `id` must lie inside the table. Null means that
  // the row made no node or that its node has been deleted.
  NPnode* row(int id) { return data_->map.sortID[id]; }
};

// Rows 11, 12 and 13 come before root row 10, so row 11 has to wait although row 12 already names
// it as parent. The result must be the same tree as in parent-first order: 10 over 11 and 13, with
// 12 below 11.
TEST_F(LoadSortTest, ChildrenBeforeTheirParentsAreAttached) {
  load({{11, kNodePin, 1, 10, 0}, {12, kNodePin, 2, 11, 0}, {13, kNodePin, 1, 10, 0},
        {10, kNodePin, 0, 0, 0}});
  NPnode* r = row(10);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->childCount, 2);
  // Children are listed in the order their rows were read, 11 before 13.
  EXPECT_EQ(r->children[0], row(11));
  EXPECT_EQ(r->children[1], row(13));
  EXPECT_EQ(row(12)->parent, row(11));
  EXPECT_EQ(row(11)->branch_level, 1);
  EXPECT_EQ(row(12)->branch_level, 2);
  // Nodes wait under the world root until they are placed, so an empty child list here shows that
  // none was left behind.
  EXPECT_EQ(root(0)->childCount, 0);
  EXPECT_TRUE(out_->has("orphan node id: 11   parent_id: 10"));
  EXPECT_TRUE(out_->has("orphan id: 11 attached to parent_id: 10"));
  EXPECT_TRUE(out_->has("orphan id: 13 attached to parent_id: 10"));
}

// Each case holds one bad row, or a pair of bad ones, and names a row that must be gone after the
// sort. The cases share one scene, so the loop also checks what survived and then removes it
// before the next case.
TEST_F(LoadSortTest, RowsThatCannotBePlacedAreDeletedWithTheirWarning) {
  struct Case {
    const char* name;
    std::initializer_list<Row> rows;
    // In the loop 40 -> 41 -> 40 this is 41, the row whose deletion is checked.
    int gone;  // the row id that must not survive
    const char* warning;
  } cases[] = {
      {"missing parent", {{10, kNodePin, 0, 0, 0}, {21, kNodePin, 1, 99, 0}}, 21,
       "warn 4836 - orphan id: 21  missing parent_id: 99"},
      {"missing link target", {{10, kNodePin, 0, 0, 0}, {22, kNodeLink, 1, 10, 98}}, 22,
       "warn 4837 - link id: 22  missing child_id: 98"},
      {"parent is the world root", {{1, kNodeDefault, 0, 0, 0}, {23, kNodePin, 1, 1, 0}}, 23,
       "warn 4839 - del orphan id: 23   parent_id: 1"},
      {"link from the world root",
       {{1, kNodeDefault, 0, 0, 0}, {10, kNodePin, 0, 0, 0}, {29, kNodeLink, 1, 1, 10}}, 29,
       "warn 4839 - del orphan id: 29   parent_id: 1"},
      {"parent out of range", {{24, kNodePin, 1, 5000000, 0}}, 24,
       "err 4834 - id: 5000000 out of range, npMapSortAdd()"},
      {"parent is a link",
       {{10, kNodePin, 0, 0, 0}, {11, kNodePin, 0, 0, 0}, {25, kNodeLink, 1, 10, 11},
        {26, kNodePin, 2, 25, 0}},
       26, "warn 4836 - orphan id: 26  missing parent_id: 25"},
      {"link to a link",
       {{10, kNodePin, 0, 0, 0}, {11, kNodePin, 0, 0, 0}, {25, kNodeLink, 1, 10, 11},
        {27, kNodeLink, 1, 10, 25}},
       27, "warn 4837 - link id: 27  missing child_id: 25"},
      {"link to itself", {{10, kNodePin, 0, 0, 0}, {28, kNodeLink, 1, 10, 28}}, 28,
       "warn 4837 - link id: 28  missing child_id: 28"},
      {"parents in a loop", {{40, kNodePin, 1, 41, 0}, {41, kNodePin, 2, 40, 0}}, 41,
       "warn 4838"},
      {"its own parent", {{42, kNodePin, 1, 42, 0}}, 42, "warn 4838"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages of the previous case would otherwise satisfy the search for this one's warning.
    out_->clear();
    int before = data_->map.nodeTotal;
    load(c.rows);
    EXPECT_EQ(row(c.gone), nullptr);
    EXPECT_TRUE(out_->has(c.warning)) << out_->text();
    // Whatever survived hangs from a real root.
    for (int id = 1; id < 100; id++) {
      // The rows that get a node in these cases have ids below 100, so this scan covers them.
      NPnode* n = row(id);
      // A node at level 0 is a root itself and has no parent to check.
      if (!n || n->branch_level == 0) continue;
      EXPECT_NE(n->parent, root(0)) << id;
      // Index 0 is the world root, so a result above 0 means that climbing from the node ends at a
      // different root.
      EXPECT_GT(npRootIndex(n, data_), 0) << id;
    }
    // No list names a released node.
    for (int i = 0; i < data_->map.nodeRootCount; i++) {
      NPnode* r = data_->map.roots[i];
      // A child's own id must lead back to the same pointer in `nodeID`. An entry left behind for
      // a deleted node would fail this.
      for (int k = 0; k < r->childCount; k++) EXPECT_EQ(data_->map.nodeID[r->children[k]->id], r->children[k]);
    }
    // An upper bound is enough, since the number of survivors differs by case; a row may add one
    // node at most.
    EXPECT_LE(data_->map.nodeTotal, before + (int)c.rows.size());
    // Indices 0 to 3 are the fixed roots and stay. Deleting a root closes the gap in the list, so
    // `i--` makes the loop visit the same index again: with roots at 4 and 5, the second one moves
    // to 4 and is deleted next.
    for (int i = 4; i < data_->map.nodeRootCount; i++) npNodeDelete(data_->map.roots[i--], data_);
  }
}

// Neither end of link 20 exists when its row is read. The link must still end up with 10 as parent
// and 11 as target, and appear in the child lists of both.
TEST_F(LoadSortTest, ALinkReadBeforeItsParentIsListedUnderBothEnds) {
  load({{20, kNodeLink, 1, 10, 11}, {10, kNodePin, 0, 0, 0}, {11, kNodePin, 0, 0, 0}});
  NPnode* link = row(20);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->parent, row(10));
  EXPECT_EQ(link->children[0], row(11));
  // The row id 11 was a temporary value and must not stay in the field after the wiring.
  EXPECT_EQ(link->child_index, 0);
  EXPECT_TRUE(lists(row(10), link));
  EXPECT_TRUE(lists(row(11), link));
  EXPECT_EQ(link->branch_level, 1);
  EXPECT_TRUE(out_->has("link id: 20   parent_id: 10"));
}

// With both ends known the link is wired as it is read. The missing "attached" message shows that
// it did not go through the queue.
TEST_F(LoadSortTest, ALinkAfterItsEndsIsWired) {
  load({{10, kNodePin, 0, 0, 0}, {12, kNodePin, 1, 10, 0}, {11, kNodePin, 0, 0, 0},
        {20, kNodeLink, 2, 12, 11}});
  NPnode* link = row(20);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->parent, row(12));
  EXPECT_EQ(link->children[0], row(11));
  EXPECT_TRUE(lists(row(12), link));
  EXPECT_TRUE(lists(row(11), link));
  EXPECT_FALSE(out_->has("attached"));
}

// Row 50 is first attached to 51, and then 51 is deleted because 99 does not exist. The deletion
// must take 50 along and clear both table entries, or `row(50)` would return a released node.
TEST_F(LoadSortTest, AChildOfARowDeletedLaterInThePassGoesWithIt) {
  int before = data_->map.nodeTotal;
  load({{50, kNodePin, 2, 51, 0}, {51, kNodePin, 1, 99, 0}});
  EXPECT_EQ(row(50), nullptr);
  EXPECT_EQ(row(51), nullptr);
  EXPECT_EQ(data_->map.nodeTotal, before);
  EXPECT_TRUE(out_->has("orphan id: 50 attached to parent_id: 51"));
  EXPECT_TRUE(out_->has("warn 4836 - orphan id: 51  missing parent_id: 99"));
}

// Root rows of the default, camera and grid types stand for fixed roots 0, 1 and 2, and the first
// three camera rows under the main camera for its presets. They reuse the existing nodes, so
// pointers held elsewhere stay valid.
TEST_F(LoadSortTest, TheFixedRootsAndPresetCamerasAreUpdatedInPlace) {
  int before = data_->map.nodeTotal;
  load({{1, kNodeDefault, 0, 0, 0}, {2, kNodeCamera, 0, 0, 0}, {3, kNodeCamera, 1, 2, 0},
        {4, kNodeCamera, 1, 2, 0}, {5, kNodeCamera, 1, 2, 0}, {6, kNodeGrid, 0, 0, 0},
        {7, kNodeCamera, 1, 2, 0}});
  EXPECT_EQ(row(1), root(0));
  EXPECT_EQ(row(2), root(1));
  EXPECT_EQ(row(6), root(2));
  for (int i = 0; i < 3; i++) EXPECT_EQ(row(3 + i), root(1)->children[i]);
  // A further camera row at level 1 is a new camera under the main camera.
  EXPECT_EQ(row(7)->parent, root(1));
  EXPECT_EQ(root(1)->childCount, 4);
  // Seven rows add a single node, the camera of row 7.
  EXPECT_EQ(data_->map.nodeTotal, before + 1);
}

// Each of the five rows must give one "unknown" message and no node. A video row is refused here
// because it is a root row; under a parent the same type is accepted.
TEST_F(LoadSortTest, RootRowsOfOtherTypesAreRefused) {
  int before = data_->map.nodeTotal;
  load({{60, kNodeVideo, 0, 0, 0}, {61, kNodeType3, 0, 0, 0}, {62, kNodeType4, 0, 0, 0},
        {63, kNodeLink, 0, 0, 0}, {64, kNodeHUD, 0, 0, 0}});
  EXPECT_EQ(out_->count("unknown"), 5);
  EXPECT_TRUE(out_->has("err 4840 - id: 63 type: 7 unknown"));
  EXPECT_EQ(data_->map.nodeTotal, before);
}

// A repeated id: each queued row still finishes the node made for it, and rows after the repeat
// that name the id as their parent take the later node.
TEST_F(LoadSortTest, ARepeatedIdFinishesEachRowsOwnNode) {
  // The rows are added by hand because the table can name just one of the two nodes with id 70,
  // and the test needs both pointers.
  int before = data_->map.nodeTotal;
  npMapSortClear(data_);
  NPnode* first = npMapNodeAdd(70, kNodePin, 1, 80, kNPmapNode, data_);
  NPnode* second = npMapNodeAdd(70, kNodePin, 1, 81, kNPmapNode, data_);
  // Row 90 is read after the repeat, so id 70 already means `second`.
  NPnode* child = npMapNodeAdd(90, kNodePin, 2, 70, kNPmapNode, data_);
  npMapNodeAdd(80, kNodePin, 0, 0, kNPmapNode, data_);
  npMapNodeAdd(81, kNodePin, 0, 0, kNPmapNode, data_);
  npMapSort(data_);
  EXPECT_TRUE(out_->has("warning 4834 - id: 70 previously used in table, overwriting"));
  EXPECT_TRUE(out_->has("warn 4841 - id: 70 joins a type 5 row and a type 5 row under parent_id: 81"));
  EXPECT_EQ(first->parent, row(80));
  EXPECT_EQ(second->parent, row(81));
  EXPECT_EQ(child->parent, second);
  // Both nodes of id 70 count, along with 90, 80 and 81.
  EXPECT_EQ(data_->map.nodeTotal, before + 5);
  // An empty string is the result for a tree without a fault; otherwise the text tells what is
  // wrong.
  EXPECT_EQ(npCheckTree(data_), "");
}

// Rows that reuse the fixed roots' ids never move the fixed roots: a fixed root listed under a
// pin as well would be freed by a Delete while still a root.
TEST_F(LoadSortTest, RowsReusingTheFixedRootsIdsNeverMoveThem) {
  NPnode* world = root(0);
  NPnode* camera = root(1);
  NPnode* grid = root(2);
  // Each pin row waits for 99 while a fixed root's row takes over its id. If the sort looked the
  // waiting node up by id instead of keeping its pointer, it would hang the fixed root under 99.
  load({{7, kNodePin, 1, 99, 0}, {7, kNodeCamera, 0, 0, 0}, {8, kNodePin, 1, 99, 0},
        {8, kNodeDefault, 0, 0, 0}, {1, kNodePin, 1, 99, 0}, {1, kNodeDefault, 0, 0, 0},
        {6, kNodePin, 1, 99, 0}, {6, kNodeGrid, 0, 0, 0}, {99, kNodePin, 0, 0, 0}});
  EXPECT_EQ(root(0), world);
  EXPECT_EQ(root(1), camera);
  EXPECT_EQ(root(2), grid);
  for (NPnode* fixed : {world, camera, grid, root(3)}) EXPECT_EQ(fixed->parent, nullptr);
  ASSERT_EQ(npCheckTree(data_), "");
  NPnode* pins = row(99);
  ASSERT_NE(pins, nullptr);
  // The four are the pins of rows 7, 8, 1 and 6.
  EXPECT_EQ(pins->childCount, 4);
  npNodeDelete(pins, data_);
  // Deleting the main camera must leave it in place as root 1.
  npNodeDelete(camera, data_);
  EXPECT_EQ(root(1), camera);
  EXPECT_EQ(npCheckTree(data_), "");
}

// `npNodeAttach` must refuse each of the five with a warning and leave its parent alone: null for
// the roots, `root(3)` for the HUD item.
TEST_F(LoadSortTest, AttachNeverMovesAFixedRootOrAHUDItem) {
  NPnode* r = pinRoot();
  NPnode* hud = npNodeNew(kNodeHUD, root(3), data_);
  for (NPnode* locked : {root(0), root(1), root(2), root(3), hud}) {
    NPnode* parent = locked->parent;
    npNodeAttach(locked, r, data_);
    EXPECT_EQ(locked->parent, parent) << "id " << locked->id;
  }
  EXPECT_EQ(r->childCount, 0);
  EXPECT_EQ(out_->count("warn 4838 - id: "), 5);
  EXPECT_EQ(npCheckTree(data_), "");
}

// Every node a load makes is reachable from a root; a row whose node could never be placed is
// reported and makes none.
TEST_F(LoadSortTest, EveryNodeALoadMakesIsReachable) {
  struct Case {
    const char* name;
    std::initializer_list<Row> rows;
    const char* report;
  } cases[] = {
      {"id 0, parent missing", {{10, kNodePin, 0, 0, 0}, {0, kNodePin, 1, 99, 0}},
       "err 4833 - id: 0 out of range, npMapSortAdd()"},
      {"negative id, parent missing", {{-5, kNodePin, 1, 99, 0}},
       "err 4833 - id: -5 out of range, npMapSortAdd()"},
      {"id past the table, parent later",
       {{4002200, kNodePin, 1, 10, 0}, {10, kNodePin, 0, 0, 0}},
       "err 4833 - id: 4002200 out of range, npMapSortAdd()"},
      {"link with id 0", {{10, kNodePin, 0, 0, 0}, {0, kNodeLink, 1, 10, 10}},
       "err 4833 - id: 0 out of range, npMapSortAdd()"},
      {"repeated id, parent missing",
       {{10, kNodePin, 0, 0, 0}, {11, kNodePin, 1, 99, 0}, {11, kNodePin, 1, 10, 0}},
       "warn 4836 - orphan id: 11  missing parent_id: 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_->clear();
    // Nodes from earlier cases stay in the scene, so the tree check covers what has built up so
    // far.
    load(c.rows);
    EXPECT_TRUE(out_->has(c.report)) << out_->text();
    EXPECT_EQ(npCheckTree(data_), "");
  }
}

// The type is checked before the parent: row 14 is reported as unknown, although its parent 99 is
// missing too.
TEST_F(LoadSortTest, HUDAndUnknownTypeRowsUnderAParentMakeNoNode) {
  int before = data_->map.nodeTotal;
  load({{10, kNodePin, 0, 0, 0}, {11, kNodeHUD, 1, 10, 0}, {12, 9, 1, 10, 0},
        {13, -1, 1, 10, 0}, {14, kNodeHUD, 1, 99, 0}, {15, kNodeVideo, 1, 10, 0}});
  EXPECT_TRUE(out_->has("err 4840 - id: 11 type: 8 unknown"));
  EXPECT_TRUE(out_->has("err 4840 - id: 12 type: 9 unknown"));
  EXPECT_TRUE(out_->has("err 4840 - id: 13 type: -1 unknown"));
  EXPECT_TRUE(out_->has("err 4840 - id: 14 type: 8 unknown"));
  EXPECT_EQ(row(11), nullptr);
  EXPECT_EQ(data_->map.nodeTotal, before + 2);  // the pin root and the video node
  EXPECT_EQ(row(15)->parent, row(10));
  EXPECT_EQ(npCheckTree(data_), "");
}

// Id 0 is below the usable range and 4002200 is past its end; root rows are checked like child
// rows.
TEST_F(LoadSortTest, OutOfRangeIdsAreReported) {
  load({{0, kNodePin, 0, 0, 0}, {4002200, kNodePin, 0, 0, 0}});
  EXPECT_TRUE(out_->has("err 4833 - id: 0 out of range, npMapSortAdd()"));
  EXPECT_TRUE(out_->has("err 4833 - id: 4002200 out of range, npMapSortAdd()"));
}

// All ten rows name the missing parent 999. The limits apply to the messages alone, and the nodes
// beyond them must be deleted just the same.
TEST_F(LoadSortTest, WarningsOnlyForTheFirstSixQueueEntries) {
  npMapSortClear(data_);
  for (int id = 100; id < 110; id++) npMapNodeAdd(id, kNodePin, 1, 999, kNPmapNode, data_);
  npMapSort(data_);
  EXPECT_EQ(out_->count("warn 4836"), 6);
  EXPECT_EQ(out_->count("orphan node id: "), 5);
  for (int id = 100; id < 110; id++) EXPECT_EQ(row(id), nullptr);
}

TEST_F(LoadSortTest, SortClearEmptiesTheTableAndQueue) {
  npMapSortClear(data_);
  npMapNodeAdd(10, kNodePin, 0, 0, kNPmapNode, data_);
  npMapNodeAdd(11, kNodePin, 1, 12, kNPmapNode, data_);
  // Set by hand so that the clear has a value to reset.
  data_->map.loadedCount = 2;
  // Row 11 must really be waiting, or a count of 0 after the clear would prove nothing.
  ASSERT_EQ(data_->map.orphanCount, 1);
  npMapSortClear(data_);
  EXPECT_EQ(row(10), nullptr);
  EXPECT_EQ(row(11), nullptr);
  EXPECT_EQ(data_->map.orphanCount, 0);
  EXPECT_EQ(data_->map.orphanID[0], 0);
  EXPECT_EQ(data_->map.loadedCount, 0);
}

// The id table outlives the load, so a later delete has to clear the entries of the node and of
// its children.
TEST_F(LoadSortTest, LoadedNodesCanBeDeletedAfterTheLoad) {
  load({{10, kNodePin, 0, 0, 0}, {11, kNodePin, 1, 10, 0}, {12, kNodeCamera, 1, 2, 0}});
  NPnode* r = row(10);
  npNodeDelete(r, data_);
  EXPECT_EQ(row(10), nullptr);
  EXPECT_EQ(row(11), nullptr);
  // A preset camera named by two rows is forgotten under both when it goes.
  npMapSortClear(data_);
  npMapNodeAdd(3, kNodeCamera, 1, 2, kNPmapNode, data_);
  // Enters the same camera a second time under id 9. The delete must therefore clear each entry
  // that points to the node, not just the first one found.
  npMapSortAdd(9, 2, root(1)->children[0], data_);
  NPnode* cam = root(1)->children[0];
  npNodeDelete(cam, data_);
  EXPECT_EQ(row(3), nullptr);
  EXPECT_EQ(row(9), nullptr);
}

// Moving `a` below its own child `b` would cut the pair off from the root in a cycle, so it is
// refused. A legal move takes the whole branch along, empties the old parent's list and keeps the
// node's id.
TEST_F(LoadSortTest, AttachRefusesWhatWouldBreakTheTree) {
  NPnode* r = pinRoot();
  NPnode* a = pin(r);
  NPnode* b = pin(a);
  npNodeAttach(a, b, data_);  // below itself
  EXPECT_EQ(a->parent, r);
  npNodeAttach(nullptr, r, data_);
  EXPECT_TRUE(out_->has("err 4835 - node or nodeParent is NULL"));
  NPnode* other = pinRoot();
  npNodeAttach(a, other, data_);
  EXPECT_EQ(a->parent, other);
  EXPECT_EQ(r->childCount, 0);
  EXPECT_EQ(a->branch_level, 1);
  EXPECT_EQ(b->branch_level, 2);
  EXPECT_EQ(data_->map.nodeID[a->id], a);  // moved nodes stay pickable
}

TEST_F(LoadSortTest, BranchLevelsFollowTheTree) {
  NPnode* r = pinRoot();
  NPnode* a = pin(r);
  NPnode* b = pin(a);
  NPnode* c = pin(b);
  // Wrong levels on purpose. The update takes the level of `a` from its parent, 0 + 1, and counts
  // on from there to `b` and `c`.
  a->branch_level = b->branch_level = c->branch_level = 9;
  npUpdateBranchLevel(a);
  EXPECT_EQ(a->branch_level, 1);
  EXPECT_EQ(b->branch_level, 2);
  EXPECT_EQ(c->branch_level, 3);
}

}  // namespace
