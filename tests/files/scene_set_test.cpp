// Scene sets: a slot saved with shift+1 and opened with 1 brings back the nodes, their tags and
// the globals; a time-stamped save; a set whose globals file is missing.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "core/node.h"
#include "core/tag.h"
#include "files/file_load.h"
#include "files/map_item.h"
#include "files/scene_set.h"
#include "support/full_disk.h"
#include "tests/files/maps_util.h"

namespace {

time_t fixedNow() {
  struct tm t = {};
  t.tm_year = 117;  // 2017-01-08 20:05:09 local time
  t.tm_mon = 0;
  t.tm_mday = 8;
  t.tm_hour = 20;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  return mktime(&t);
}

class SceneSet : public ::testing::Test {
 protected:
  void SetUp() override {
    NPoutputCapture quiet;
    data_ = npTestStartIn(dir_.path());
  }
  void key(bool shift) { data_->io.key.shift = shift ? 1 : 0; }
  // A pin tree of a root with two children, each with its record id and title.
  NPnode* buildTree(int recordBase) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data_);
    root->translate = {10.0f, -20.0f, 5.0f};
    root->color = {200, 100, 50, 255};
    root->record_id = recordBase;
    snprintf(root->textTag->title, sizeof root->textTag->title, "root %d", recordBase);
    for (int i = 1; i <= 2; i++) {
      NPnode* child = npNodeNew(kNodePin, root, data_);
      child->record_id = recordBase + i;
      child->geometry = kNPgeoTorus;
      child->scale = {1.5f, 1.5f, 1.5f};
      snprintf(child->textTag->title, sizeof child->textTag->title, "child %d", recordBase + i);
    }
    return root;
  }
  void deletePins() {
    while (data_->map.nodeRootCount > 4) npNodeDelete(data_->map.roots[4], data_);
  }
  NPtempDir dir_;
  NPdata* data_ = nullptr;
};

TEST_F(SceneSet, SlotOneSavedWithShiftAndOpenedBringsTheSceneBack) {
  buildTree(100);
  buildTree(200);
  NPio* io = &data_->io;
  io->gl.alpha_mode = 2;
  io->gl.subsample = 3;
  io->mouse.tool = kNPtoolMove;
  io->background_rgba[1] = 0.5f;

  NPoutputCapture out;
  key(true);
  npCtrlAppCommand(kNPcmdScene1, data_);
  for (const char* kind : {"globals", "node", "tag"})
    EXPECT_FALSE(npTestReadFile(dir_.file(std::string("qaro0001") + kind + ".csv")).empty())
        << kind << "\n" << out.text();
  // the thumbnail of the next frame
  EXPECT_EQ(io->gl.screenGrab, kNPscreenGrabThumbnail);
  EXPECT_STREQ(io->gl.screenGrabName, "usr/images/qaro0001");
  std::string tags = npTestReadFile(dir_.file("qaro0001tag.csv"));
  EXPECT_NE(tags.find(",101,0,\"child 101\","), std::string::npos) << tags;

  // the scene and the settings change, then slot 1 is opened
  io->gl.screenGrab = 0;
  deletePins();
  io->gl.alpha_mode = 0;
  io->gl.subsample = 1;
  io->mouse.tool = kNPtoolCombo;
  io->background_rgba[1] = 0.0f;
  ASSERT_EQ(npTestByRecord(data_, 101).size(), 0u);

  out.clear();
  key(false);
  npCtrlAppCommand(kNPcmdScene1, data_);
  npFileLoadWait();
  EXPECT_NE(out.text().find("File Open: " + dir_.file("qaro0001globals.csv")), std::string::npos)
      << out.text();
  EXPECT_EQ(io->file.loading.load(), 0);

  EXPECT_EQ(io->gl.alpha_mode, 2);
  EXPECT_EQ(io->gl.subsample, 3);
  EXPECT_EQ(io->mouse.tool, kNPtoolMove);  // a scene's globals set the tool too
  EXPECT_FLOAT_EQ(io->background_rgba[1], 0.5f);

  for (int base : {100, 200}) {
    std::vector<NPnode*> roots = npTestByRecord(data_, base);
    ASSERT_EQ(roots.size(), 1u) << base;
    NPnode* root = roots[0];
    EXPECT_EQ(root->branch_level, 0);
    EXPECT_FLOAT_EQ(root->translate.y, -20.0f);
    EXPECT_EQ(root->color.g, 100);
    EXPECT_STREQ(root->textTag->title, ("root " + std::to_string(base)).c_str());
    ASSERT_EQ(root->childCount, 2);
    for (int i = 0; i < 2; i++) {
      NPnode* child = root->children[i];
      EXPECT_EQ(child->record_id, base + 1 + i);
      EXPECT_EQ(child->geometry, kNPgeoTorus);
      EXPECT_FLOAT_EQ(child->scale.x, 1.5f);
      EXPECT_STREQ(child->textTag->title, ("child " + std::to_string(base + 1 + i)).c_str());
    }
  }
}

