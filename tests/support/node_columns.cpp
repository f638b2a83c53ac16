/*
 * Builds a small node scene in which the table-driven columns hold recognisable values, and
 * compares the rows it writes before a save with those of the loaded copy. The calls go in order:
 * make the scene, take its rows, save and load elsewhere, then check. The comparison is on the
 * written text, column by column, so a failure names the node and the column. The column table
 * decides both which fields are filled and which are compared in a special way, such as ids.
 */
#include "support/node_columns.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/fields.h"
#include "core/node.h"
#include "files/node_csv.h"
#include "render/gl_types.h"

namespace {

// Empty fields are kept, so that a part's index is its column number: "a,,b" gives three parts,
// "a," gives two and an empty text gives one.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(',', start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

void npTestFillColumns(NPnode* node, int seed) {
  const NPnodeColumnTable* table = npNodeColumns();
  ASSERT_NE(table, nullptr);
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    const NPnodeColumn* column = &table->columns[c];
    // Columns the readers do not store straight into a field, such as ids, keep what the node was
    // made with.
    if (column->read != kNPreadField) continue;
    // Seed 1 gives column 7 the value 1107 and seed 2 gives it 2107, so swapped columns and
    // swapped nodes both show.
    int whole = seed * 1000 + 100 + c;
    NPcolumnValue value;
    switch (column->rule) {
      case kNPruleFloat:
        if (column->type == kNPtypeIntXYZ)
          value.f = (float)whole;
        else
          value.f = (float)((c + seed) % 63 + 1) / 64.0f * ((c % 2) ? 1.0f : -1.0f);
        break;
      case kNPruleSigned: value.i = -whole; break;
      // Stays within 2 to 201, which fits a byte and avoids 0 and 1: seed 1 gives column 5 the
      // value 2 + 21 = 23.
      case kNPruleByte: value.i = 2 + (seed * 16 + c) % 200; break;
      default: value.i = whole; break;
    }
    npNodeColumnSet(node, column, value);
  }
}

std::vector<std::string> npTestRowColumns(NPnode* node, NPdata* data) {
  char text[kNPnodeRowMax];
  int n = npWriteNodeRow(text, node, data);
  // A count of zero or less becomes an empty row, which splits into one empty part and so fails
  // the callers' column count check.
  std::string row(text, (size_t)(n > 0 ? n : 0));
  if (!row.empty() && row.back() == '\n') row.pop_back();
  return split(row);
}

NPtestColumnScene npTestColumnScene(NPdata* data) {
  NPtestColumnScene scene;
  scene.root = npNodeNew(kNodePin, nullptr, data);
  scene.s = npNodeNew(kNodePin, scene.root, data);
  scene.c = npNodeNew(kNodePin, scene.s, data);
  // EXPECT and a plain return, because gtest's ASSERT macros only work in functions that return
  // void. The caller then gets a scene with null members.
  EXPECT_TRUE(scene.root && scene.s && scene.c);
  if (!scene.root || !scene.s || !scene.c) return scene;
  scene.link = npNodeNewLink(scene.s, scene.root, data);
  EXPECT_NE(scene.link, nullptr);
  scene.root->topo = kNPtopoSphere;
  npTestFillColumns(scene.s, 1);
  npTestFillColumns(scene.c, 2);
  return scene;
}

NPtestColumnRows npTestColumnRows(const NPtestColumnScene& scene, NPdata* data) {
  NPtestColumnRows rows;
  rows.root = npTestRowColumns(scene.root, data);
  rows.s = npTestRowColumns(scene.s, data);
  rows.c = npTestRowColumns(scene.c, data);
  rows.link = npTestRowColumns(scene.link, data);
  // The comparison pin lives only while its row is taken, so it is not left among the nodes that a
  // save would write.
  NPnode* fresh = npNodeNew(kNodePin, nullptr, data);
  rows.fresh = npTestRowColumns(fresh, data);
  npNodeDelete(fresh, data);
  return rows;
}

void npTestExpectColumnsBack(const NPtestColumnRows& before, const NPtestColumnScene& loaded,
                             NPdata* data) {
  const NPnodeColumnTable* table = npNodeColumns();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(before.fresh.size(), (size_t)kNPnodeColumnCount);
  // every column but size holds something other than a new node's value somewhere
  std::vector<std::string> unchanged;
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    const std::string& fresh = before.fresh[(size_t)c];
    // The root's row is left out here: a column must differ from a new pin's in S, C or the link
    // to count as tested.
    if (before.s[(size_t)c] == fresh && before.c[(size_t)c] == fresh &&
        before.link[(size_t)c] == fresh)
      unchanged.push_back(table->columns[c].name);
  }
  // Comparing the whole list makes a failure print the names of the columns that were never
  // varied.
  EXPECT_EQ(unchanged, std::vector<std::string>{"size"});  // always 420

  ASSERT_TRUE(loaded.root && loaded.s && loaded.c && loaded.link);
  EXPECT_EQ(loaded.s->parent, loaded.root);
  EXPECT_EQ(loaded.c->parent, loaded.s);
  EXPECT_EQ(loaded.link->parent, loaded.s);
  ASSERT_EQ(loaded.link->type, kNodeLink);
  // Checked first, since children[0] is read next.
  ASSERT_GT(loaded.link->childCapacity, 0);
  EXPECT_EQ(loaded.link->children[0], loaded.root);

  struct Pair {
    const char* what;
    const std::vector<std::string>* before;
    NPnode* node;
  };
  const Pair pairs[] = {{"R", &before.root, loaded.root},
                        {"S", &before.s, loaded.s},
                        {"C", &before.c, loaded.c},
                        {"L", &before.link, loaded.link}};
  for (const Pair& pair : pairs) {
    std::vector<std::string> now = npTestRowColumns(pair.node, data);
    ASSERT_EQ(now.size(), (size_t)kNPnodeColumnCount) << pair.what;
    for (int c = 0; c < kNPnodeColumnCount; c++) {
      const NPnodeColumn& column = table->columns[c];
      const std::string& was = (*pair.before)[(size_t)c];
      switch (column.write) {
        case kNPwriteId:  // the loader gives the nodes it makes new ids
          // Compared with the id the loaded node has now, not with the saved text.
          EXPECT_EQ(now[(size_t)c], std::to_string(pair.node->id)) << pair.what;
          continue;
        case kNPwriteParentId:
          EXPECT_EQ(now[(size_t)c], std::to_string(pair.node->parent ? pair.node->parent->id : 0))
              << pair.what;
          continue;
        case kNPwriteLinkTarget:
          EXPECT_EQ(now[(size_t)c],
                    pair.node == loaded.link ? std::to_string(loaded.root->id) : "0")
              << pair.what;
          continue;
        default: break;
      }
      // Some columns are read as an id without being written as one of the kinds above, so the
      // read kind is looked at too.
      if (column.read == kNPreadId) {  // a new id, as above
        EXPECT_EQ(now[(size_t)c], std::to_string(pair.node->id)) << pair.what;
        continue;
      }
      // each child made under a node becomes its current child
      if (c == npNodeColumnIndex("child_index") && pair.node->childCount > 0) continue;
      EXPECT_EQ(now[(size_t)c], was) << pair.what << " " << column.name;
    }
  }
}
