// The real program in its window on a private X server (with or without a window manager), from
// a copy of its run-time folders; DISPLAY points at that server for the program and the tools
// while a case runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/run_folder.h"
#include "support/x_session.h"

class ProgramWindowTest : public ::testing::Test {
 protected:
  static constexpr int kScreenW = 1024, kScreenH = 768;

  qaro_x::PrivateXServer server_;
  qaro_x::ScreenGrabber x_;
  NPrunFolder run_;
  qaro_x::QaroProcess qaro_;
  unsigned long window_ = 0;

  void SetUp() override {
    const char* d = getenv("DISPLAY");
    hadDisplay_ = d != nullptr;
    if (d) previousDisplay_ = d;
  }
  void TearDown() override {
    x_.close();
    if (hadDisplay_)
      setenv("DISPLAY", previousDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  void startX(bool windowManager) {
    ASSERT_TRUE(run_.ok()) << run_.error();
    std::string error;
    ASSERT_TRUE(server_.start(&error, kScreenW, kScreenH, windowManager)) << error;
    setenv("DISPLAY", server_.display().c_str(), 1);
    ASSERT_TRUE(x_.open(server_.display(), &error)) << error;
  }
  void startQaro(const std::vector<std::string>& args = {}) {
    ASSERT_TRUE(qaro_.start(run_.program(), {}, args));
    ASSERT_TRUE(qaro_.waitFor("System Ready...", 0, 120.0)) << qaro_.out() << qaro_.err();
    window_ = qaro_x::findWindow("Qaro\\+Vu", 60.0);
    ASSERT_NE(window_, 0u) << "no qaro window";
  }
  std::string placeText() { return x_.placeText(window_); }
  // Waits until the window's drawing area is w x h at x, y.
  bool placed(int x, int y, int w, int h, double timeout = 60.0) {
    return x_.waitPlaced(window_, x, y, w, h, timeout);
  }
  bool covering(double timeout = 60.0) { return placed(0, 0, kScreenW, kScreenH, timeout); }
  void key(const std::string& name) {
    qaro_x::RunResult r =
        qaro_x::runProgram({"xdotool", "key", "--window", std::to_string(window_), name}, 60.0);
    EXPECT_EQ(r.status, 0) << "xdotool key " << name << ": " << r.out;
  }

 private:
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};
