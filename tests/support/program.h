// Running the real qaro: a private copy of its run-time folders, the process with its output, a
// private X server (with or without a window manager) and the window as the X server sees it.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The monotonic clock in seconds, and a pause.
double npTestSeconds(void);
void npTestPause(double seconds);

// A temporary folder holding a copy of the built qaro and of the run-time folders (usr/ without
// what the program writes there: the globals file, scene sets, thumbnails and screenshots). The
// program finds its folders beside itself, so a run neither reads a developer's own settings nor
// changes the checkout. Removed with everything in it when it goes.
class NPrunFolder {
 public:
  NPrunFolder();
  ~NPrunFolder();
  NPrunFolder(const NPrunFolder&) = delete;
  NPrunFolder& operator=(const NPrunFolder&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  std::string program() const { return path_ + "/qaro"; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
  std::string error_;
  bool ok_ = false;
};

// Runs a program (no shell) to its end and gives its standard output and exit status (-1 when
// it was killed after timeout seconds).
struct NPprogramResult {
  int status = -1;
  std::string out;
};
NPprogramResult npRunProgram(const std::vector<std::string>& args, double timeout = 60.0);

// A program running in its own folder, its standard output collected as it comes and its
// standard error kept apart. Killed when it goes, if still running.
class NPprogram {
 public:
  ~NPprogram();
  bool start(const std::string& program, const std::vector<std::string>& args = {});
  std::string out();
  std::string err();
  size_t mark() { return out().size(); }
  // Waits until text shows up after from; false after timeout seconds or when the program ended.
  bool waitFor(const std::string& text, size_t from, double timeout);
  bool running();
  // Waits for the end: the exit status, 128 + the signal that ended it, or -1 after timeout.
  int wait(double timeout);
  int pid() const { return pid_; }

 private:
  void reap(int status);
  int pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_, err_;
  std::atomic<bool> ended_{false};
  int status_ = -1;
};

// A private X server (Xvfb) of its own size, optionally with the openbox window manager, so that no
// other test's windows lie over the program's. DISPLAY names it while it lives.
class NPxServer {
 public:
  ~NPxServer();
  bool start(int width, int height, bool windowManager, std::string* error);
  const std::string& display() const { return display_; }
  // Kills the server (the program then loses its connection).
  void kill();

 private:
  int serverPid_ = -1, wmPid_ = -1;
  std::string display_, previous_;
  bool hadPrevious_ = false;
};

// The screen and the program's window seen from a connection of the test's own.
struct NPshot {
  int width = 0, height = 0;        // the screen
  int winX = 0, winY = 0;           // the window's drawing area on the screen
  int winWidth = 0, winHeight = 0;  // its size
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

class NPxClient {
 public:
  ~NPxClient();
  bool open(const std::string& display, std::string* error);
  // Closes the connection (before the server goes: Xlib ends a process whose server is lost).
  void close();
  // The first window whose title matches the pattern (xdotool search), waiting up to timeout s.
  unsigned long findWindow(const std::string& titlePattern, double timeout);
  // The window's drawing area: its place on the screen and its size. False when it is gone.
  bool place(unsigned long window, int* x, int* y, int* width, int* height);
  // The screen with the window's place.
  bool grab(unsigned long window, NPshot* shot);
  // Asks the window to close as a window manager does: WM_PROTOCOLS with WM_DELETE_WINDOW.
  bool closeByWM(unsigned long window);
  int screenWidth();
  int screenHeight();

 private:
  void* display_ = nullptr;
};
