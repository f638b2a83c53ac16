// Saving scenes to the server, pushing updates, loading them back, the load-update and the CSV
// export; and the chunking of the multi-row INSERTs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/fields.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/tag.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_load.h"
#include "db/db_save.h"
#include "db/db_sql.h"
#include "files/file_load.h"
#include "files/node_csv.h"
#include "platform/os.h"
#include "render/gl_types.h"
#include "support/fixture.h"
#include "support/full_disk.h"
#include "support/node_columns.h"
#include "tests/db/db_util.h"
#include "tests/files/files_util.h"

namespace {

// ---- chunks, without a server ----

struct Sink {
  // Holds a copy of each accepted statement in the order sent. A refused statement is not added,
  // so the size is also the index of the statement that comes next.
  std::vector<std::string> statements;
  // The default -1 never equals a size, so a plain Sink accepts everything.
  int failAt = -1;  // the statement index that fails
};

// Takes the place of the server as the writer's send callback. It compares the index of the
// incoming statement with failAt before storing it. A refused statement leaves the size as it was,
// so a further call would be refused with the same 5576.
int sinkSend(const char* statement, int length, void* context) {
  Sink* sink = (Sink*)context;
  if ((int)sink->statements.size() == sink->failAt) return 5576;
  sink->statements.push_back(std::string(statement, (size_t)length));
  return 0;
}

// Drives the writer with rows of chosen lengths and compares the full text of each statement. The
// limit is 65535 bytes and counts the row texts alone: 65534 + 1 still share one statement
// although the brackets and the comma come on top, while 65534 + 2 makes 65536 and splits.
TEST(DbChunks, RowsArePackedWholeIntoStatementsOfAtMostTheChunkSize) {
  struct Case {
    std::vector<int> rows;  // row lengths
    // The number of rows expected in each statement, in sending order. For 30000, 30000, 5536, 10
    // the third row would bring the sum to 65536, so it opens the second statement, where the last
    // row joins it: 2 and 2.
    std::vector<int> perStatement;
  } cases[] = {
      {{65535}, {1}},
      {{65534, 1}, {2}},              // exactly the chunk size: one statement
      {{65534, 2}, {1, 1}},           // one byte more: the last row opens the second
      {{30000, 30000, 5535}, {3}},
      {{30000, 30000, 5536, 10}, {2, 2}},
      {{70000, 5}, {1, 1}},           // a row beyond the size goes alone, never split
      {{}, {}},
  };
  for (const Case& c : cases) {
    Sink sink;
    NPdbChunkWriter w;
    // The schema name holds a backtick on purpose. It has to come out doubled inside the quoted
    // name, as the expected text below shows.
    ASSERT_TRUE(npdbChunkBegin(&w, "s`1", "node_tbl", sinkSend, &sink));
    std::vector<std::string> rows;
    for (size_t i = 0; i < c.rows.size(); i++) {
      // The line end counts toward the length, so a row of length n is n - 1 letters and a
      // newline. Each row repeats its own letter, so a swapped or repeated row would change the
      // statement text.
      rows.push_back(std::string((size_t)c.rows[i] - 1, (char)('a' + i)) + "\n");
      ASSERT_EQ(npdbChunkAdd(&w, rows.back().c_str(), (int)rows.back().size()), 0);
    }
    // The last statement stays open until the flush, because a later row might still fit. With no
    // rows added the flush must send nothing, which the empty case checks through a chunk count of
    // 0.
    ASSERT_EQ(npdbChunkFlush(&w), 0);
    EXPECT_EQ(w.sentRows, (long long)c.rows.size());
    EXPECT_EQ(w.sentChunks, (int)c.perStatement.size());
    npdbChunkFree(&w);
    ASSERT_EQ(sink.statements.size(), c.perStatement.size());
    // Runs on across the statements and is not reset for each one, so the expected texts use up
    // the rows once and in order.
    size_t next = 0;
    for (size_t s = 0; s < sink.statements.size(); s++) {
      std::string expect = "INSERT INTO `s``1`.`node_tbl` VALUES";
      for (int k = 0; k < c.perStatement[s]; k++, next++)
        expect += (k ? ",(" : "(") + rows[next] + ")";
      EXPECT_EQ(sink.statements[s], expect) << s;
    }
  }
}

// Two rows of 40000 bytes exceed the chunk size together, so each add first has to send the row
// before it. The error of a sent statement therefore shows one add late: the third add sends the
// second row and gets its 5576.
TEST(DbChunks, AFailedStatementStopsTheRest) {
  Sink sink;
  sink.failAt = 1;
  NPdbChunkWriter w;
  ASSERT_TRUE(npdbChunkBegin(&w, "d", "t", sinkSend, &sink));
  std::string row(40000, 'x');
  EXPECT_EQ(npdbChunkAdd(&w, row.c_str(), (int)row.size()), 0);
  EXPECT_EQ(npdbChunkAdd(&w, row.c_str(), (int)row.size()), 0);  // sends the first
  EXPECT_EQ(npdbChunkAdd(&w, row.c_str(), (int)row.size()), 5576);  // the second fails
  // From the first failure on the writer keeps returning its code, for adds and for the flush
  // alike, so a caller that checks only the flush still learns of it.
  EXPECT_EQ(npdbChunkAdd(&w, row.c_str(), (int)row.size()), 5576);
  EXPECT_EQ(npdbChunkFlush(&w), 5576);
  EXPECT_EQ(sink.statements.size(), 1u);
  npdbChunkFree(&w);
}

// Letters, digits, minus and underscore stay, and each other character becomes one underscore,
// dots and slashes included. The six characters of "../../" thus give six underscores, and the
// name cannot lead out of the export folder. An empty name gives "_", so there is always a file
// name.
TEST(DbExport, FileNamesKeepOnlySafeCharacters) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"scene1", "scene1"},
               {"my-scene_2", "my-scene_2"},
               {"../../etc/passwd", "______etc_passwd"},
               {"a`b'c;d e", "a_b_c_d_e"},
               {"", "_"},
               {"..", "__"}};
  for (const Case& c : cases) {
    char out[kNPdbNameMax + 1];
    npdbSafeFileName(c.name, out, (int)sizeof out);
    EXPECT_STREQ(out, c.file) << c.name;
  }
}

// ---- against the server ----

