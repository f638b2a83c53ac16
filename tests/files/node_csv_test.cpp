#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/npdata.h"
#include "files/file.h"
#include "files/node_csv.h"
#include "support/fixture.h"
#include "support/full_disk.h"
#include "support/node_columns.h"
#include "tests/files/files_util.h"

namespace {

class NodeTable : public NPdataTest {
 protected:
  NPtempDir dir_;

  std::vector<std::vector<std::string>> savedRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = npTestSplit(npTestReadFile(path), '\n');
    for (size_t i = 1; i < lines.size(); i++) rows.push_back(npTestSplit(lines[i], ','));
    return rows;
  }
  NPnode* lastRoot() { return data_->map.roots[data_->map.nodeRootCount - 1]; }
};

TEST(NodeTableHeader, HeaderComesFromTheFieldTable) {
  std::string header = npTestHeader();
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header.back(), '\n');
  EXPECT_EQ(header.rfind("id,type,data,selected,parent", 0), 0u);
  std::vector<std::string> names = npTestNodeColumns();
  ASSERT_EQ(names.size(), 94u);
  EXPECT_EQ(names[21], "rotate_vec_x");
  EXPECT_EQ(names[24], "rotate_vec_s");
  EXPECT_EQ(names[55], "color_r");
  EXPECT_EQ(names[58], "color_a");
  EXPECT_EQ(names[92], "record_id");
  EXPECT_EQ(names[93], "size");
  EXPECT_LT(header.size(), (size_t)kNPnodeHeaderMax);
  EXPECT_EQ(npWriteNodeHeader(nullptr, nullptr), 0);
}

TEST_F(NodeTable, FixedRootsOnlyWriteWorldCamerasAndGrid) {
  std::string path = dir_.file("roots.csv");
  ASSERT_EQ(npWriteNodeFile(path.c_str(), data_), 1);
  auto rows = savedRows(path);
  ASSERT_EQ(rows.size(), 6u);
  const int types[] = {kNodeDefault, kNodeCamera, kNodeCamera, kNodeCamera, kNodeCamera,
                       kNodeGrid};
  const int levels[] = {0, 0, 1, 1, 1, 0};
  for (size_t i = 0; i < rows.size(); i++) {
    ASSERT_EQ(rows[i].size(), 94u);
    EXPECT_EQ(std::stoi(rows[i][1]), types[i]) << i;
    EXPECT_EQ(std::stoi(rows[i][5]), levels[i]) << i;
    EXPECT_EQ(rows[i][93], "420");
    EXPECT_EQ(rows[i][0], rows[i][2]);  // the data column carries the id
  }
  EXPECT_EQ(rows[2][4], rows[1][0]);  // presets under the main camera
  EXPECT_NE(out_->text().find("Bytes Written: "), std::string::npos);
  EXPECT_EQ(data_->io.file.saveSelect, 0);
}

// A scene that holds a value other than a new node's in every column, through a file and back
// column by column (the columns the loader recomputes are named in npTestExpectColumnsBack).
TEST_F(NodeTable, EveryColumnComesBackThroughAFile) {
  NPtestColumnScene scene = npTestColumnScene(data_);
  ASSERT_NE(scene.link, nullptr);
  NPtestColumnRows before = npTestColumnRows(scene, data_);
  // each value column of S holds a value of its own, so a column read into another shows
  std::vector<std::string> names = npTestNodeColumns();
  for (int c = 9; c < 93; c++)
    for (int d = c + 1; d < 93; d++)
      if (before.s[c] == before.s[d]) ADD_FAILURE() << names[c] << " = " << names[d];

  std::string path = dir_.file("one.csv");
  ASSERT_EQ(npWriteNodeFile(path.c_str(), data_), 1);
  int rootsBefore = data_->map.nodeRootCount;
  npTestLoad(path, data_);
  ASSERT_EQ(data_->map.nodeRootCount, rootsBefore + 1);
  NPtestColumnScene loaded;
  loaded.root = lastRoot();
  ASSERT_NE(loaded.root, scene.root);
  ASSERT_EQ(loaded.root->childCount, scene.root->childCount);
  loaded.s = loaded.root->children[0];
  ASSERT_EQ(loaded.s->childCount, 2);
  for (int i = 0; i < 2; i++)
    (loaded.s->children[i]->type == kNodeLink ? loaded.link : loaded.c) = loaded.s->children[i];
  npTestExpectColumnsBack(before, loaded, data_);
}

