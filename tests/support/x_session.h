// End-to-end helpers: a private X server, the real qaro program with its output collected, and
// screenshots of the screen, for tests that drive and look at the program's own window.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qaro_x {

double now();
void pause(double seconds);

// Runs a program (no shell) with its output read back; killed after timeout seconds.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult runProgram(const std::vector<std::string>& args, double timeout = 60.0);

// A private X server, so that no other test's window lies over the program's.
class PrivateXServer {
 public:
  bool start(std::string* error);
  ~PrivateXServer();
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// The program under test, run in its own folder, its standard output collected as it comes.
class QaroProcess {
 public:
  // env: "NAME=value" entries set for the program on top of the test's own environment.
  bool start(const std::string& binary, const std::vector<std::string>& env = {});
  ~QaroProcess();
  std::string out();
  size_t mark() { return out().size(); }
  // Waits until text shows up after the mark; false after timeout seconds.
  bool waitFor(const std::string& text, size_t from, double timeout);
  bool running();

 private:
  int pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
};

// The whole screen, with the window's place on it. The window may reach past the screen's edges
// (without a window manager a full-screen window can sit at a negative position).
struct Shot {
  int width = 0, height = 0;        // the screen
  int winX = 0, winY = 0;           // the window's upper left corner on the screen
  int winWidth = 0, winHeight = 0;  // the window
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

// Screenshots through Xlib, loaded at run time.
class ScreenGrabber {
 public:
  ScreenGrabber();
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;
  bool open(const std::string& display, std::string* error);
  bool grab(unsigned long window, Shot* shot);

 private:
  struct Xlib;
  Xlib* x_;
};

}  // namespace qaro_x