// A scene of every node type: two pin trees (one holds a grid, a video node, the two unnamed
// types and a camera), a link inside a tree and one across the trees, record tags whose titles
// hold quotes and a backslash, a node with a record id but no tag, and three channel map rows.
struct Scene {
  // Plain pointers into the node tree, which data_ holds. They must not be used after a test
  // deletes the trees under r and q, so ids and rows are copied out before that.
  NPnode *r, *s, *t, *u, *grid, *video, *type3, *type4, *camera, *q, *p, *inTree, *across;
};

// The fixture for tests that need a server. It adds a started connection, a scene builder and
// helpers that read the live nodes and the stored rows, so that a test can compare the two sides.
class DbSave : public NPdbServerTest {
 protected:
  // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to be
  // asked for here. Otherwise start() would run without the server the base was to provide.
  void SetUp() override {
    NPdbServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    start();
    host_ = data_->io.dbs.hosts[1];
    ASSERT_NE(host_->conn, nullptr) << started_;
  }

  // Fills the tag before handing it to npAddTag. The title is cut to the size of its array, and
  // titleSize is measured on the stored text so that both agree. Callers run npSyncTags once the
  // tags are added and the nodes carry their record ids.
  void addRecordTag(int recordId, int tableId, const char* title) {
    NPrecordTag* tag = npNewTag();
    ASSERT_NE(tag, nullptr);
    tag->record_id = recordId;
    tag->table_id = tableId;
    snprintf(tag->title, sizeof tag->title, "%s", title);
    tag->titleSize = (int)strlen(tag->title);
    npAddTag(tag, data_);
  }

  // R holds S and T, T holds U and one node of each other type, and Q holds P. The order of the
  // calls matters to the tests that compare tag rows, since those are numbered by a walk over this
  // tree.
  Scene build() {
    Scene sc{};
    sc.r = npNodeNew(kNodePin, nullptr, data_);
    sc.s = npNodeNew(kNodePin, sc.r, data_);
    sc.t = npNodeNew(kNodePin, sc.r, data_);
    sc.u = npNodeNew(kNodePin, sc.t, data_);
    sc.grid = npNodeNew(kNodeGrid, sc.t, data_);
    sc.video = npNodeNew(kNodeVideo, sc.t, data_);
    sc.type3 = npNodeNew(kNodeType3, sc.t, data_);
    sc.type4 = npNodeNew(kNodeType4, sc.t, data_);
    sc.camera = npNodeNew(kNodeCamera, sc.t, data_);
    sc.q = npNodeNew(kNodePin, nullptr, data_);
    sc.p = npNodeNew(kNodePin, sc.q, data_);
    sc.inTree = npNodeNewLink(sc.s, sc.u, data_);
    sc.across = npNodeNewLink(sc.u, sc.p, data_);
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
    // function has to return a Scene.
    EXPECT_TRUE(sc.r && sc.s && sc.t && sc.u && sc.grid && sc.video && sc.type3 && sc.type4 &&
                sc.camera && sc.q && sc.p && sc.inTree && sc.across);
    sc.r->topo = kNPtopoSphere;
    sc.t->topo = kNPtopoCube;
    sc.grid->aux_a = NPfloatXYZ{4, 5, 6};

    // a value of its own in every column S keeps
    NPnode* n = sc.s;
    npTestFillColumns(n, 1);
    // Set after the columns are filled, so that these two values stand and S matches the tag of
    // record 2 in table 7.
    n->table_id = 7;
    n->record_id = 2;

    addRecordTag(1, 7, "root \"R\"");
    addRecordTag(2, 7, "it's S");
    addRecordTag(3, 7, "back\\slash T");
    addRecordTag(4, 7, "U, the fourth");
    sc.r->record_id = 1;
    sc.r->table_id = 7;
    sc.t->record_id = 3;
    sc.t->table_id = 7;
    sc.u->record_id = 4;
    sc.u->table_id = 7;
    sc.p->record_id = 99;  // no tag: titled "record: 99"
    sc.p->table_id = 7;
    // Runs last, when both the tags and the ids on the nodes are in place, so that each node can
    // be matched with its tag by table and record.
    npSyncTags(data_);

    NPch* ch = &data_->io.ch;
    const char* attributes[] = {"translate_x", "color_r", "it's"};
    // Row i gets channel 10 + i and track 20 + i, so the columns of a row differ from each other
    // and a mix-up would show. The third attribute holds a quote, which the INSERT has to escape.
    for (int i = 0; i < 3; i++) {
      ch->chMap[i].channel_id = 10 + i;
      ch->chMap[i].track_id = 20 + i;
      ch->chMap[i].attribute = strdup(attributes[i]);
    }
    ch->chMapCount = 3;
    return sc;
  }

  // The row a node writes, split into its 94 columns.
  std::vector<std::string> row(NPnode* node) {
    char text[kNPnodeRowMax];
    // The writer returns the length, and the string is built from that. The line end is dropped
    // before splitting, as it would otherwise cling to the last column and spoil a text
    // comparison.
    int n = npWriteNodeRow(text, node, data_);
    std::string s(text, (size_t)n);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return npTestSplit(s, ',');
  }

  // The database name is quoted here, but the table name goes in as it is and must be a plain
  // identifier. std::stoi throws on text that is no number, so a count that gives none ends the
  // test.
  int count(const std::string& db, const std::string& table) {
    return std::stoi(sql_.value("SELECT COUNT(*) FROM " + NPtestSql::quote(db) + "." + table));
  }

  // Every node outside the HUD, by id.
  std::vector<NPnode*> liveNodes() {
    // The id table is read upward from 1, so the result is in ascending id order. Tests rely on
    // that when they compare it index by index with rows fetched with ORDER BY id.
    std::vector<NPnode*> nodes;
    for (int id = 1; id < kNPnodeMax; id++) {
      NPnode* node = data_->map.nodeID[id];
      if (!node) continue;
      // The walk starts at the node itself and goes up to its root, so the HUD node is left out
      // together with everything below it.
      bool hud = false;
      for (NPnode* a = node; a; a = a->parent)
        if (a->type == kNodeHUD) hud = true;
      if (!hud) nodes.push_back(node);
    }
    return nodes;
  }

  // Points into the host list of data_ and is set again for each test. Tests that call npdbClose
  // and npdbInit read hosts[1] anew and use that pointer instead.
  NPdbHost* host_ = nullptr;
};

