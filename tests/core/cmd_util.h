// Helpers for the command tests: a scene with the fixed roots, commands enabled and the
// settings start-up gives the commands (Pin pick mode, Combo tool, all axes, the two rates).
#pragma once
#include <string>
#include <vector>

#include "core/command.h"
#include "scene_util.h"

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
  }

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
