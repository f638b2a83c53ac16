#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/init.h"
#include "core/lock.h"
#include "ctrl/cmd_app.h"
#include "platform/os.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "files/file.h"
#include "files/file_load.h"
#include "files/map_item.h"
#include "files/node_csv.h"
#include "fuzz/tree_check.h"
#include "support/fixture.h"
#include "tests/files/files_util.h"

namespace {

struct MapTypeCase {
  std::string text;
  int fileType;
  int mapType;
  const char* printed;
};

// Where npGetMapType's result should lie: past the header's line end when recognised, else on
// the first character that is not a blank.
size_t expectedRest(const std::string& text, bool recognised) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return text.size();
  if (!recognised) return start;
  size_t end = text.find_first_of("\r\n", start);
  if (end == std::string::npos) return text.size();
  return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

TEST(MapType, HeadersAreRecognisedByTheirPrefix) {
  NPoutputCapture out;
  const std::string pad(60, 'x');
  const std::string node = npTestHeader();
  const MapTypeCase cases[] = {
      {"id,record_id,table_id,title,description\n1,2,3", 12, 37, "CSV Tag File Ver: 1\n"},
      {"np_tag_id,record_id,table_id,title,description\r\n1", 12, 37, "CSV Tag File Ver: 1\n"},
      {node + "1,0", 12, 36, "CSV node table\n"},
      {"id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n", 12, 38,
       "CSV Channel Map File Ver: 1\n"},
      {"track_id," + pad + "\n", 12, 39, "CSV Tracks File Ver: 1\n"},
      {"np_globals_id,map_path,item_id,element,type,permisions\rx", 12, 35,
       "CSV Globals File Ver: 1\n"},
      {" \t\r\n  id,type,data,selected,parent_id,branch_level\n", 12, 36, "CSV node table\n"},
      {"name,value," + pad + "\n", -1, -1, nullptr},
      {std::string(50, ' '), -1, -1, nullptr},
  };
  for (const MapTypeCase& c : cases) {
    out.clear();
    int fileType = -1;
    int mapType = -1;
    const char* rest = npGetMapType(&fileType, &mapType, c.text.c_str(), (int)c.text.size(),
                                    nullptr);
    EXPECT_EQ(fileType, c.fileType) << c.text;
    EXPECT_EQ(mapType, c.mapType) << c.text;
    EXPECT_EQ((size_t)(rest - c.text.c_str()), expectedRest(c.text, c.printed != nullptr))
        << c.text;
    if (c.printed) {
      EXPECT_EQ(out.text().rfind(c.printed, 0), 0u) << out.text();
      size_t start = c.text.find_first_not_of(" \t\r\n");
      EXPECT_NE(out.text().find(c.text.substr(start, 39) + "\n"), std::string::npos);
    }
  }
  // Under 40 bytes nothing is recognised.
  out.clear();
  int fileType = 5;
  int mapType = 5;
  std::string shortText = "id,type,data,selected,parent_id,branch";
  ASSERT_EQ(shortText.size(), 38u);
  npGetMapType(&fileType, &mapType, shortText.c_str(), (int)shortText.size(), nullptr);
  EXPECT_EQ(fileType, 0);
  EXPECT_EQ(mapType, 0);
  EXPECT_NE(out.text().find("err 3459 - unknown file type"), std::string::npos);
}

class FileLoad : public NPdataTest {
 protected:
  NPtempDir dir_;
  void TearDown() override {
    npSetFileBlockSize(0);
    NPdataTest::TearDown();
  }
  std::string nodeFile(const std::string& name, int count, int firstRecord, int tableId = 0) {
    std::string text = npTestHeader();
    for (int i = 0; i < count; i++) {
      int root = i % 10 == 0;
      int id = 1000 + i;
      int parent = root ? 0 : 1000 + i - i % 10;
      text += NPtestRow::node(kNodePin, id, parent, root ? 0 : 1, firstRecord + i)
                  .set("table_id", tableId)
                  .text() + "\n";
    }
    std::string path = dir_.file(name);
    npTestWriteFile(path, text);
    return path;
  }
  std::string tagFile(const std::string& name, int count, int firstRecord, int tableId = 0) {
    std::string text = "np_tag_id,record_id,table_id,title,description\n";
    for (int i = 0; i < count; i++)
      text += std::to_string(i + 1) + "," + std::to_string(firstRecord + i) + "," +
              std::to_string(tableId) + ",\"title " + std::to_string(firstRecord + i) +
              "\",\"\"\n";
    std::string path = dir_.file(name);
    npTestWriteFile(path, text);
    return path;
  }
  void expectEachOnce(int first, int count) {
    auto index = npTestRecordIndex(data_);
    for (int r = first; r < first + count; r++)
      ASSERT_EQ(index[r].size(), 1u) << "record " << r;
  }
};

// A spreadsheet's UTF-8 byte-order mark before the header does not hide what the file is.
TEST_F(FileLoad, AByteOrderMarkBeforeTheHeaderIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  npInitMapItems(data_);  // the globals map that the globals file's rows name
  std::string nodes = nodeFile("bom_node.csv", 12, 700);
  npTestWriteFile(nodes, bom + npTestReadFile(nodes));
  std::string tags = tagFile("bom_tag.csv", 12, 700);
  npTestWriteFile(tags, bom + npTestReadFile(tags));
  std::string globals = dir_.file("bomglobals.csv");
  npTestWriteFile(globals, bom + "np_globals_id,map_path,item_id,element,type,permisions,name,"
                               "desc,value\n1,\"np_gl\",1,\"subsample\",\"i\",0,\"\",\"\",\"3\"\n");
  npTestLoad(nodes, data_);
  npTestLoad(tags, data_);
  npTestLoad(globals, data_);
  std::string printed = out_->text();
  EXPECT_EQ(printed.find("err 4977"), std::string::npos) << printed;
  expectEachOnce(700, 12);
  EXPECT_STREQ(npTestRecordIndex(data_)[705][0]->textTag->title, "title 705");
  EXPECT_EQ(data_->io.gl.subsample, 3) << printed;
}

// Rows across block seams, a CR LF split by a seam, a row longer than a block, and a last row
// without a line end, read with a small block size.
TEST_F(FileLoad, SeamReaderJoinsRowsAcrossBlocks) {
  std::vector<std::string> rows;
  for (int i = 0; i < 60; i++) {
    NPtestRow row = NPtestRow::node(kNodePin, 10 + i, 0, 0, 3000 + i);
    row.set("translate_x", std::to_string(i) + ".5");
    if (i == 25) {
      row.set("scale_x", "1." + std::string(3000, '0'));  // longer than a block
    }
    rows.push_back(row.text());
  }
  std::string header = npTestHeader();
  header.back() = '\r';
  header += "\n";
  std::string text = header;
  size_t crOfRow3 = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    text += rows[i];
    if (i == 3) crOfRow3 = text.size();
    if (i + 1 < rows.size()) text += "\r\n";  // the last row has no line end
  }
  int block = (int)crOfRow3 + 1;  // the first seam falls between that row's CR and LF
  ASSERT_EQ(text[block - 1], '\r');
  ASSERT_EQ(text[block], '\n');
  ASSERT_LT(block, 3000);
  std::string path = dir_.file("seams.csv");
  npTestWriteFile(path, text);