// Saves a scene, keeps its rows as text, deletes both trees and loads the database again. Loaded
// nodes may get new ids, so columns that hold ids are compared through the item's idMap and the
// others as text.
TEST_F(DbSave, ASceneOfEveryNodeTypeSavesAndLoadsBackFieldByField) {
  Scene sc = build();
  std::string name = dbName("scene");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr) << out_->text();
  EXPECT_EQ(data_->io.dbs.activeDB, item);
  EXPECT_EQ(std::string(data_->io.dbs.inUseDB), name);
  EXPECT_EQ(item->tableCount, 3);

  // the server holds a row per node outside the HUD, the tag rows and the channel map rows
  std::vector<NPnode*> before = liveNodes();
  EXPECT_EQ(count(name, "node_tbl"), (int)before.size());
  // Four tags were added by build(). The fifth row belongs to P, which has a record id without a
  // tag and is stored under the title "record: 99".
  EXPECT_EQ(count(name, "tag_tbl"), 5);
  EXPECT_EQ(count(name, "chMap_tbl"), 3);
  // Straight after a save the map leads each stored id to itself, because the rows were written
  // with the live ids. An id that was not saved reads -1.
  for (NPnode* node : before) EXPECT_EQ(item->idMap[node->id], node->id);
  EXPECT_EQ(item->idMap[sc.p->id + 1000], -1);

  // the originals: every row, each node's title, then an empty scene
  std::map<int, std::vector<std::string>> rows;
  std::map<int, std::string> titles;
  std::map<int, int> types;
  for (NPnode* node : before) {
    rows[node->id] = row(node);
    titles[node->id] = node->textTag ? node->textTag->title : "";
    types[node->id] = node->type;
  }
  // A load appends its record tags to the list and the earlier ones stay, so this count marks
  // where the tags read from the database begin.
  int tagsBefore = data_->io.gl.overlay.tags.recordCount;
  // With both trees gone four roots remain. The load then has to bring the count to 6, with the
  // first loaded root at index 4.
  npNodeDelete(sc.q, data_);
  npNodeDelete(sc.r, data_);
  ASSERT_EQ(data_->map.nodeRootCount, 4);

  out_->clear();
  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  std::string loaded = out_->text();
  EXPECT_NE(loaded.find("DB loaded: " + std::to_string(before.size()) + " of " +
                        std::to_string(before.size()) + " rows"),
            std::string::npos)
      << loaded;
  EXPECT_NE(loaded.find("Done Loading DB: " + name), std::string::npos);
  EXPECT_EQ(data_->map.nodeRootCount, 6);
  EXPECT_EQ(data_->map.currentNode, data_->map.roots[4]);  // the first pin root is selected

  // the record tags of tag_tbl were read back, titles as they were typed
  NPtags* tags = &data_->io.gl.overlay.tags;
  ASSERT_EQ(tags->recordCount, tagsBefore + 5);
  std::vector<std::string> readTitles;
  for (int i = tagsBefore; i < tags->recordCount; i++) readTitles.push_back(tags->recordList[i]->title);
  EXPECT_EQ(readTitles, (std::vector<std::string>{"it's S", "U, the fourth", "back\\slash T",
                                                 "root \"R\"", "record: 99"}));

  // Taken from the list again after the load. Its idMap now leads from the id in the stored row to
  // the id of the node made for it.
  NPdbItem* active = data_->io.dbs.activeDB;
  ASSERT_NE(active, nullptr);
  ASSERT_NE(active->idMap, nullptr);
  int compared = 0;
  for (auto& [oldId, original] : rows) {
    int newId = active->idMap[oldId];
    ASSERT_GT(newId, 0) << "row " << oldId;
    NPnode* node = data_->map.nodeID[newId];
    ASSERT_NE(node, nullptr) << "row " << oldId;
    EXPECT_EQ(node->type, types[oldId]);
    std::vector<std::string> now = row(node);
    ASSERT_EQ(now.size(), 94u);
    // Column 4 holds the parent's id and column 6 the link target's. A 0 means there is none and
    // has to stay 0, while any other value must have become the new id of the same node.
    int oldParent = std::stoi(original[4]);
    EXPECT_EQ(std::stoi(now[4]), oldParent ? active->idMap[oldParent] : 0) << "row " << oldId;
    int oldTarget = std::stoi(original[6]);
    EXPECT_EQ(std::stoi(now[6]), oldTarget ? active->idMap[oldTarget] : 0) << "row " << oldId;
    if (types[oldId] == kNodeCamera) continue;  // a camera takes nothing from its row
    for (int c = 0; c < 94; c++) {
      if (c == 0 || c == 2 || c == 4 || c == 6) continue;  // ids: compared through the map
      // a node's current child moves to each child made under it, in a file load as here
      if (c == 7 && std::stoi(original[8]) > 0) continue;
      // Both rows come from the same writer, so equal values give equal text and no tolerance is
      // needed.
      EXPECT_EQ(now[(size_t)c], original[(size_t)c]) << "row " << oldId << " column " << c;
    }
    std::string title = node->textTag ? node->textTag->title : "";
    if (titles[oldId].rfind("id: ", 0) == 0)
      EXPECT_EQ(title, "id: " + std::to_string(node->id));  // no record: titled by its new id
    else
      EXPECT_EQ(title, titles[oldId]) << "row " << oldId;
    // Cameras have left the loop before this point, so the count below proves that the comparison
    // really ran for all the other rows.
    compared++;
  }
  EXPECT_EQ(compared, 14);  // every node but the five cameras
}

// A scene that holds a value other than a new node's in every column, through a database save
// and load column by column (the columns the loader recomputes are named in
// npTestExpectColumnsBack).
TEST_F(DbSave, EveryColumnComesBackThroughASaveAndALoad) {
  NPtestColumnScene scene = npTestColumnScene(data_);
  ASSERT_NE(scene.link, nullptr);
  // Written out before the delete, since the nodes themselves are gone afterwards and only these
  // texts can serve as the reference.
  NPtestColumnRows before = npTestColumnRows(scene, data_);
  std::string name = dbName("columns");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr) << out_->text();
  // The ids are copied for the same reason: they are the keys into the idMap once the original
  // nodes are deleted. Their order must match the slots below.
  const int ids[4] = {scene.root->id, scene.s->id, scene.c->id, scene.link->id};
  npNodeDelete(scene.root, data_);

  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  NPdbItem* active = data_->io.dbs.activeDB;
  ASSERT_TRUE(active && active->idMap);
  NPtestColumnScene loaded;
  NPnode** slots[4] = {&loaded.root, &loaded.s, &loaded.c, &loaded.link};
  for (int i = 0; i < 4; i++) {
    int id = active->idMap[ids[i]];
    ASSERT_GT(id, 0) << "row " << ids[i];
    *slots[i] = data_->map.nodeID[id];
  }
  npTestExpectColumnsBack(before, loaded, data_);
}

