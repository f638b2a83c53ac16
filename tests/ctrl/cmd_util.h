// Helpers for the command tests: a scene with the fixed roots, commands enabled and the
// settings start-up gives the commands (Pin pick mode, Combo tool, all axes, the two rates).
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "ctrl/command.h"
#include "files/file_load.h"
#include "platform/os.h"
#include "core/scene_util.h"

// The application commands among the codes a test runs show no dialog and keep their files in
// a folder of the test's own.
inline int npTestCancelDialog(int, const char*, char*, int, NPdata*) { return kNPdialogCancelled; }

class CmdTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    gCtrlInitialized = 1;
    NPio* io = &data_->io;
    io->mouse.pick_mode = kNPmodePin;
    io->mouse.tool = kNPtoolCombo;
    io->axisLock[0] = io->axisLock[1] = io->axisLock[2] = 1;
    io->gl.subsample = 1;
    io->gl.normalizeMode = 2;
    io->gl.shadeModel = 1;
    io->gl.alpha_mode = 1;
    io->background_rgba[3] = 1.0f;
    data_->ctrl.rate = 0.05f;
    data_->ctrl.fastRate = 0.5f;
    nposSetFileDialogProvider(npTestCancelDialog);
    char folder[] = "/tmp/qaro_cmd_XXXXXX";
    if (mkdtemp(folder)) folder_ = folder;
    snprintf(io->file.appPath, sizeof io->file.appPath, "%s/", folder_.c_str());
    snprintf(io->file.csvPath, sizeof io->file.csvPath, "%s/", folder_.c_str());
  }
  void TearDown() override {
    npFileLoadWait();
    nposSetFileDialogProvider(nullptr);
    if (folder_.rfind("/tmp/qaro_cmd_", 0) == 0) {
      std::string command = "rm -rf '" + folder_ + "'";
      if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    SceneTest::TearDown();
  }
  std::string folder_;

  void cmd(int code) { npCtrlCommand(code, data_); }
  void shifted(int code) {
    data_->io.key.shift = 1;
    cmd(code);
    data_->io.key.shift = 0;
  }
  void alted(int code) {
    data_->io.key.alt = 1;
    cmd(code);
    data_->io.key.alt = 0;
  }
  NPnode* current() { return data_->map.currentNode; }
  void select(NPnode* node) { npSelectNode(node, data_); }
  // n new pin roots with no children.
  std::vector<NPnode*> pinRoots(int n) {
    std::vector<NPnode*> out;
    for (int i = 0; i < n; i++) out.push_back(pinRoot());
    return out;
  }
  // Root index of a root node.
  int rootIndex(NPnode* node) {
    for (int i = 0; i < data_->map.nodeRootCount; i++)
      if (data_->map.roots[i] == node) return i;
    return -1;
  }
  // Lines printed since the last clear.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string t = out_->text();
    size_t start = 0;
    for (size_t p = t.find('\n'); p != std::string::npos; p = t.find('\n', start)) {
      out.push_back(t.substr(start, p - start));
      start = p + 1;
    }
    if (start < t.size()) out.push_back(t.substr(start));
    return out;
  }
};