  npSetFileBlockSize(block);
  npTestLoad(path, data_);
  std::string printed = out_->text();
  auto index = npTestRecordIndex(data_);
  for (int i = 0; i < 60; i++) {
    auto found = index[3000 + i];
    ASSERT_EQ(found.size(), 1u) << i;
    EXPECT_EQ(found[0]->translate.x, (float)i + 0.5f) << i;
  }
  EXPECT_EQ(index[3025][0]->scale.x, 1.0f);
  EXPECT_EQ(npTestCount(printed, "err 4986 - row size"), 0) << printed;
  EXPECT_NE(printed.find("Total Nodes: 60\n"), std::string::npos);
  EXPECT_EQ(printed.find("err 4257"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("err 2441"), std::string::npos);
}

TEST_F(FileLoad, SeamReaderWithHeaderSpanningBlocksAndRowsOnSeams) {
  std::string text = npTestHeader();
  for (int i = 0; i < 30; i++) text += NPtestRow::node(kNodePin, 10 + i, 0, 0, 100 + i).text() + "\n";
  std::string path = dir_.file("lf.csv");
  npTestWriteFile(path, text);
  // Blocks smaller than the header, and blocks ending right on a line end.
  int rowLength = (int)(NPtestRow::node(kNodePin, 10, 0, 0, 100).text().size() + 1);
  for (int block : {400, rowLength, 2 * rowLength + 1}) {
    out_->clear();
    npSetFileBlockSize(block);
    int before = data_->map.nodeTotal;
    npTestLoad(path, data_);
    EXPECT_EQ(data_->map.nodeTotal, before + 30) << block;
    EXPECT_NE(out_->text().find("Total Nodes: 30\n"), std::string::npos) << block;
  }
}

// A node table's rows are parsed a block ahead of making their nodes: the nodes still come in
// file order, children in their parent's list in row order, and each read prints the start of
// its own rows, though the block they came from has been read over by then.
TEST_F(FileLoad, RowsParsedAheadAreMadeInFileOrder) {
  const int count = 300;
  std::string path = nodeFile("order.csv", count, 5000);
  std::string text = npTestReadFile(path);
  std::vector<std::string> rows = npTestSplit(text, '\n');
  int rowLength = (int)rows[1].size() + 1;
  for (int block : {7 * rowLength + 13, 5 * rowLength, 40 * rowLength + 1}) {
    SCOPED_TRACE(block);
    out_->clear();
    npSetFileBlockSize(block);
    int lastId = 0;
    {
      NPsceneGuard hold;
      lastId = gLastNodeID;
    }
    npTestLoad(path, data_);
    std::string printed = out_->text();
    EXPECT_NE(printed.find("Total Nodes: " + std::to_string(count) + "\n"), std::string::npos);
    auto index = npTestRecordIndex(data_);
    int previous = lastId;
    for (int i = 0; i < count; i++) {
      std::vector<NPnode*> found;
      for (NPnode* n : index[5000 + i])
        if (n->id > lastId) found.push_back(n);
      ASSERT_EQ(found.size(), 1u) << i;
      EXPECT_GT(found[0]->id, previous) << "row " << i << " made out of order";
      previous = found[0]->id;
      if (i % 10 == 0) {  // a root: its nine children listed in row order
        NPnode* root = found[0];
        ASSERT_EQ(root->childCount, 9) << i;
        for (int c = 0; c < 9; c++) EXPECT_EQ(root->children[c]->record_id, 5000 + i + c + 1);
      }
    }
    // "Contents: " and the first 40 characters of the rows of that read.
    size_t at = 0;
    int reads = 0;
    const std::string mark = "File Version 36 Contents: ";
    while ((at = printed.find(mark, at)) != std::string::npos) {
      at += mark.size();
      std::string shown = printed.substr(at, printed.find('\n', at) - at);
      EXPECT_EQ(shown.size(), 40u);
      EXPECT_NE(text.find("\n" + shown), std::string::npos) << shown;
      reads++;
    }
    EXPECT_GT(reads, count / 40);
  }
}

// A row longer than a whole block cannot be carried over a seam: it is reported and lost, and
// the rows after it load.
TEST_F(FileLoad, ARowLongerThanABlockIsReportedAndTheRestLoads) {
  std::string text = npTestHeader();
  for (int i = 0; i < 5; i++) {
    NPtestRow row = NPtestRow::node(kNodePin, 10 + i, 0, 0, 800 + i);
    if (i == 2) row.set("scale_x", "1." + std::string(kNPfileBlockSize + 100, '0'));
    text += row.text() + "\n";
  }
  std::string path = dir_.file("huge_row.csv");
  npTestWriteFile(path, text);
  npTestLoad(path, data_);
  std::string printed = out_->text();
  EXPECT_EQ(npTestCount(printed, "err 4986 - row size"), 1) << printed.substr(0, 2000);
  auto index = npTestRecordIndex(data_);
  for (int i = 0; i < 5; i++) EXPECT_EQ(index[800 + i].size(), i == 2 ? 0u : 1u) << i;
}

// The same node table and tag table give the same nodes and tags whatever the block size: rows
// and quoted multi-line titles cross seams, CR LF pairs are split, blank lines and a last row
// without a line end.
TEST_F(FileLoad, ALoadIsTheSameWhateverTheBlockSize) {
  std::string nodes = npTestHeader();
  nodes.back() = '\r';
  nodes += "\n";
  for (int i = 0; i < 40; i++) {
    int root = i % 7 == 0;
    NPtestRow row = NPtestRow::node(kNodePin, 100 + i, root ? 0 : 100 + i - i % 7, root ? 0 : 1,
                                    900 + i);
    row.set("translate_x", std::to_string(i) + ".123457").set("table_id", 4);
    if (i == 9) row.set("scale_y", "2." + std::string(700, '0'));
    nodes += row.text() + (i % 3 ? "\n" : "\r\n");
    if (i == 20) nodes += "\n\r\n";
  }
  nodes += NPtestRow::node(kNodePin, 200, 0, 0, 999).text();  // no line end
  std::string tags = "np_tag_id,record_id,table_id,title,description\r\n";
  for (int i = 0; i < 40; i++) {
    std::string title = "title " + std::to_string(i);
    if (i % 4 == 1) title += "\nsecond line\r\nthird, with a comma";
    if (i % 5 == 2) title += " a \"quoted\" word";
    // cut at 333 on its line end: the rest, up to the next line end, reads as a row of its own
    if (i == 13) title = std::string(332, 'x') + "\n" + std::string(40, 'y');
    if (i == 17) title = std::string(400, 'z');
    tags += std::to_string(i + 1) + "," + std::to_string(900 + i) + ",4,\"" + title + "\",\"d\"" +
            (i % 2 ? "\n" : "\r\n");
  }
  tags += "41,999,4,\"open ended\ntitle";  // no closing quote, no line end
  std::string nodePath = dir_.file("blocks_node.csv");
  std::string tagPath = dir_.file("blocks_tag.csv");
  npTestWriteFile(nodePath, nodes);
  npTestWriteFile(tagPath, tags);

  std::vector<std::string> dumps;
  for (int block : {64, 0}) {
    npSetFileBlockSize(block);
    int firstId = gLastNodeID;
    int firstTag = data_->io.gl.overlay.tags.recordCount;
    npTestLoad(nodePath, data_);
    npTestLoad(tagPath, data_);
    ASSERT_EQ(npCheckTree(data_), "");
    dumps.push_back(npDumpLoad(data_, firstId, firstTag));
  }
  npSetFileBlockSize(0);
  EXPECT_EQ(npTestCount(dumps[1], "tag "), 42) << dumps[1];
  EXPECT_NE(dumps[1].find("[title 1\rsecond line\r\rthird, with a comma]"), std::string::npos)
      << dumps[1];
  EXPECT_NE(dumps[1].find("[" + std::string(332, 'x') + "\r]"), std::string::npos);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(out_->text().find("err 4986"), std::string::npos);
}

TEST_F(FileLoad, AFileJustOver8MiBReadsTheSeamRowOnce) {
  std::string text = npTestHeader();
  int count = 0;
  while (text.size() < (size_t)kNPfileBlockSize + 50000) {
    text += NPtestRow::node(kNodePin, 10 + count, 0, 0, 100000 + count)
                .set("translate_y", "1234.000000")
                .text() + "\n";
    count++;
  }
  std::string path = dir_.file("big.csv");
  npTestWriteFile(path, text);
  npTestLoad(path, data_);
  EXPECT_NE(out_->text().find("Total Nodes: " + std::to_string(count) + "\n"), std::string::npos);
  expectEachOnce(100000, count);
  // The row that crosses the seam is whole.
  size_t seamRowStart = text.rfind('\n', kNPfileBlockSize) + 1;
  int seamRecord = 100000 + npTestCount(text.substr(0, seamRowStart), "\n") - 1;
  NPnode* seamNode = npTestByRecord(data_, seamRecord)[0];
  EXPECT_EQ(seamNode->translate.y, 1234.0f);
  EXPECT_EQ(seamNode->topo, kNPtopoPin);
}

TEST_F(FileLoad, KindsOfFileAndTheirMessages) {
  struct Case {
    std::string name;
    std::string text;
    const char* expected;
    const char* absent;
  };
  const Case cases[] = {
      {"tiny.csv", std::string(39, 'a'), "err 4977 - unknown data type", "Sync"},
      {"other.csv", "name,value,other,columns,of,some,kind,here\n1,2\n",
       "err 4977 - unknown data type", "Total Nodes"},
      {"chmap.csv",
       "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n1,2,3,x,4,5,6\n",
       "Total Rows: 0\n", "Total Nodes"},
      {"empty.csv", "", " warn 7218 - empty file\n", "Total Nodes"},
      {"notes.txt", "x", "err 4989 - File type not supported", "File Open"},
      {"mesh.obj", "x", nullptr, "err 4989"},
  };
  for (const Case& c : cases) {
    out_->clear();
    std::string path = dir_.file(c.name);
    npTestWriteFile(path, c.text);
    npTestLoad(path, data_);
    std::string printed = out_->text();
    if (c.expected) {
      EXPECT_NE(printed.find(c.expected), std::string::npos) << c.name << printed;
    }
    EXPECT_EQ(printed.find(c.absent), std::string::npos) << c.name << printed;
  }
  out_->clear();
  npTestWriteFile(dir_.file("tiny2.csv"), std::string(39, 'a'));
  npTestLoad(dir_.file("tiny2.csv"), data_);
  EXPECT_LT(out_->text().find("err 3459 - unknown file type"),
            out_->text().find("err 4977 - unknown data type"));
  out_->clear();
  npTestLoad(dir_.file("missing.csv"), data_);
  EXPECT_NE(out_->text().find("err 4988 - cannot open file"), std::string::npos);
}

// Whatever set the loading flag before a load, it never stays set once no load runs.
TEST_F(FileLoad, LoadingIsClearedOnEveryPath) {
  std::string tags = tagFile("t.csv", 3, 1);
  std::string nodes = nodeFile("n.csv", 5, 1);
  npTestWriteFile(dir_.file("bad.csv"), "name,value,other,columns,of,some,kind,here\n");
  npTestWriteFile(dir_.file("pic.png"), "not really a picture");
  for (const std::string& path :
       {dir_.file("missing.csv"), tags, dir_.file("bad.csv"), dir_.file("pic.png"),
        dir_.file("mesh.obj"), dir_.file("notes.txt"), nodes}) {
    data_->io.file.loading = 1;  // as a scene open or the "-f" flag sets it
    npTestLoad(path, data_);
    EXPECT_EQ(data_->io.file.loading, 0) << path;
  }
}

// A load adds a block of nodes only while it holds the scene lock.
TEST_F(FileLoad, BlocksAreAddedUnderTheSceneLock) {
  std::string path = nodeFile("locked.csv", 200, 1);
  int before = data_->map.nodeTotal;
  npSceneLock();
  npLoadFileByType(path.c_str(), data_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(data_->map.nodeTotal, before);
  EXPECT_EQ(npFileLoadsRunning(), 1);
  npSceneUnlock();
  npFileLoadWait();
  EXPECT_EQ(data_->map.nodeTotal, before + 200);
  EXPECT_EQ(data_->io.file.loading, 0);
}

// Two node tables opened together load one after the other: each keeps its own tree.
TEST_F(FileLoad, NodeTablesLoadOneAtATime) {
  std::string a = nodeFile("a.csv", 3000, 10000);
  std::string b = nodeFile("b.csv", 3000, 20000);
  npSetFileBlockSize(64 * 1024);
  for (int round = 0; round < 3; round++) {
    npLoadFileByType(a.c_str(), data_);
    npLoadFileByType(b.c_str(), data_);
    npFileLoadWait();
  }
  auto index = npTestRecordIndex(data_);
  for (int first : {10000, 20000}) {
    for (int i = 0; i < 3000; i++) {
      auto found = index[first + i];
      ASSERT_EQ(found.size(), 3u);
      for (NPnode* node : found) {
        if (i % 10 == 0) {
          ASSERT_EQ(node->branch_level, 0);
        } else {
          ASSERT_NE(node->parent, nullptr);
          ASSERT_EQ(node->parent->record_id, first + i - i % 10);
        }
      }
    }
  }
  EXPECT_EQ(out_->text().find("warn 4836"), std::string::npos);
}

TEST_F(FileLoad, NodesThenTagsSyncWhenTheTagsEnd) {
  npTestLoad(nodeFile("n.csv", 20, 500, 4), data_);
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 0);
  EXPECT_EQ(data_->map.nodesReady, 1);
  EXPECT_STRNE(npTestByRecord(data_, 505)[0]->textTag->title, "title 505");
  npTestLoad(tagFile("t.csv", 20, 500, 4), data_);
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 1);
  EXPECT_STREQ(npTestByRecord(data_, 505)[0]->textTag->title, "title 505");
  EXPECT_EQ(data_->map.nodesReady, 0);
  EXPECT_EQ(data_->map.tagsReady, 0);
}