// Titles holding quotes before commas and line ends come back whole from a database, and no
// stored title or description adds a tag row of its own, whatever row text it holds.
TEST_F(DbSave, TitlesWithQuotesAndLineEndsComeBackWholeAndAddNoRows) {
  // Looks like the end of a quoted field, a line end and the start of another tag row. A reader
  // that ended the title at the first quote before a comma or line end would make a row 81 of it.
  const std::string tail = "\",\"\"\r\n81,81,0,\"INJECTED";
  // The tail is 23 characters long, so 227 letters go before it to make exactly 250. The row-like
  // text then ends at the very edge of the column, where a cut that came too early would show.
  const std::string longest = std::string(250 - tail.size(), 'w') + tail;  // the column's width
  const std::string titles[] = {"He said \"hi\", ok",
                                "x\"\r\n77,77,0,\"INJECTED",
                                "a\",\"b",
                                "ends in a quote\"",
                                "\",\"\"\n78,78,0,\"INJ",
                                "\"\"\r\n82,82,0,\"INJ\",\"",
                                "\"\n83,83,0,\"\"",
                                ",\r\n84,84,0,plain",
                                longest,
                                std::string(250, '"')};
  const int n = (int)(sizeof titles / sizeof titles[0]);
  for (int i = 0; i < n; i++) {
    NPnode* node = npNodeNew(kNodePin, nullptr, data_);
    ASSERT_NE(node, nullptr);
    // Each title gets its own record id, 600 and up, which is the key for finding it again after
    // the load.
    node->record_id = 600 + i;
    node->table_id = 4;
    addRecordTag(600 + i, 4, titles[i].c_str());
  }
  npSyncTags(data_);
  std::string name = dbName("quotes");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr) << out_->text();
  // a row stored by another program, a line end and a row after it in both texts
  ASSERT_TRUE(sql_.exec("INSERT INTO " + NPtestSql::quote(name) +
                        ".tag_tbl VALUES(90, 700, 4, 'y\"\\r\\n79,79,0,\"INJECTED', "
                        "'d\"\\r\\n80,80,0,\"X')"));
  // The n rows of the save and the one just added by hand. That row bypassed the program's own
  // writing, so its line ends are stored as CR LF, and its description holds row-like text as
  // well.
  EXPECT_EQ(count(name, "tag_tbl"), n + 1);

  NPtags* tags = &data_->io.gl.overlay.tags;
  int before = tags->recordCount;
  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  // Keyed by record id, which makes the comparison independent of the reading order. A second row
  // with the same id would vanish in the map, so the length of the tag list is checked as well.
  std::map<int, std::string> read;
  for (int i = before; i < tags->recordCount; i++)
    read[tags->recordList[i]->record_id] = tags->recordList[i]->title;
  std::map<int, std::string> expect;
  for (int i = 0; i < n; i++) {
    std::string title = titles[i];
    // A CR LF pair thus comes back as two CRs, as the text expected for record 700 spells out.
    std::replace(title.begin(), title.end(), '\n', '\r');  // a line feed is kept as CR
    expect[600 + i] = title;
  }
  expect[700] = "y\"\r\r79,79,0,\"INJECTED";
  EXPECT_EQ(read, expect);
  EXPECT_EQ(tags->recordCount - before, n + 1);
}

TEST_F(DbSave, TagAndChannelMapRowsAreNumberedInWalkOrder) {
  Scene sc = build();
  (void)sc;
  std::string name = dbName("tags");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr) << out_->text();
  auto tags = sql_.rows("SELECT id, record_id, table_id, title, description FROM " +
                        NPtestSql::quote(name) + ".tag_tbl ORDER BY id");
  // children before their parent, each root last: S, U, T, R; then the second tree's P
  std::vector<std::vector<std::string>> expect = {{"1", "2", "7", "it's S", ""},
                                                  {"2", "4", "7", "U, the fourth", ""},
                                                  {"3", "3", "7", "back\\slash T", ""},
                                                  {"4", "1", "7", "root \"R\"", ""},
                                                  {"5", "99", "7", "record: 99", ""}};
  EXPECT_EQ(tags, expect);
  auto ch = sql_.rows("SELECT * FROM " + NPtestSql::quote(name) + ".chMap_tbl ORDER BY id");
  // The rows are numbered from 1 and keep what build() put in the map: for i = 2 that is id 3,
  // channel 12, track 22 and the attribute with the quote intact.
  std::vector<std::vector<std::string>> chExpect = {{"1", "10", "20", "translate_x", "0", "0", "1"},
                                                    {"2", "11", "21", "color_r", "0", "0", "2"},
                                                    {"3", "12", "22", "it's", "0", "0", "3"}};
  EXPECT_EQ(ch, chExpect);
}

TEST_F(DbSave, TitlesLongerThanTheColumnAreCutNotRefused) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  std::string title(333, 'x');
  // Index 249 is the 250th character, the last one that fits. The expected text therefore ends in
  // the y, and a cut one character too early would lose it.
  title[249] = 'y';
  addRecordTag(5, 1, title.c_str());
  r->record_id = 5;
  r->table_id = 1;
  npSyncTags(data_);
  std::string name = dbName("long");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr) << out_->text();
  EXPECT_EQ(sql_.value("SELECT title FROM " + NPtestSql::quote(name) + ".tag_tbl"),
            title.substr(0, 250));
}