// Floats that the six-decimal text cannot hold exactly: every save, load and save writes the
// same row, fifty times over.
TEST_F(NodeTable, SaveLoadSaveWritesTheSameFloats) {
  NPnode* n = npNodeNew(kNodePin, nullptr, data_);
  n->translate = {132.496307f, 0.1f, 1.0f / 3.0f};
  n->rotate = {-7.038531e-5f, 12345.6789f, 359.99997f};
  n->scale = {16777216.0f, 0.000001f, 2.7182817f};
  n->record_id = 44;
  char first[kNPnodeRowMax];
  npWriteNodeRow(first, n, data_);
  std::string path = dir_.file("cycle.csv");
  for (int cycle = 0; cycle < 50; cycle++) {
    data_->io.key.alt = 1;  // only the newest copy is written
    for (int r = 0; r < data_->map.nodeRootCount; r++) data_->map.roots[r]->selected = 0;
    n->selected = 1;
    ASSERT_EQ(npWriteNodeFile(path.c_str(), data_), 1);
    data_->io.key.alt = 0;
    npTestLoad(path, data_);
    NPnode* loaded = lastRoot();
    ASSERT_NE(loaded, n);
    char row[kNPnodeRowMax];
    npWriteNodeRow(row, loaded, data_);
    std::vector<std::string> a = npTestSplit(first, ',');
    std::vector<std::string> b = npTestSplit(row, ',');
    for (int c = 14; c < 49; c++) ASSERT_EQ(a[c], b[c]) << "cycle " << cycle << " column " << c;
    n = loaded;
  }
}

TEST_F(NodeTable, ALinkIsWrittenOnceUnderItsParentAndAltSavesSelectedTrees) {
  NPnode* a = npNodeNew(kNodePin, nullptr, data_);
  NPnode* a1 = npNodeNew(kNodePin, a, data_);
  NPnode* a2 = npNodeNew(kNodePin, a, data_);  // not selected: not written
  NPnode* b = npNodeNew(kNodePin, nullptr, data_);
  NPnode* b1 = npNodeNew(kNodePin, b, data_);
  NPnode* u = npNodeNew(kNodePin, nullptr, data_);  // not selected, with a selected child
  NPnode* u1 = npNodeNew(kNodePin, u, data_);
  NPnode* link = npNodeNewLink(a1, b1, data_);
  ASSERT_NE(link, nullptr);
  NPnode* self = npNodeNewLink(b1, b1, data_);  // listed twice in b1's list
  for (NPnode* node : {a, a1, b, b1, u1, link, self}) node->selected = 1;
  a->record_id = 1;
  a1->record_id = 2;
  a2->record_id = 3;
  b->record_id = 4;
  b1->record_id = 5;
  u->record_id = 6;
  u1->record_id = 7;

  // Saved whole, the link is listed under a1 and b1 but written once.
  std::string all = dir_.file("all.csv");
  ASSERT_EQ(npWriteNodeFile(all.c_str(), data_), 1);
  auto rows = savedRows(all);
  int linkRows = 0;
  int selfRows = 0;
  for (auto& row : rows) {
    if (row[0] == std::to_string(link->id)) {
      linkRows++;
      EXPECT_EQ(row[4], std::to_string(a1->id));
      EXPECT_EQ(row[6], std::to_string(b1->id));
    }
    if (row[0] == std::to_string(self->id)) selfRows++;
  }
  EXPECT_EQ(linkRows, 1);
  EXPECT_EQ(selfRows, 1);

  data_->io.key.alt = 1;
  std::string path = dir_.file("selected.csv");
  ASSERT_EQ(npWriteNodeFile(path.c_str(), data_), 1);
  EXPECT_EQ(data_->io.file.saveSelect, 0);
  data_->io.key.alt = 0;
  rows = savedRows(path);
  std::vector<int> ids;
  for (auto& row : rows) ids.push_back(std::stoi(row[0]));
  EXPECT_EQ(ids, (std::vector<int>{a->id, a1->id, link->id, b->id, b1->id, self->id}));

  // Read back, the link joins its new parent and its new target.
  npTestLoad(path, data_);
  auto a1s = npTestByRecord(data_, 2);
  auto b1s = npTestByRecord(data_, 5);
  ASSERT_EQ(a1s.size(), 2u);
  ASSERT_EQ(b1s.size(), 2u);
  EXPECT_EQ(npTestByRecord(data_, 3).size(), 1u);  // a2 and u1 were not saved
  EXPECT_EQ(npTestByRecord(data_, 7).size(), 1u);
  NPnode* a1New = a1s[1];
  NPnode* b1New = b1s[1];
  ASSERT_EQ(a1New->childCount, 1);
  NPnode* linkNew = a1New->children[0];
  EXPECT_EQ(linkNew->type, kNodeLink);
  EXPECT_EQ(linkNew->parent, a1New);
  EXPECT_EQ(linkNew->children[0], b1New);
  EXPECT_EQ(linkNew->child_index, 0);
  bool listed = false;
  for (int i = 0; i < b1New->childCount; i++) listed |= b1New->children[i] == linkNew;
  EXPECT_TRUE(listed);
}