TEST_F(FileLoad, TagsThenNodesSyncWhenTheNodesEnd) {
  npTestLoad(tagFile("t.csv", 20, 700, 2), data_);
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 0);
  EXPECT_EQ(data_->map.tagsReady, 1);
  npTestLoad(nodeFile("n.csv", 20, 700, 2), data_);
  EXPECT_NE(out_->text().find("Tags are READY before nodes...\n"), std::string::npos);
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 1);
  EXPECT_STREQ(npTestByRecord(data_, 719)[0]->textTag->title, "title 719");
}

// A scene open starts both loads at once: the tags sync exactly once, after both, whichever
// ends first, also when an earlier node table left the nodes marked ready.
TEST_F(FileLoad, BothAtOnceSyncExactlyOnce) {
  std::string nodes = nodeFile("n.csv", 2000, 900, 1);
  std::string tags = tagFile("t.csv", 60, 900, 1);
  std::string lone = nodeFile("lone.csv", 10, 50000, 9);
  npSetFileBlockSize(16 * 1024);
  const int rounds = 40;
  for (int round = 0; round < rounds; round++) {
    if (round % 2) {
      npTestLoad(lone, data_);  // leaves nodesReady set: no tags came with it
      ASSERT_EQ(data_->map.nodesReady, 1);
    }
    out_->clear();
    npFileLoadBatchBegin();
    if (round % 4 < 2) {
      npLoadFileByType(nodes.c_str(), data_);
      npLoadFileByType(tags.c_str(), data_);
    } else {
      npLoadFileByType(tags.c_str(), data_);
      npLoadFileByType(nodes.c_str(), data_);
    }
    npFileLoadBatchEnd(data_);
    npFileLoadWait();
    ASSERT_EQ(npTestCount(out_->text(), "Sync Done!"), 1) << "round " << round << out_->text();
    ASSERT_EQ(data_->map.nodesReady, 0);
    ASSERT_EQ(data_->map.tagsReady, 0);
    std::vector<NPnode*> tagged = npTestByRecord(data_, 900 + round);
    ASSERT_EQ(tagged.size(), (size_t)round + 1);
    for (NPnode* node : tagged)
      ASSERT_EQ(std::string(node->textTag->title), "title " + std::to_string(900 + round))
          << "round " << round;
  }
}