// The database is made directly on the server, so the program's list does not know it and the save
// tries to create it. The refusal must leave the stored row 42 alone and must not leave an item of
// that name in the list.
TEST_F(DbSave, ANameOnTheServerButNotInTheListIsRefused) {
  std::string name = dbName("theirs");
  createDatabase(name);  // after the list was read
  ASSERT_TRUE(sql_.exec("CREATE TABLE " + NPtestSql::quote(name) + ".node_tbl(id int)"));
  ASSERT_TRUE(sql_.exec("INSERT INTO " + NPtestSql::quote(name) + ".node_tbl VALUES(42)"));
  npNodeNew(kNodePin, nullptr, data_);
  EXPECT_EQ(npdbSaveAs(name.c_str(), host_, data_), nullptr);
  // 1007 is the server's own code for a database that already exists. The program's 5597 follows
  // it.
  EXPECT_NE(out_->text().find("mysql err: 1007 - "), std::string::npos) << out_->text();
  EXPECT_NE(out_->text().find("err 5597 - cannot create database " + name), std::string::npos);
  EXPECT_EQ(sql_.value("SELECT id FROM " + NPtestSql::quote(name) + ".node_tbl"), "42");
  EXPECT_EQ(npdbGetByNameAndHost(name.c_str(), host_, &data_->io.dbs), nullptr);

  // and a name the item could not keep whole
  std::string longName = dbName(std::string(70, 'n'));
  EXPECT_EQ(npdbSaveAs(longName.c_str(), host_, data_), nullptr);
  EXPECT_NE(out_->text().find("err 5596 - database name must have 1 to 63 characters"),
            std::string::npos);
}

// "first" is saved with one node and "second" with two, which makes "second" active. Saving as
// "first" again must push all the live nodes there, make it active and leave the rows of "second"
// as they were.
TEST_F(DbSave, SavingUnderAnExistingNameThatIsNotActiveWritesIntoThatDatabase) {
  NPnode* a = npNodeNew(kNodePin, nullptr, data_);
  std::string first = dbName("first");
  std::string second = dbName("second");
  ASSERT_NE(npdbSaveAs(first.c_str(), host_, data_), nullptr);
  NPnode* b = npNodeNew(kNodePin, a, data_);
  ASSERT_NE(npdbSaveAs(second.c_str(), host_, data_), nullptr);
  EXPECT_EQ(std::string(data_->io.dbs.activeDB->name), second);
  int secondRows = count(second, "node_tbl");

  NPnode* c = npNodeNew(kNodePin, b, data_);
  NPdbItem* again = npdbSaveAs(first.c_str(), host_, data_);  // a save update of "first"
  ASSERT_NE(again, nullptr) << out_->text();
  EXPECT_EQ(std::string(again->name), first);
  EXPECT_EQ(data_->io.dbs.activeDB, again);
  EXPECT_EQ(count(first, "node_tbl"), (int)liveNodes().size());
  EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM " + NPtestSql::quote(first) +
                       ".node_tbl WHERE id = " + std::to_string(c->id)),
            "1");
  EXPECT_EQ(count(second, "node_tbl"), secondRows);  // untouched
  EXPECT_EQ(count(first, "tag_tbl"), 0);  // a push never touches the tags
}

// A trigger on the server refuses a single row of a push. The push has to be all or nothing: after
// the failure the table must equal the copy read before it, column for column.
TEST_F(DbSave, AFailedInsertReportsFailureAndKeepsTheStoredScene) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  for (int i = 0; i < 20; i++) npNodeNew(kNodePin, r, data_);
  std::string name = dbName("kept");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr);
  auto stored = sql_.rows("SELECT * FROM " + NPtestSql::quote(name) + ".node_tbl ORDER BY id");
  ASSERT_EQ(stored.size(), liveNodes().size());

  // a row the server refuses, in the middle of the next push
  NPnode* refused = npNodeNew(kNodePin, r, data_);
  for (int i = 0; i < 5; i++) npNodeNew(kNodePin, r, data_);
  std::string error;
  ASSERT_TRUE(sql_.exec("CREATE TRIGGER " + NPtestSql::quote(name) + ".refuse BEFORE INSERT ON " +
                            NPtestSql::quote(name) + ".node_tbl FOR EACH ROW IF NEW.id = " +
                            std::to_string(refused->id) +
                            " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF",
                        &error))
      << error;
  out_->clear();
  int code = npdbSaveUpdate(item, data_);
  EXPECT_NE(code, 0);
  EXPECT_NE(out_->text().find("refused"), std::string::npos) << out_->text();
  EXPECT_NE(out_->text().find("err 5585 - Save Update failed code: "), std::string::npos);
  EXPECT_EQ(out_->text().find("Done Saving DB Update"), std::string::npos);
  EXPECT_EQ(sql_.rows("SELECT * FROM " + NPtestSql::quote(name) + ".node_tbl ORDER BY id"), stored);

  // without the refusal the push goes through and the rows are the live nodes with their ids
  ASSERT_TRUE(sql_.exec("DROP TRIGGER " + NPtestSql::quote(name) + ".refuse"));
  out_->clear();
  EXPECT_EQ(npdbSaveUpdate(item, data_), 0) << out_->text();
  EXPECT_NE(out_->text().find("Done Saving DB Update: " + name), std::string::npos);
  std::vector<NPnode*> live = liveNodes();
  auto ids = sql_.rows("SELECT id FROM " + NPtestSql::quote(name) + ".node_tbl ORDER BY id");
  ASSERT_EQ(ids.size(), live.size());
  for (size_t i = 0; i < live.size(); i++) EXPECT_EQ(ids[i][0], std::to_string(live[i]->id));
}

// The program reaches the server through a relay that can be cut, while sql_ has a connection of
// its own. That is why the rows can still be counted after the cut.
TEST_F(DbSave, AServerLostDuringASaveIsAFailure) {
  NPtestRelay relay(server_.port);
  // The hosts are set up afresh so that the entry can point at the relay's port before npdbStart
  // connects. From here on the local host is used and not host_.
  npdbClose(data_);
  npdbInit(data_);
  NPdbHost* host = data_->io.dbs.hosts[1];
  snprintf(host->hostIP, sizeof host->hostIP, "127.0.0.1:%d", relay.port());
  snprintf(host->user, sizeof host->user, "%s", server_.user.c_str());
  snprintf(host->password, sizeof host->password, "%s", server_.password.c_str());
  {
    NPoutputCapture quiet;
    npdbStart(data_);
  }
  ASSERT_NE(host->conn, nullptr);
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  npNodeNew(kNodePin, r, data_);
  std::string name = dbName("lost");
  NPdbItem* item = npdbSaveAs(name.c_str(), host, data_);
  ASSERT_NE(item, nullptr);
  // Counted before the cut. The failed update has to leave exactly this many rows, without the
  // node added in between.
  int rows = count(name, "node_tbl");

  relay.cut();
  npNodeNew(kNodePin, r, data_);
  out_->clear();
  EXPECT_NE(npdbSaveUpdate(item, data_), 0);
  EXPECT_NE(out_->text().find("err 5585 - Save Update failed code: "), std::string::npos)
      << out_->text();
  EXPECT_EQ(count(name, "node_tbl"), rows);
  relay.restore();
}

