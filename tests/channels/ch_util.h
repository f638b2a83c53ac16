// Helpers for the channel tests: a started record with the channels initialised, a test clock,
// a private CSV folder and track files written on the fly.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "platform/os.h"
#include "support/file_text.h"
#include "support/fixture.h"

// The channel clock in milliseconds, set by the test.
inline std::atomic<long long>& npTestNowMs() {
  static std::atomic<long long> now{1000000};
  return now;
}
inline double npTestClock() { return (double)npTestNowMs().load() / 1000.0; }

// Polls until done() holds or seconds pass; true when it held.
inline bool npTestWaitFor(const std::function<bool()>& done, double seconds = 60.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A track file: a header of `columns` columns, then `rows` rows whose column c holds
// value(row, c); every line ends with a spare comma.
inline std::string npTestTrackText(int columns, int rows,
                                   const std::function<long long(int, int)>& value) {
  std::string text = "track_id";
  for (int c = 1; c < columns; c++) text += ",t" + std::to_string(c);
  text += ",\n";
  for (int r = 1; r <= rows; r++) {
    for (int c = 0; c < columns; c++) {
      text += std::to_string(value(r, c));
      text += ',';
    }
    text += '\n';
  }
  return text;
}

// Fixture: a record from npInitData with npInitCh run, the test clock in place, a private
// folder as the CSV folder, and output captured.
class ChTest : public NPdataTest {
 protected:
  void SetUp() override {
    nposSetClock(npTestClock);
    NPdataTest::SetUp();
    npInitCh(data_);
    ch_ = &data_->io.ch;
    char pattern[] = "/tmp/qaro-ch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
    snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s", dir_.c_str());
  }
  void TearDown() override {
    npChStopLoader(data_);
    NPdataTest::TearDown();
    nposSetClock(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
  }

  std::string path(const std::string& name) const { return dir_ + name; }
  std::string writeFile(const std::string& name, const std::string& text) {
    npTestWriteFile(path(name), text);
    return path(name);
  }

  // Advances the test clock and runs one frame's playback.
  void frame(long long ms) {
    npTestNowMs() += ms;
    npUpdateCh(data_);
  }
  // Waits for the loading thread to end while frames go on (without moving the clock): the
  // main thread's frames move the read index back when the loader starts a new file.
  bool waitLoaderEnd(double seconds = 60.0) {
    return npTestWaitFor(
        [this] {
          npUpdateCh(data_);
          return !gChLoadThreadActive.load();
        },
        seconds);
  }
  NPnode* pin(int channel) {
    NPnode* node = npNodeNew(kNodePin, nullptr, data_);
    EXPECT_NE(node, nullptr);
    if (node) node->ch_input_id = channel;
    return node;
  }
  // One channel map row, as the map reader would hand it over.
  void addRow(int channel, int track, const char* attribute) {
    std::string c = std::to_string(channel), t = std::to_string(track);
    char id[] = "0", table[] = "0";
    char* fields[] = {id, &c[0], &t[0], const_cast<char*>(attribute), table, nullptr};
    npChMapAddRow(fields, data_);
  }

  NPch* ch_ = nullptr;
  std::string dir_;
};