// A scene open whose tag table ends before its node table has even started must not pair with
// the ready mark an earlier node table left: the sync waits for the open's own nodes.
TEST_F(FileLoad, SceneOpenTagsDoNotPairWithAnEarlierNodeTable) {
  npTestLoad(nodeFile("lone.csv", 10, 50000, 9), data_);
  ASSERT_EQ(data_->map.nodesReady, 1);
  out_->clear();
  npFileLoadBatchBegin();
  npTestLoad(tagFile("t.csv", 20, 300, 3), data_);  // ends first, alone
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 0) << out_->text();
  npLoadFileByType(nodeFile("n.csv", 20, 300, 3).c_str(), data_);
  npFileLoadBatchEnd(data_);
  npFileLoadWait();
  EXPECT_EQ(npTestCount(out_->text(), "Sync Done!"), 1) << out_->text();
  EXPECT_STREQ(npTestByRecord(data_, 305)[0]->textTag->title, "title 305");
  EXPECT_EQ(data_->map.nodesReady, 0);
  EXPECT_EQ(data_->map.tagsReady, 0);
}

// A node table made by a script of its own from the documented columns loads, and qaro's save
// of it is the same file.
TEST_F(FileLoad, AFileWrittenByAnotherProgramSavesBackTheSame) {
  std::string path = dir_.file("external.csv");
  std::string script = std::string(QARO_SOURCE_DIR) + "/scripts/gen-node-table";
  std::string command = "python3 '" + script + "' '" + path + "' 100000 --first-id " +
                        std::to_string(gLastNodeID + 1);
  ASSERT_EQ(system(command.c_str()), 0) << command;
  npTestLoad(path, data_);
  EXPECT_NE(out_->text().find("Total Nodes: 100000\n"), std::string::npos);
  EXPECT_EQ(out_->text().find("warn 48"), std::string::npos);
  std::string saved = dir_.file("saved.csv");
  ASSERT_EQ(npWriteNodeFile(saved.c_str(), data_), 1);
  std::string a = npTestReadFile(path);
  std::string b = npTestReadFile(saved);
  ASSERT_EQ(a.size(), b.size());
  if (a != b) {
    std::vector<std::string> la = npTestSplit(a, '\n');
    std::vector<std::string> lb = npTestSplit(b, '\n');
    for (size_t i = 0; i < la.size() && i < lb.size(); i++)
      if (la[i] != lb[i]) {
        ADD_FAILURE() << "line " << i + 1 << "\n" << la[i] << "\n" << lb[i];
        break;
      }
  }
}

}  // namespace