TEST_F(DbSave, NullColumnsReadAsZeroAndRowsBeyondTheIdMapStillLoad) {
  std::string name = dbName("nulls");
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  (void)r;
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr);
  std::string table = NPtestSql::quote(name) + ".node_tbl";
  // The rows of the save are removed, so the table holds just the two written here by hand and the
  // load must report 2 of 2.
  ASSERT_TRUE(sql_.exec("DELETE FROM " + table));
  // a pin root whose every other column is NULL, and one whose id no id map can hold
  ASSERT_TRUE(sql_.exec("INSERT INTO " + table + "(id, type, branch_level) VALUES(70, 5, 0)"));
  // Its id lies past the end of the id map, so the node cannot be looked up there after the load.
  // The selected value of 1 is what identifies it among the roots.
  ASSERT_TRUE(sql_.exec("INSERT INTO " + table + "(id, type, branch_level, selected) VALUES(" +
                        std::to_string(kNPnodeMax + 5) + ", 5, 0, 1)"));
  int roots = data_->map.nodeRootCount;
  out_->clear();
  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  EXPECT_NE(out_->text().find("DB loaded: 2 of 2 rows"), std::string::npos) << out_->text();
  ASSERT_EQ(data_->map.nodeRootCount, roots + 2);
  // The two loaded roots follow the existing ones, with the row of id 70 first. Its NULL columns
  // must read as 0, and a 0 scale is kept as it is.
  NPnode* loaded = data_->map.roots[roots];
  EXPECT_EQ(loaded->type, kNodePin);
  EXPECT_EQ(loaded->selected, 0);
  EXPECT_EQ(loaded->scale.x, 0.0f);
  EXPECT_EQ(loaded->topo, kNPtopoPin);  // a pin root saved with topo 0
  EXPECT_EQ(data_->io.dbs.activeDB->idMap[70], loaded->id);
  EXPECT_EQ(data_->map.roots[roots + 1]->selected, 1);
}

// The table has the right name but just two columns. Such a database is reported and skipped: the
// load returns 0, both lookups print their failure and no root is added.
TEST_F(DbSave, AnUnrecognisedNodeTableLoadsNoNodes) {
  std::string name = dbName("odd");
  createDatabase(name);
  ASSERT_TRUE(sql_.exec("CREATE TABLE " + NPtestSql::quote(name) + ".node_tbl(id int(10), type int(10))"));
  ASSERT_TRUE(sql_.exec("INSERT INTO " + NPtestSql::quote(name) + ".node_tbl VALUES(9, 5)"));
  // The database was created behind the program's back, so the list has to be read again before
  // the item can be found.
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* item = npdbGetByNameAndHost(name.c_str(), host_, &data_->io.dbs);
  ASSERT_NE(item, nullptr);
  int roots = data_->map.nodeRootCount;
  out_->clear();
  EXPECT_EQ(npdbLoadDatabase(item, data_), 0);
  EXPECT_NE(out_->text().find("\nnpdbFindNodeTbl failed"), std::string::npos) << out_->text();
  EXPECT_NE(out_->text().find("\nnpdbFindTagTbl failed"), std::string::npos);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
}

TEST_F(DbSave, ALoadWaitsForAFileLoadsTurn) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  npNodeNew(kNodePin, r, data_);
  std::string name = dbName("turn");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr);
  int roots = data_->map.nodeRootCount;

  // another thread holds the node-load turn, as a node table file load does
  std::atomic<int> step{0};
  // The thread moves step to 1 once it holds the turn and waits until the test sets another value.
  // It ends the turn itself before it sets 3. Had it not got the turn, step would go straight to 3
  // and the wait below would fail.
  std::thread holder([&] {
    if (npNodeLoadTurnTry()) {
      step = 1;
      while (step.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      npNodeLoadTurnEnd();
    }
    step = 3;
  });
  ASSERT_TRUE(npTestWaitFor([&] { return step.load() == 1; }, 10));
  out_->clear();
  // Returns 0 although nothing is loaded yet, because the load is only put off. npdbUpdate tries
  // it again on each call until the turn is free.
  EXPECT_EQ(npdbLoadDatabase(item, data_), 0);
  EXPECT_EQ(data_->map.nodeRootCount, roots);  // not yet
  EXPECT_NE(out_->text().find("Loading DB: " + name + " waits for the file load to end"),
            std::string::npos);
  npdbUpdate(data_);  // the turn is still taken
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  step = 2;
  // Joining first makes sure the turn has been given back, so the next npdbUpdate is bound to get
  // it.
  holder.join();
  npdbUpdate(data_);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1) << out_->text();
  EXPECT_NE(out_->text().find("Done Loading DB: " + name), std::string::npos) << out_->text();
}

// The rows are changed on the server and then read into the existing nodes, matched by id. Values
// such as scale and selected are taken over, while the structure of the tree stays as it is in
// memory.
TEST_F(DbSave, TheLoadUpdateMovesRowsIntoTheirNodes) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  NPnode* a = npNodeNew(kNodePin, r, data_);
  NPnode* b = npNodeNew(kNodePin, r, data_);
  std::string name = dbName("upd");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr);
  std::string table = NPtestSql::quote(name) + ".node_tbl";
  ASSERT_TRUE(sql_.exec("UPDATE " + table + " SET scale_x = 3.5, selected = 1, type = 7, "
                        "parent_id = 0 WHERE id = " + std::to_string(a->id)));
  ASSERT_TRUE(sql_.exec("UPDATE " + table + " SET translate_y = -2 WHERE branch_level = 0 AND "
                        "type = 1"));  // the main camera's row: never applied
  // The id is far above those in use, so the lookup finds no node. The row must be reported and
  // passed over without creating one.
  ASSERT_TRUE(sql_.exec("INSERT INTO " + table + "(id, type) VALUES(" +
                        std::to_string(b->id + 5000) + ", 5)"));  // a row no node stands for
  float cameraY = data_->map.roots[1]->translate.y;
  out_->clear();
  ASSERT_EQ(npdbLoadUpdate(data_), 0) << out_->text();
  EXPECT_FLOAT_EQ(a->scale.x, 3.5f);
  EXPECT_EQ(a->selected, 1);
  EXPECT_EQ(a->type, kNodePin);  // id, type, parent and level never change
  EXPECT_EQ(a->parent, r);
  EXPECT_EQ(b->selected, 0);
  EXPECT_EQ(data_->map.roots[1]->translate.y, cameraY);
  EXPECT_NE(out_->text().find("\nnode->type is 1, returning"), std::string::npos);
  EXPECT_NE(out_->text().find("\nNode is NULL ~~~111~~~"), std::string::npos);

  // without an active database nothing is asked of the server
  data_->io.dbs.activeDB = data_->io.dbs.placeholder;
  EXPECT_EQ(npdbLoadUpdate(data_), 4242);
}