TEST_F(NodeTable, NonFiniteFloatsAndFileSizesStillLoadBack) {
  NPnode* pin = npNodeNew(kNodePin, nullptr, data_);
  pin->translate.x = std::numeric_limits<float>::quiet_NaN();
  pin->scale.y = std::numeric_limits<float>::infinity();
  pin->rotate.z = -std::numeric_limits<float>::infinity();
  pin->size = 123456789;  // a FileViz pin keeps its file size here
  pin->record_id = 31;
  std::string path = dir_.file("odd.csv");
  ASSERT_EQ(npWriteNodeFile(path.c_str(), data_), 1);
  auto rows = savedRows(path);
  EXPECT_EQ(rows.back()[28], "0.000000");
  EXPECT_EQ(rows.back()[26], "0.000000");
  EXPECT_EQ(rows.back()[39], "0.000000");
  EXPECT_EQ(rows.back()[93], "420");
  out_->clear();
  npTestLoad(path, data_);
  EXPECT_EQ(out_->text().find("err 4257"), std::string::npos);
  auto loaded = npTestByRecord(data_, 31);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1]->translate.x, 0.0f);
  EXPECT_EQ(loaded[1]->size, 420);
}

TEST_F(NodeTable, StreamedInSmallBlocksTheFileIsTheSame) {
  // Enough rows that they are formatted on several threads, in one tree and across trees.
  for (int r = 0; r < 20; r++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data_);
    int children = r == 3 ? 6000 : 30;
    for (int c = 0; c < children; c++) npNodeNew(kNodePin, root, data_)->record_id = r * 10000 + c;
  }
  std::string whole = dir_.file("whole.csv");
  ASSERT_EQ(npWriteNodeFile(whole.c_str(), data_), 1);
  npSetFileBlockSize(700);  // many chunks, and writes within one root's tree
  std::string small = dir_.file("small.csv");
  ASSERT_EQ(npWriteNodeFile(small.c_str(), data_), 1);
  npSetFileBlockSize(0);
  std::string a = npTestReadFile(whole);
  EXPECT_GT(a.size(), 3000000u);
  EXPECT_EQ(a, npTestReadFile(small));
  // Row by row it is what npWriteNodeRow gives, in walk order.
  std::vector<std::string> lines = npTestSplit(a, '\n');
  NPnode* big = data_->map.roots[data_->map.nodeRootCount - 17];
  ASSERT_EQ(big->childCount, 6000);
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(std::to_string(big->id) + ",", 0) != 0) at++;
  ASSERT_LT(at + 6000, lines.size());
  for (int c = 0; c < 6000; c += 997) {
    char row[kNPnodeRowMax];
    int n = npWriteNodeRow(row, big->children[c], data_);
    EXPECT_EQ(lines[at + 1 + c] + "\n", std::string(row, n));
  }
}