namespace {

std::string gChosen;
std::vector<std::string> gInitialFolders;
int chooseFile(int save, const char* initialFolder, char* out, int outSize, NPdata*) {
  EXPECT_EQ(save, 0);
  gInitialFolders.push_back(initialFolder ? initialFolder : "(none)");
  if (gChosen.empty()) return kNPdialogCancelled;
  snprintf(out, outSize, "%s", gChosen.c_str());
  return kNPdialogChosen;
}

TEST_F(FileLoad, OpenDialogLoadsTheChosenFile) {
  nposSetFileDialogProvider(chooseFile);
  snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s/", dir_.path().c_str());
  data_->io.gl.fullscreen = 0;
  gChosen = nodeFile("chosen.csv", 12, 4400);
  npFileOpenDialog(data_);
  npFileLoadWait();
  EXPECT_EQ(npTestByRecord(data_, 4411).size(), 1u);
  gChosen.clear();
  npFileOpenDialog(data_);
  EXPECT_NE(out_->text().find("File Dialog Cancelled"), std::string::npos);
  // The first dialog of the run starts in the CSV folder, later ones where the user left off.
  ASSERT_EQ(gInitialFolders.size(), 2u);
  EXPECT_EQ(gInitialFolders[0], dir_.path() + "/");
  EXPECT_EQ(gInitialFolders[1], "(none)");
  nposSetFileDialogProvider(nullptr);
}

// The end of the run stops a load at its next block and waits for it before the record goes.
TEST_F(FileLoad, EndOfRunStopsARunningLoad) {
  std::string path = nodeFile("long.csv", 100000, 1);
  npSetFileBlockSize(4 * 1024);
  int before = data_->map.nodeTotal;
  npLoadFileByType(path.c_str(), data_);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  npStopThreads(data_);
  EXPECT_EQ(npFileLoadsRunning(), 0);
  EXPECT_LT(data_->map.nodeTotal, before + 100000);
  EXPECT_EQ(data_->io.file.loading, 0);
}

// "-f" on a FIFO: the load is refused before it reads, so it ends at once and the end of the
// run has nothing to wait for.
TEST_F(FileLoad, AFIFOIsRefusedAndTheLoadEnds) {
  std::string fifo = dir_.file("pipe_node.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  data_->io.file.loading = 1;  // as the "-f" flag sets it
  npLoadFileByType(fifo.c_str(), data_);
  for (int i = 0; i < 500 && npFileLoadsRunning() > 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool ended = npFileLoadsRunning() == 0;
  if (!ended) {  // let the blocked open go, so the test itself can end
    FILE* writer = fopen(fifo.c_str(), "w");
    if (writer) fclose(writer);
  }
  ASSERT_TRUE(ended) << "the load still waits on the FIFO";
  npStopThreads(data_);
  EXPECT_NE(out_->text().find("err 4993 - not a regular file, not read: " + fifo), std::string::npos)
      << out_->text();
  EXPECT_NE(out_->text().find("err 4988 - cannot open file"), std::string::npos);
  EXPECT_EQ(data_->io.file.loading, 0);
}

}  // namespace