TEST_F(DbSave, TheExportMatchesTheNodeFileTheProgramWrites) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  NPnode* a = npNodeNew(kNodePin, r, data_);
  // These fractions are exact in binary, so the server's text and the program's text stand for the
  // same number.
  a->scale = NPfloatXYZ{0.25f, -1.5f, 2.0f};
  a->color = NPubyteRGBA{1, 2, 3, 4};
  npNodeNewLink(a, r, data_);
  // The quote and the backtick test both the quoting in the SQL and the file name, where each must
  // be replaced.
  std::string name = dbName("exp'o`rt");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr);
  NPtempDir dir;
  std::string own = dir.file("own.csv");
  {
    NPoutputCapture quiet;
    ASSERT_EQ(npWriteNodeFile(own.c_str(), data_), 1);
  }
  // Reads the table list of the item first, since npdbFindNodeTbl searches that list.
  ASSERT_EQ(npdbGetTbls(host_, item), 0);
  NPdbTable* table = npdbFindNodeTbl(item, data_);
  ASSERT_NE(table, nullptr);
  out_->clear();
  ASSERT_EQ(npdbSaveTableCSV(table, item->name, data_), 0) << out_->text();

  char folder[kNPosPathMax];
  int length = 0;
  nposGetCWD(folder, &length);
  char safe[kNPdbNameMax + 1];
  npdbSafeFileName(item->name, safe, (int)sizeof safe);
  // The folder already ends in its slash, so the name follows without one.
  std::string path = std::string(folder) + safe + ".csv";
  EXPECT_EQ(std::string(safe).find_first_of("'`/"), std::string::npos);
  EXPECT_NE(out_->text().find("\nFile Path : " + path + "\n"), std::string::npos) << out_->text();
  std::vector<std::string> exported = npTestSplit(npTestReadFile(path), '\n');
  std::vector<std::string> written = npTestSplit(npTestReadFile(own), '\n');
  // Both files are in memory by now. Removing the export before the checks keeps a failed one from
  // leaving it in the program's folder.
  unlink(path.c_str());
  ASSERT_EQ(exported.size(), written.size());
  EXPECT_EQ(exported[0], written[0]);  // the header
  // the server writes its own number texts ("0.25", "2"); the values are the same
  std::map<std::string, std::vector<double>> byId;
  // Row 0 is the header. The values are keyed by the id column, so the two files may list their
  // rows in different orders.
  for (size_t i = 1; i < written.size(); i++) {
    std::vector<std::string> w = npTestSplit(written[i], ',');
    std::vector<double> values;
    for (const std::string& v : w) values.push_back(atof(v.c_str()));
    byId[w[0]] = values;
  }
  for (size_t i = 1; i < exported.size(); i++) {
    std::vector<std::string> e = npTestSplit(exported[i], ',');
    ASSERT_EQ(e.size(), 94u) << exported[i];
    ASSERT_TRUE(byId.count(e[0])) << e[0];
    for (size_t c = 0; c < 94; c++)
      EXPECT_NEAR(atof(e[c].c_str()), byId[e[0]][c], 1e-6) << "row " << e[0] << " column " << c;
  }
}

}  // namespace

namespace {

// An export onto a full disk (the saves' write call failing part way, and a real tmpfs with no
// room left): the earlier export stays byte for byte, no temporary file is left, the export
// fails, and the reason is queued for the window (the database console shows its own lines).
TEST_F(DbSave, AnExportOntoAFullDiskKeepsTheEarlierExport) {
  // A root and 30 children make the export long enough to break off in the middle of the writing.
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  for (int i = 0; i < 30; i++) npNodeNew(kNodePin, r, data_);
  std::string name = dbName("full");
  NPdbItem* item = npdbSaveAs(name.c_str(), host_, data_);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(npdbGetTbls(host_, item), 0);
  NPdbTable* table = npdbFindNodeTbl(item, data_);
  ASSERT_NE(table, nullptr);
  char safe[kNPdbNameMax + 1];
  npdbSafeFileName(item->name, safe, (int)sizeof safe);

  // gAppPath is global to the test program, so the folder is kept here and put back after the
  // loop.
  char program[kNPosPathMax];
  int length = 0;
  nposGetCWD(program, &length);
  NPtempDir dir;
  NPsmallDisk disk(256 * 1024);
  for (bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "a full tmpfs" : "failing writes");
    // Without a mounted tmpfs the pass with failing writes has still run. The test then ends as
    // skipped, with the reason, and not as passed.
    if (tmpfs && !disk.mounted()) break;
    std::string folder = tmpfs ? disk.path() : dir.path();
    snprintf(gAppPath, sizeof gAppPath, "%s/", folder.c_str());  // the program's folder
    out_->clear();
    ASSERT_EQ(npdbSaveTableCSV(table, item->name, data_), 0) << out_->text();
    std::map<std::string, std::string> earlier = npTestFolderFiles(folder);
    ASSERT_EQ(earlier.size(), 1u);
    // Each of the 94 columns takes at least two bytes with its separator, so this bound is easily
    // met. It also puts the file above the 2000 given to the failing writes: 30 * 94 is 2820.
    ASSERT_GT(earlier[std::string(safe) + ".csv"].size(), 30u * 94u);

    data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console's queue
    // Empties the queue, so the messages found later come from the failing export alone.
    data_->io.msg.queIndex = 0;
    int code = 0;
    {
      // The object lives just for this block. The failure must end before the folder is read and
      // compared below.
      std::unique_ptr<NPfailingWrites> failing;
      if (tmpfs)
        disk.fill();
      else
        failing.reset(new NPfailingWrites(2000));
      code = npdbSaveTableCSV(table, item->name, data_);
    }
    disk.unfill();
    data_->ctrl.startupPrint = 1;
    EXPECT_EQ(code, 5420) << out_->text();
    // Compares names and contents of the whole folder, so a changed export and a leftover
    // temporary file would both show.
    EXPECT_EQ(npTestFolderFiles(folder), earlier);
    std::string path = folder + "/" + safe + ".csv";
    std::vector<std::string> queued = npTestQueued(data_);
    EXPECT_NE(std::find(queued.begin(), queued.end(),
                        "err 4229 - save failed (No space left on device), the earlier file is "
                        "kept: " + path),
              queued.end())
        << out_->text();
    EXPECT_NE(std::find(queued.begin(), queued.end(),
                        "err 5420 - could not write " + path + ": No space left on device"),
              queued.end())
        << out_->text();
  }
  snprintf(gAppPath, sizeof gAppPath, "%s", program);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
}