TEST_F(NodeTable, AFailedWriteIsAFailure) {
  for (int i = 0; i < 50; i++) npNodeNew(kNodePin, nullptr, data_);
  data_->io.key.alt = 1;
  for (int r = 0; r < data_->map.nodeRootCount; r++) data_->map.roots[r]->selected = 1;
  std::string path = dir_.file("qaro0001node.csv");
  const std::string earlier = "id,type,data,selected,parent\nthe earlier scene\n";
  npTestWriteFile(path, earlier);
  data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console's queue
  out_->clear();
  {
    NPfailingWrites full(1000);  // the disk fills part way through the rows
    EXPECT_EQ(npWriteNodeFile(path.c_str(), data_), 0);
  }
  std::string text = out_->text();
  EXPECT_NE(text.find("err 4216 - file write failure after 1000 bytes: No space left on device"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Bytes Written"), std::string::npos) << text;
  EXPECT_EQ(data_->io.file.saveSelect, 0);
  EXPECT_EQ(npTestReadFile(path), earlier) << "the earlier file is kept byte for byte";
  EXPECT_EQ(npTestFolderFiles(dir_.path()).size(), 1u) << "no temporary file is left";
  bool shown = false;
  for (const std::string& line : npTestQueued(data_))
    if (line.find("err 4229 - save failed (No space left on device), the earlier file is kept: " +
                  path) == 0)
      shown = true;
  EXPECT_TRUE(shown) << text;

  // a device is not a file to save over
  out_->clear();
  EXPECT_EQ(npWriteNodeFile("/dev/full", data_), 0);
  EXPECT_NE(out_->text().find("err 4215 - file open failed, cannot write file"), std::string::npos);

  out_->clear();
  EXPECT_EQ(npWriteNodeFile("", data_), 0);
  EXPECT_NE(out_->text().find("err 4215 - file open failed, cannot write file"), std::string::npos);
  EXPECT_EQ(data_->io.file.saveSelect, 0);
}

TEST_F(NodeTable, LoadAppliesTopologyGridAndLinkDefaults) {
  std::string text = npTestHeader();
  // A pin root and children under parents of several topologies, all with topo 0.
  text += NPtestRow::node(kNodePin, 100, 0, 0, 1).set("topo", 0).text() + "\n";
  text += NPtestRow::node(kNodePin, 101, 0, 0, 2).set("topo", 3).text() + "\n";
  text += NPtestRow::node(kNodePin, 102, 101, 1, 3).set("topo", 0).text() + "\n";
  text += NPtestRow::node(kNodePin, 103, 0, 0, 4).set("topo", 6).text() + "\n";
  text += NPtestRow::node(kNodePin, 104, 103, 1, 5).set("topo", 0).text() + "\n";
  text += NPtestRow::node(kNodeGrid, 105, 101, 1, 6)
              .set("aux_a_x", "0").set("aux_a_y", "2.5").set("aux_a_z", "0.000000").text() + "\n";
  text += NPtestRow::node(kNodeLink, 106, 102, 2, 7).set("child_id", 104)
              .set("child_index", 55).text() + "\n";
  std::string path = dir_.file("defaults.csv");
  npTestWriteFile(path, text);
  npTestLoad(path, data_);

  EXPECT_EQ(npTestByRecord(data_, 1)[0]->topo, kNPtopoPin);
  EXPECT_EQ(npTestByRecord(data_, 3)[0]->topo, kNPtopoTorus);
  EXPECT_EQ(npTestByRecord(data_, 5)[0]->topo, kNPtopoPin);
  NPnode* grid = npTestByRecord(data_, 6)[0];
  EXPECT_EQ(grid->aux_a.x, 30.0f);
  EXPECT_EQ(grid->aux_a.y, 2.5f);
  EXPECT_EQ(grid->aux_a.z, 30.0f);
  NPnode* link = npTestByRecord(data_, 7)[0];
  EXPECT_EQ(link->children[0], npTestByRecord(data_, 5)[0]);
  EXPECT_EQ(link->child_index, 0);
  EXPECT_EQ(data_->map.loadedCount, 7);
}

// A row whose size column is not 420 fails the size check; the rows after it, in its block and
// the next, still load.
TEST_F(NodeTable, AWrongSizeColumnGivesErr4257AndTheRestLoads) {
  std::string text = npTestHeader();
  for (int i = 0; i < 40; i++) {
    NPtestRow row = NPtestRow::node(kNodePin, 200 + i, 0, 0, 500 + i);
    if (i == 5) row.set("size", 421);
    text += row.text() + "\n";
  }
  std::string path = dir_.file("short.csv");
  npTestWriteFile(path, text);
  npSetFileBlockSize(4096);  // several blocks; row 5 lies in the first
  npTestLoad(path, data_);
  npSetFileBlockSize(0);
  std::string printed = out_->text();
  EXPECT_EQ(npTestCount(printed, "err 4257 - unexpected end line size: "), 1) << printed;
  for (int i = 0; i < 40; i++) EXPECT_EQ(npTestByRecord(data_, 500 + i).size(), 1u) << i;
  EXPECT_NE(printed.find("Total Nodes: 40\n"), std::string::npos);
  EXPECT_EQ(data_->map.loadedCount, 39);  // the row's node is kept but not counted
}

// A row with fewer fields than the header's is reported by its line and makes no node, so a junk
// line never becomes a root and a short row never reads its record id from the size column.
// Longer rows read their first 94 columns.
TEST_F(NodeTable, RowsWithTooFewFieldsMakeNoNode) {
  std::string text = npTestHeader();
  int lines = 0;
  auto add = [&](const std::string& row) {
    text += row + "\n";
    lines++;
  };
  add(NPtestRow::node(kNodePin, 300, 0, 0, 600).text());
  add("hello");                                                    // line 2
  add(NPtestRow::node(kNodePin, 301, 0, 0, 601).shortText());      // line 3: 93 fields
  add(NPtestRow::node(kNodePin, 302, 0, 0, 602).text() + ",7,8");  // 96 fields: read as 94
  add("1,2,3");                                                    // line 5
  add("");                                                         // a blank line: no row
  add(",,,,");                                                     // line 7
  add(NPtestRow::node(kNodePin, 303, 0, 0, 603).text());
  std::string path = dir_.file("fields.csv");
  npTestWriteFile(path, text);
  int before = data_->map.nodeTotal;
  npTestLoad(path, data_);
  std::string printed = out_->text();
  EXPECT_NE(printed.find("err 4258 - line 2 of the block has 1 of 94 columns, no node\n"),
            std::string::npos) << printed;
  EXPECT_NE(printed.find("err 4258 - line 3 of the block has 93 of 94 columns, no node\n"),
            std::string::npos) << printed;
  EXPECT_NE(printed.find("err 4258 - line 5 of the block has 3 of 94 columns, no node\n"),
            std::string::npos) << printed;
  EXPECT_NE(printed.find("err 4258 - 4 rows of this block have too few columns, no node\n"),
            std::string::npos) << printed;
  EXPECT_EQ(data_->map.nodeTotal, before + 3);
  for (int record : {600, 602, 603}) EXPECT_EQ(npTestByRecord(data_, record).size(), 1u) << record;
  EXPECT_TRUE(npTestByRecord(data_, 601).empty());
  EXPECT_TRUE(npTestByRecord(data_, 420).empty()) << "no record id read from the size column";
  EXPECT_EQ(printed.find("err 4257"), std::string::npos) << printed;
}

TEST_F(NodeTable, ReadNodeRowReadsOneRow) {
  std::string row = NPtestRow::node(kNodePin, 9, 0, 0, 77).set("scale_x", "2.5").text() + "\n";
  int status = 1;
  const char* cursor = nullptr;
  NPnode* node = npReadNodeRow(row.c_str(), (int)row.size(), kNPmapNode, &status, &cursor, data_);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(node->record_id, 77);
  EXPECT_EQ(node->scale.x, 2.5f);
  EXPECT_EQ(*cursor, '\n');

  std::string bad = NPtestRow::node(kNodePin, 10, 0, 0, 78).set("size", 7).text() + "\n";
  node = npReadNodeRow(bad.c_str(), 1234, kNPmapNode, &status, &cursor, data_);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(status, kNProwSizeCheck);
  EXPECT_NE(out_->text().find("err 4257 - unexpected end line size: 1234\n"), std::string::npos);

  std::string shortRow = NPtestRow::node(kNodePin, 12, 0, 0, 80).shortText() + "\n";
  EXPECT_EQ(npReadNodeRow(shortRow.c_str(), 10, kNPmapNode, &status, &cursor, data_), nullptr);
  EXPECT_EQ(status, kNProwColumnsShort);
  EXPECT_NE(out_->text().find("err 4258 - row has 93 of 94 columns, no node\n"), std::string::npos);

  // A root of a type that cannot be a root makes no node.
  std::string hud = NPtestRow::node(kNodeHUD, 11, 0, 0, 79).text() + "\n";
  EXPECT_EQ(npReadNodeRow(hud.c_str(), 10, kNPmapNode, &status, &cursor, data_), nullptr);
}

}  // namespace
