// Application commands: the dialogs (which open no file), the screenshot request, video capture's
// texture count, the GitHub request, and the commands that do nothing.
#include <dirent.h>

#include <string>
#include <vector>

#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "files/file_load.h"
#include "platform/os.h"
#include "tests/files/maps_util.h"

namespace {

struct DialogCall {
  int save;
  std::string folder;
};
// Globals, because the dialog provider is a plain function with no place for a test's own state.
// SetUp empties the list, and a test sets the answer before it sends a command that uses it.
std::vector<DialogCall> gCalls;
std::string gAnswer;

// Answers at once as if the user had picked gAnswer, so no window is needed. A null folder is
// recorded as "<null>", which keeps it apart from an empty one, and snprintf limits the answer to
// the caller's buffer.
int answerWith(int save, const char* initialFolder, char* out, int outSize, NPdata*) {
  gCalls.push_back({save, initialFolder ? initialFolder : "<null>"});
  snprintf(out, (size_t)outSize, "%s", gAnswer.c_str());
  return kNPdialogChosen;
}

// The count includes "." and "..", and the descriptor that opendir itself holds during the loop.
// These extras are the same in each call, so two results can be compared, though neither is the
// exact number of open files.
int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

class AppCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner block ends this capture as soon as the start is over, so its messages don't show
      // up in the captures the tests make themselves.
      NPoutputCapture quiet;
      data_ = npTestStartIn(dir_.path());
    }
    gCalls.clear();
    // The provider is a process-wide setting, so TearDown takes it out again for whatever test
    // runs next.
    nposSetFileDialogProvider(answerWith);
  }
  void TearDown() override { nposSetFileDialogProvider(nullptr); }
  NPtempDir dir_;
  NPdata* data_ = nullptr;
};

TEST_F(AppCommands, DialogsOnlyAskForAPath) {
  std::string kept = dir_.file("kept.csv");
  // Has recognizable content, so that a command which opened the file for writing and emptied it
  // would be noticed below.
  npTestWriteFile(kept, "id,type,data,selected,parent_id,branch_level\nsomething\n");
  gAnswer = kept;
  int roots = data_->map.nodeRootCount;

  NPoutputCapture out;
  // Taken after the file has been written and closed, so the difference at the end comes from the
  // commands alone.
  int before = openDescriptors();
  npCtrlAppCommand(kNPcmdOpenDialog, data_);
  // Must hold before gCalls[0] is read, as indexing an empty vector is undefined.
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].save, 0);
  EXPECT_EQ(gCalls[0].folder, "<null>");
  EXPECT_NE(out.text().find("Open: " + kept), std::string::npos) << out.text();

  for (int code : {kNPcmdSaveDialog, kNPcmdSaveDialog2, kNPcmdSaveFileDialog}) {
    // Emptied for each code, so the size of 1 means that this very command asked once.
    gCalls.clear();
    npCtrlAppCommand(code, data_);
    ASSERT_EQ(gCalls.size(), 1u) << code;
    EXPECT_EQ(gCalls[0].save, 1) << code;
  }
  EXPECT_NE(out.text().find("Save File Dialog Function Called"), std::string::npos);
  // Lets a load that a command had started come to its end first; otherwise the checks below could
  // pass simply by looking too early.
  npFileLoadWait();
  // no file was opened, emptied or loaded, and no handle is left open
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(npTestReadFile(kept), "id,type,data,selected,parent_id,branch_level\nsomething\n");
  EXPECT_EQ(data_->map.nodeRootCount, roots);
}

TEST_F(AppCommands, FileOpenLoadsTheChosenFile) {
  std::string file = dir_.file("one.csv");
  // The record number 555 is what the test looks for in the map after the load.
  NPtestRow row = NPtestRow::node(kNodePin, 10, 0, 0, 555);
  npTestWriteFile(file, npTestHeader() + row.text() + "\n");
  gAnswer = file;
  NPoutputCapture out;
  npCtrlAppCommand(kNPcmdFileOpen, data_);
  // The command may return before the file is in the map, so the row is looked up only after this
  // wait.
  npFileLoadWait();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].folder, data_->io.file.csvPath);  // the first open starts in the CSV folder
  EXPECT_EQ(npTestByRecord(data_, 555).size(), 1u) << out.text();
}

TEST_F(AppCommands, ScreenshotIsTakenByTheNextFrame) {
  // The command only leaves a request in screenGrab, so the test needs no picture and no drawing.
  npCtrlAppCommand(kNPcmdScreenshot, data_);
  EXPECT_EQ(data_->io.gl.screenGrab, kNPscreenGrabScreenshot);
}

TEST_F(AppCommands, VideoCaptureCountsOnlyTexturesItMade) {
  int textures = data_->io.gl.textures.textureCount;
  NPoutputCapture out;
  npCtrlAppCommand(kNPcmdVideoCapture, data_);
  // Sent twice to show that a repeated request doesn't raise the count either. Both runs print
  // their message, hence the 2 below.
  npCtrlAppCommand(kNPcmdVideoCapture, data_);
  // without a capture device no texture is made, so the texture command's range stays
  EXPECT_EQ(data_->io.gl.textures.textureCount, textures);
  EXPECT_EQ(npTestCount(out.text(), "Init Video Capture and YUV->RGB shader"), 2) << out.text();
}

TEST_F(AppCommands, GitVizRequestsTheFetchAndWebVizSaysSo) {
  NPgithubIssues* issues = data_->io.github.issues;
  // The block is zeroed, so fetchRequest starts at 0 and the 1 seen below comes from the command.
  // The command sets this flag, and the test waits for no answer from the network.
  if (!issues) data_->io.github.issues = issues = (NPgithubIssues*)calloc(1, sizeof *issues);
  NPoutputCapture out;
  npCtrlAppCommand(kNPcmdGitViz, data_);
  EXPECT_EQ(issues->fetchRequest, 1);
  EXPECT_NE(out.text().find("Fetching GitViz Issues"), std::string::npos);
  npCtrlAppCommand(kNPcmdWebViz, data_);
  EXPECT_NE(out.text().find("WebViz not yet implemented"), std::string::npos);
}

TEST_F(AppCommands, CodesWithoutAnActionChangeNothing) {
  int roots = data_->map.nodeRootCount;
  NPoutputCapture out;
  for (int code : {17, 18, 19, 0, 23}) npCtrlAppCommand(code, data_);
  // Not even a message is expected for these codes, so the captured text must be entirely empty.
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(data_->io.gl.screenGrab, 0);
}

TEST_F(AppCommands, TheDispatcherRoutesTheApplicationCodesHere) {
  // The other tests call npCtrlAppCommand directly. This one goes through npCtrlCommand, and sets
  // the initialized flag before doing so.
  gCtrlInitialized = 1;
  NPoutputCapture out;
  npCtrlCommand(kNPcmdWebViz, data_);
  EXPECT_NE(out.text().find("WebViz not yet implemented"), std::string::npos);
  npCtrlCommand(kNPcmdScreenshot, data_);
  EXPECT_EQ(data_->io.gl.screenGrab, kNPscreenGrabScreenshot);
}

}  // namespace
