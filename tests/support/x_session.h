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

// A private X server, so that no other test's window lies over the program's; with
// windowManager, openbox runs on it (start returns once it manages windows).
class PrivateXServer {
 public:
  bool start(std::string* error, int width = 800, int height = 600, bool windowManager = false);
  ~PrivateXServer();
  const std::string& display() const { return display_; }
  // Stops the server (a program on it loses its connection) and the window manager.
  void kill();

 private:
  int pid_ = -1, wmPid_ = -1;
  std::string display_;
};

// The program under test, run in its own folder, its standard output collected as it comes and
// its standard error kept too (and passed on to the test's own).
class QaroProcess {
 public:
  // env: "NAME=value" entries set for the program on top of the test's own environment.
  bool start(const std::string& binary, const std::vector<std::string>& env = {},
             const std::vector<std::string>& args = {});
  ~QaroProcess();
  std::string out();
  std::string err();
  size_t mark() { return out().size(); }
  // Waits until text shows up after the mark; false after timeout seconds.
  bool waitFor(const std::string& text, size_t from, double timeout);
  bool running();
  // Waits for the end: the exit status, 128 + the signal that ended it, or -1 after timeout.
  int wait(double timeout);

 private:
  void reap(int status);
  int pid_ = -1;
  int fd_ = -1, errFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_, err_;
  bool ended_ = false;
  int status_ = -1;
};

// The first window whose title matches the pattern (xdotool search), waiting up to timeout
// seconds; 0 when there is none.
unsigned long findWindow(const std::string& titlePattern, double timeout = 60.0);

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
  // Closes the connection (before the server goes: Xlib ends a process whose server is lost).
  void close();
  bool grab(unsigned long window, Shot* shot);
  // The window's drawing area: its place on the screen and its size. False when it is gone.
  bool place(unsigned long window, int* x, int* y, int* width, int* height);
  // "W x H at X,Y" of the window's drawing area, or "(no window)".
  std::string placeText(unsigned long window);
  // Waits until the drawing area is width x height, at x, y unless anywhere is set.
  bool waitPlaced(unsigned long window, int x, int y, int width, int height, double timeout,
                  bool anywhere = false);
  // Asks the window to close as a window manager does: WM_PROTOCOLS with WM_DELETE_WINDOW.
  bool closeByWM(unsigned long window);

 private:
  struct Xlib;
  Xlib* x_;
};

}  // namespace qaro_x
