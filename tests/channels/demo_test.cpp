// Command 6 and the channel demo shipped in usr/csv.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ch_util.h"
#include "ctrl/command.h"
#include "core/node_tables.h"
#include "files/file_load.h"

namespace {

const std::string kUsrCsv = std::string(QARO_SOURCE_DIR) + "/usr/csv/";

class ChCommandTest : public ChTest {
 protected:
  void SetUp() override {
    ChTest::SetUp();
    // These tests send commands directly, so the control layer is marked as initialised here.
    gCtrlInitialized = 1;
  }
};

TEST_F(ChCommandTest, ShiftSixSavesTheMapAsSetOne) {
  addRow(3, 2, "color_a");
  // The file number is 2, yet the map must go to the files numbered 0001: a save with shift does
  // not follow the current number.
  ch_->fileNumber = 2;
  data_->io.key.shift = 1;
  npCtrlCommand(kNPcmdChannelFiles, data_);
  EXPECT_EQ(npTestReadFile(path("qarochmap0001.csv")),
            "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n"
            "1,3,2,color_a,0,0,1\n");
  EXPECT_FALSE(gChLoadThreadActive.load()) << "a save loads nothing";
}

TEST_F(ChCommandTest, SixLoadsTheSetAndWritesNothing) {
  // Column 1 holds the row number, so topo shows directly which row was played.
  writeFile("qaroch0001.csv", npTestTrackText(2, 4, [](int r, int c) { return c ? r : 0; }));
  const std::string map =
      "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n"
      "1,2,1,topo,0,0,1\n";
  writeFile("qarochmap0001.csv", map);
  NPnode* node = pin(2);
  data_->io.key.shift = 0;
  npCtrlCommand(kNPcmdChannelFiles, data_);
  ASSERT_TRUE(waitLoaderEnd());
  EXPECT_EQ(ch_->chMapCount, 1);
  ASSERT_EQ(ch_->intList.count, 1);
  EXPECT_EQ(ch_->intList.address[0], &node->topo);
  frame(1);
  EXPECT_EQ(node->topo, 4);  // 65535 mod 4 = 3: the fourth row
  EXPECT_EQ(npTestReadFile(path("qarochmap0001.csv")), map) << "nothing is written";
}

// Compares the shipped files with fresh output of the script, byte for byte. Changing either one
// alone fails here, so an edit to the script means generating the files again.
TEST(ChDemoFiles, ShippedFilesAreTheScriptsOutput) {
  char pattern[] = "/tmp/qaro-chdemo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string cmd = "python3 '" + std::string(QARO_SOURCE_DIR) + "/scripts/gen-channel-demo' '" +
                    dir + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (const char* name : {"qaroch0001.csv", "qarochmap0001.csv", "qarochdemo.csv"}) {
    std::string made = npTestReadFile(dir + "/" + name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_EQ(npTestReadFile(kUsrCsv + name), made) << name << " differs from the script's";
  }
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The demo scene, opened as the open command does, then command 6 with the shipped set.
TEST_F(ChCommandTest, ShippedDemoAnimatesAfterCommandSix) {
  snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s", kUsrCsv.c_str());
  npLoadFileByType((kUsrCsv + "qarochdemo.csv").c_str(), data_);
  npFileLoadWait();
  frame(0);  // the load's re-subscription runs on this thread

  std::vector<NPnode*> nodes;
  // gLastNodeID is itself a valid id, so the loop includes it while staying inside the table; ids
  // without a node are skipped.
  for (int id = 1; id < kNPnodeMax && id <= gLastNodeID; id++) {
    NPnode* n = data_->map.nodeID[id];
    if (n && n->ch_input_id != 0) nodes.push_back(n);
  }
  ASSERT_EQ(nodes.size(), 84u) << "twelve trees of seven pins, every pin on a channel";

  data_->io.key.shift = 0;
  npCtrlCommand(kNPcmdChannelFiles, data_);
  ASSERT_TRUE(waitLoaderEnd());
  EXPECT_EQ(npChTrackCount(ch_), 9);
  EXPECT_EQ(ch_->chMapCount, 21);
  // The float list holds 27 + 216 = 243 entries and the ubyte list 18 + 216 = 234. The 72 is
  // twelve trees times the six pins in each besides its root.
  EXPECT_EQ(ch_->floatList.count, 3 * (2 + 3 + 0 + 4) + 72 * 3);
  EXPECT_EQ(ch_->ubyteList.count, 3 * 3 * 2 + 72 * 3);

  // every node changes something as samples play, and each kind of change shows
  std::map<NPnode*, std::string> first;
  // Rounds to three decimals, so a movement too small to change the text counts as standing still.
  auto state = [](NPnode* n) {
    char text[160];
    snprintf(text, sizeof text, "%.3f %.3f %.3f %d %d %d", n->translate.z, n->rotate.y,
             n->scale.x, n->color.r, n->color.g, n->color.b);
    return std::string(text);
  };
  frame(1);
  for (NPnode* n : nodes) first[n] = state(n);
  float lowest = 1e9f, highest = -1e9f;
  // Picks the first node on channel 1, whose height is followed through the run.
  NPnode* bouncer = nodes[0]->ch_input_id == 1 ? nodes[0] : nullptr;
  for (NPnode* n : nodes)
    if (!bouncer && n->ch_input_id == 1) bouncer = n;
  ASSERT_NE(bouncer, nullptr);
  // Runs 200 steps of 61 ms, 12.2 seconds of test time without any real waiting.
  for (int i = 0; i < 200; i++) {
    frame(61);
    lowest = std::min(lowest, bouncer->translate.z);
    highest = std::max(highest, bouncer->translate.z);
  }
  // Compares only the first and last states, not those between. With another number of steps a
  // node could be back at its starting values and seem not to have moved.
  for (NPnode* n : nodes) EXPECT_NE(state(n), first[n]) << "node " << n->id << " stood still";
  // Both bounds are needed: the node has to come down below 1 and rise above 7, which a small
  // jitter could not do.
  EXPECT_LT(lowest, 1.0f);
  EXPECT_GT(highest, 7.0f);
}

}  // namespace
