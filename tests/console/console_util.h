// A started record with the console open, and helpers that type into it.
#pragma once
#include <string>
#include <vector>

#include "console/console.h"
#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/select.h"
#include "support/fixture.h"

class ConsoleTest : public NPdataTest {
 protected:
  void SetUp() override {
    NPdataTest::SetUp();
    data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console
    gCtrlInitialized = 1;
    // the HUD root belongs to the overlay set-up; the fixed roots 0 to 3 must all be there
    if (data_->map.nodeRootCount == 3) npNodeNew(kNodeHUD, nullptr, data_);
    console_ = &data_->io.gl.overlay.console;
  }

  // A frame's console work: the io update (which lays out the text tag editor) and the hand-over
  // of the frame's posts.
  void frame() {
    npUpdateIO(data_);
    npUpdateMsgQue(data_);
  }

  void open() {
    npConsoleCmd(data_);
    frame();
  }
  void type(const std::string& text) {
    for (char c : text) npConsoleKey((unsigned char)c, kNPconsoleKeyKindAscii, data_);
  }
  void special(int code, int times = 1) {
    for (int i = 0; i < times; i++) npConsoleKey(code, kNPconsoleKeyKindSpecial, data_);
  }
  void enter() {
    npConsoleKey(13, kNPconsoleKeyKindAscii, data_);
    frame();
  }
  // Types a line and runs it; returns what was posted to the console meanwhile.
  std::vector<std::string> run(const std::string& line) {
    size_t before = out_->lines().size();
    type(line);
    enter();
    std::vector<std::string> all = out_->lines();
    return std::vector<std::string>(all.begin() + (long)before, all.end());
  }
  std::string input() const { return console_->inputText; }
  std::string line(int index) const {
    return console_->lines[npConsoleRingIndex(index, kNPconsoleLines)];
  }

  // A new pin root made current, as the new command leaves it.
  NPnode* pinRoot() {
    NPnode* root = npNodeNew(kNodePin, nullptr, data_);
    npSelectNode(root, data_);
    return root;
  }

  NPconsole* console_ = nullptr;
};

inline bool npHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}