// Adds scenes big enough for a save to be spread over several connections, and a trigger that
// refuses one row.
class DbSaveShared : public DbSave {
 protected:
  // A scene of many statements' worth of rows.
  void bigScene(int roots) {
    // A root and nine children make ten rows, so 400 roots give 4000. The scales run from 0 to 4
    // in steps of 0.5, which floats hold exactly, so a row that got the values of another can be
    // told.
    for (int i = 0; i < roots; i++) {
      NPnode* r = npNodeNew(kNodePin, nullptr, data_);
      for (int c = 0; c < 9; c++) npNodeNew(kNodePin, r, data_)->scale.x = 0.5f * c;
    }
  }
  // The trigger runs before each insert and raises an error for the one id. The server then
  // rejects the statement that carries this row, and its message "refused" is what the tests look
  // for in the output.
  std::string refuseTrigger(const std::string& db, int id) {
    return "CREATE TRIGGER " + NPtestSql::quote(db) + ".refuse BEFORE INSERT ON " +
           NPtestSql::quote(db) + ".node_tbl FOR EACH ROW IF NEW.id = " + std::to_string(id) +
           " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF";
  }
};

// The statements may reach the server in any order, so the rows are read back sorted by id and
// compared with the live nodes in the same order.
TEST_F(DbSaveShared, ANewDatabasesRowsGoOnSeveralConnectionsAndAllArrive) {
  bigScene(400);  // about 4000 rows, a dozen statements
  std::string name = dbName("shared");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr) << out_->text();
  EXPECT_NE(out_->text().find("statements on 3 connections"), std::string::npos) << out_->text();
  std::vector<NPnode*> live = liveNodes();
  auto ids = sql_.rows("SELECT id, scale_x FROM " + NPtestSql::quote(name) + ".node_tbl ORDER BY id");
  ASSERT_EQ(ids.size(), live.size());
  for (size_t i = 0; i < live.size(); i++) {
    EXPECT_EQ(ids[i][0], std::to_string(live[i]->id));
    EXPECT_FLOAT_EQ(std::stof(ids[i][1]), live[i]->scale.x);
  }
}

TEST_F(DbSaveShared, WithoutRoomForMoreConnectionsTheRowsGoOnTheHostsOwn) {
  std::string user = npTestDbPrefix() + "one";
  std::string error;
  // The limit of one connection is used up by the host's own, so each further one is refused by
  // the server. The save must then fall back to that one and still succeed.
  ASSERT_TRUE(sql_.exec("CREATE USER '" + user + "'@'%' WITH MAX_USER_CONNECTIONS 1", &error))
      << error;
  ASSERT_TRUE(sql_.exec("GRANT ALL ON *.* TO '" + user + "'@'%'", &error)) << error;
  npdbClose(data_);
  npdbInit(data_);
  NPdbHost* host = data_->io.dbs.hosts[1];
  snprintf(host->hostIP, sizeof host->hostIP, "%s:%d", server_.host.c_str(), server_.port);
  snprintf(host->user, sizeof host->user, "%s", user.c_str());
  {
    NPoutputCapture quiet;
    npdbStart(data_);
  }
  ASSERT_NE(host->conn, nullptr);
  bigScene(200);
  std::string name = dbName("single");
  out_->clear();
  NPdbItem* item = npdbSaveAs(name.c_str(), host, data_);
  // The user is dropped before the result is checked, so a failed assertion does not leave it on
  // the server.
  sql_.exec("DROP USER '" + user + "'@'%'");
  ASSERT_NE(item, nullptr) << out_->text();
  EXPECT_EQ(out_->text().find("on 3 connections"), std::string::npos);
  EXPECT_EQ(count(name, "node_tbl"), (int)liveNodes().size());
}

// Calls the shared insert directly with three connections on a table made by hand. Rows sent on
// the other connections must be undone too when one statement fails, so the table has to end up
// empty.
TEST_F(DbSaveShared, AStatementRefusedOnOneConnectionLeavesNoRows) {
  bigScene(400);
  std::string db = dbName("refusing");
  createDatabase(db);
  // The column definition comes back as heap text that the caller has to free, once the statement
  // has been built from it.
  char* definition = npdbGetFieldsDesc(kNPtableNode, data_);
  ASSERT_TRUE(sql_.exec("CREATE TABLE " + NPtestSql::quote(db) + ".node_tbl(" + definition + ")"));
  free(definition);
  std::vector<NPnode*> live = liveNodes();
  // The refused id is from the middle of the scene, so that there are rows before and after it.
  ASSERT_TRUE(sql_.exec(refuseTrigger(db, live[live.size() / 2]->id)));
  out_->clear();
  EXPECT_NE(npdbInsertSceneRowsShared(host_, db.c_str(), nullptr, 3, data_), 0);
  EXPECT_NE(out_->text().find("refused"), std::string::npos) << out_->text();
  EXPECT_EQ(count(db, "node_tbl"), 0);
}

}  // namespace

namespace {

TEST(DbRows, CompactRowsKeepEveryValue) {
  struct Case {
    const char* row;
    const char* compact;
  } cases[] = {{"1,5,0.000000,2.500000,-0.250000,30.000000,420\n", "1,5,0,2.5,-0.25,30,420\n"},
               {"10,100,1000", "10,100,1000"},
               {"1.5e+10,2.000000", "1.5e+10,2"},
               {"0.100000\r\n", "0.1\r\n"}};
  for (const Case& c : cases) {
    char out[256];
    // The function returns the length of what it wrote, and the result is built from that without
    // relying on a terminating zero.
    int n = npdbCompactRow(out, c.row, (int)strlen(c.row));
    EXPECT_EQ(std::string(out, (size_t)n), c.compact) << c.row;
  }
}

}  // namespace