TEST_F(SceneSet, SlotsTwoAndThreeUseTheirOwnNames) {
  buildTree(10);
  NPoutputCapture out;
  key(true);
  npCtrlAppCommand(kNPcmdScene2, data_);
  npCtrlAppCommand(kNPcmdScene3, data_);
  EXPECT_FALSE(npTestReadFile(dir_.file("qaro0002node.csv")).empty());
  EXPECT_FALSE(npTestReadFile(dir_.file("qaro0003tag.csv")).empty());
  EXPECT_STREQ(data_->io.gl.screenGrabName, "usr/images/qaro0003");
  EXPECT_TRUE(npTestReadFile(dir_.file("qaro0001node.csv")).empty());
}

TEST_F(SceneSet, SaveSceneTakesATimeStampedName) {
  nposSetWallClock(fixedNow);
  NPoutputCapture out;
  npCtrlAppCommand(kNPcmdSaveScene, data_);
  nposSetWallClock(nullptr);
  for (const char* kind : {"globals", "node", "tag"})
    EXPECT_FALSE(npTestReadFile(dir_.file(std::string("qaro170108200509") + kind + ".csv")).empty())
        << kind << "\n" << out.text();
  EXPECT_STREQ(data_->io.gl.screenGrabName, "usr/images/qaro170108200509");
}

TEST_F(SceneSet, ASetWithoutItsGlobalsFileStillLoadsItsTables) {
  buildTree(300);
  NPoutputCapture out;
  ASSERT_GT(npSaveScene("partial", data_), 0);
  ASSERT_EQ(remove(dir_.file("partialglobals.csv").c_str()), 0);
  deletePins();
  data_->io.gl.alpha_mode = 3;

  int result = npOpenScene("partial", data_);
  npFileLoadWait();
  EXPECT_EQ(result, 0);  // no globals rows, both loads started
  EXPECT_NE(out.text().find("warn 7888 - could not open file: " + dir_.file("partialglobals.csv")),
            std::string::npos);
  EXPECT_EQ(data_->io.gl.alpha_mode, 3);
  EXPECT_EQ(npTestByRecord(data_, 301).size(), 1u);
  EXPECT_EQ(data_->io.file.loading.load(), 0);

  // a set that does not exist at all changes nothing and leaves motion running
  int roots = data_->map.nodeRootCount;
  npOpenScene("absent", data_);
  npFileLoadWait();
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(data_->io.file.loading.load(), 0);
}

// Re-saving quick slot 1 onto a full disk: a disk that fills as the files are written (the saves'
// write call fails) and a real tmpfs with no room left. The slot's three files stay byte for byte
// as they were, no temporary file is left, and each failure is queued for the window; the slot
// then opens as the earlier scene.
TEST_F(SceneSet, ASaveOntoAFullDiskKeepsTheEarlierSlot) {
  NPsmallDisk disk(256 * 1024);
  for (bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "a full tmpfs" : "failing writes");
    if (tmpfs && !disk.mounted()) GTEST_SKIP() << disk.reason();
    std::string folder = tmpfs ? disk.path() : dir_.path();
    snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s/", folder.c_str());
    deletePins();
    buildTree(100);
    NPoutputCapture out;
    key(true);
    npCtrlAppCommand(kNPcmdScene1, data_);
    std::map<std::string, std::string> earlier = npTestFolderFiles(folder);
    for (const char* kind : {"globals", "node", "tag"})
      ASSERT_EQ(earlier.count(std::string("qaro0001") + kind + ".csv"), 1u) << out.text();
    ASSERT_NE(earlier["qaro0001tag.csv"].find("\"child 101\""), std::string::npos);

    // a larger scene, saved again onto the full disk
    for (int i = 0; i < 20; i++) buildTree(1000 + 10 * i);
    data_->io.gl.alpha_mode = 3;
    data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console's queue
    data_->io.msg.queIndex = 0;
    {
      std::unique_ptr<NPfailingWrites> failing;
      if (tmpfs)
        disk.fill();
      else
        failing.reset(new NPfailingWrites((long long)earlier["qaro0001globals.csv"].size() / 2));
      npCtrlAppCommand(kNPcmdScene1, data_);
    }
    disk.unfill();
    EXPECT_EQ(npTestFolderFiles(folder), earlier) << out.text();
    const std::string failed =
        "err 4229 - save failed (No space left on device), the earlier file is kept: ";
    int shown = 0;
    for (const std::string& line : npTestQueued(data_))
      if (line.rfind(failed + folder + "/qaro0001", 0) == 0) shown++;
    EXPECT_EQ(shown, 3) << out.text();
    data_->ctrl.startupPrint = 1;

    // the slot still opens as the earlier scene
    deletePins();
    key(false);
    npCtrlAppCommand(kNPcmdScene1, data_);
    npFileLoadWait();
    EXPECT_EQ(npTestByRecord(data_, 101).size(), 1u);
    EXPECT_EQ(npTestByRecord(data_, 1001).size(), 0u);
    EXPECT_NE(data_->io.gl.alpha_mode, 3);
  }
}

}  // namespace
