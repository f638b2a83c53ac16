/*
 * Runs real programs for tests: a private copy of the built program and its data, child processes
 * with captured output, a virtual X server, and an X connection that finds, photographs and closes
 * windows. A run folder comes first, then the X server, whose start sets DISPLAY for the children
 * launched after it, then the program and the client. Waits on children are polled against a
 * monotonic deadline, and destructors kill and reap what is still running. A background thread
 * collects a started program's output under a mutex while the test looks at it.
 */
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

// Xlib last: its macros (None, Bool, Status ...) would break the headers above
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// What the program writes into its run-time folders: "qaroglobals.csv", the scene sets and
// thumbnails ("qaro0001node.csv", "qaro0001.tiff") and the screenshots ("qaro150307090502.jpg").
bool npWrittenByTheProgram(const std::string& name) {
  // The length check comes first because name[4] is read below. "qaro0001.tiff" and
  // "qaroglobals.csv" match, "qaro.txt" does not.
  if (name.size() < 5 || name.compare(0, 4, "qaro") != 0) return false;
  return std::isdigit((unsigned char)name[4]) || name.compare(4, 7, "globals") == 0;
}

// Copies a folder and its subfolders, leaving out what earlier runs wrote. The first failure stops
// the copy at every level, with the innermost message kept in error.
bool npCopyRunTree(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    *error = "cannot make " + to.string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      if (!npCopyRunTree(e.path(), to / name, error)) return false;
    } else if (e.is_regular_file() && !npWrittenByTheProgram(name)) {
      fs::copy_file(e.path(), to / name, ec);
      if (ec) {
        *error = "cannot copy " + e.path().string() + ": " + ec.message();
        return false;
      }
    }
  }
  // If the folder could not be opened the loop has no turns and ec still holds the reason.
  if (ec) *error = "cannot list " + from.string() + ": " + ec.message();
  return !ec;
}

int npIgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* npX(void* display) { return static_cast<Display*>(display); }

}  // namespace

double npTestSeconds(void) {
  // The monotonic clock does not jump when the system time is set, so deadlines made from it hold.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void npTestPause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

// -- the run folder --

NPrunFolder::NPrunFolder() {
  // A writable array, because mkdtemp replaces the X's in place.
  char folder[] = "/tmp/qaro-run-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "mkdtemp failed";
    return;
  }
  path_ = folder;
  std::error_code ec;
  // a copy, not a link: the program's folder is where /proc/self/exe leads
  fs::copy_file(QARO_BINARY_DIR "/qaro", program(), ec);
  if (ec) {
    error_ = std::string("cannot copy the built qaro: ") + ec.message();
    return;
  }
  ok_ = npCopyRunTree(QARO_SOURCE_DIR "/usr", file("usr"), &error_);
}

NPrunFolder::~NPrunFolder() {
  // Empty when mkdtemp failed. The prefix check keeps remove_all to folders of this kind.
  if (path_.rfind("/tmp/qaro-run-", 0) != 0) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// -- programs --

NPprogramResult npRunProgram(const std::vector<std::string>& args, double timeout) {
  // The status is filled in only after a normal exit; a timeout or death by signal leaves its
  // initial value.
  NPprogramResult result;
  int fd[2];
  if (pipe(fd) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return result;
  }
  if (pid == 0) {
    // Makes the kernel kill the child when the thread that forked it ends, so a crashed test
    // leaves no program behind. The setting survives the exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and the unflushed output that the child copied from the test.
    // 127 is the shell's status for a command that was not found.
    _exit(127);
  }
  // While the test held its own write end, the read below would never see the end of the output.
  close(fd[1]);
  double end = npTestSeconds() + timeout;
  for (;;) {
    double left = end - npTestSeconds();
    if (left <= 0) break;
    pollfd p{fd[0], POLLIN, 0};
    // The added millisecond rounds up: with 0.4 ms left the cast gives 0, and poll would spin
    // instead of waiting.
    int r = poll(&p, 1, (int)(left * 1000) + 1);
    if (r <= 0) continue;
    char block[4096];
    ssize_t n = read(fd[0], block, sizeof block);
    if (n <= 0) break;
    result.out.append(block, (size_t)n);
  }
  close(fd[0]);
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  while (done == 0 && npTestSeconds() < end) {  // the output has ended; the exit follows
    npTestPause(0.01);
    done = waitpid(pid, &status, WNOHANG);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

NPprogram::~NPprogram() {
  // The order matters: the kill closes the program's ends of the pipes, which lets the reader
  // finish, and only after the join may the descriptors it polls be closed.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool NPprogram::start(const std::string& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0) return false;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);  // nothing ever waits on a key
    // "/tmp/x/qaro" runs in "/tmp/x". The path should be absolute, since execv looks it up after
    // the change of folder.
    std::string dir = program.substr(0, program.rfind('/'));
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<std::string> texts{program};
    for (const std::string& a : args) texts.push_back(a);
    std::vector<char*> argv;
    // Pointers are taken once texts is complete, because a growing vector moves its strings.
    for (std::string& t : texts) argv.push_back(&t[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  // One thread drains both pipes, so the program never blocks on a full pipe while the test is
  // busy elsewhere.
  reader_ = std::thread([this] {
    pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (poll(p, 2, -1) < 0) break;
      for (int k = 0; k < 2; k++) {
        if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char block[4096];
        ssize_t n = read(p[k].fd, block, sizeof block);
        if (n <= 0) {
          // poll passes over a negative descriptor, so the other pipe can still be read to its
          // end.
          p[k].fd = -1;
          open--;
          continue;
        }
        // Held only for the append, not while waiting in poll or read, so out() and err() return
        // promptly.
        std::lock_guard<std::mutex> hold(mutex_);
        (k == 0 ? out_ : err_).append(block, (size_t)n);
      }
    }
  });
  return true;
}

std::string NPprogram::out() {
  // The copy is made under the lock, as the reader may be appending at the same moment.
  std::lock_guard<std::mutex> hold(mutex_);
  return out_;
}

std::string NPprogram::err() {
  std::lock_guard<std::mutex> hold(mutex_);
  return err_;
}

void NPprogram::reap(int status) {
  // Once reaped, the pid may be given to another process, so this flag stops later waits and kills
  // on it. A program killed by signal 9 gets status 128 + 9 = 137.
  ended_ = true;
  if (WIFEXITED(status))
    status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    status_ = 128 + WTERMSIG(status);
}

bool NPprogram::running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  // Asking also reaps: the first call after the exit stores the status, and later calls return
  // false at once.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reap(status);
    return false;
  }
  return true;
}

bool NPprogram::waitFor(const std::string& text, size_t from, double timeout) {
  double end = npTestSeconds() + timeout;
  for (;;) {
    std::string o = out();
    // Only text at or after from counts, so passing the output's earlier length waits for
    // something new.
    if (o.size() > from && o.find(text, from) != std::string::npos) return true;
    if (!running() || npTestSeconds() >= end) return false;
    npTestPause(0.05);
  }
}

int NPprogram::wait(double timeout) {
  double end = npTestSeconds() + timeout;
  while (running() && npTestSeconds() < end) npTestPause(0.05);
  // A timeout leaves the program running; a later wait can still collect it, or the destructor
  // kills it.
  if (!ended_) return -1;
  if (reader_.joinable()) reader_.join();  // the output is whole once the pipes close
  return status_;
}

// -- the X server --

NPxServer::~NPxServer() {
  // DISPLAY then returns to the value saved by start, or is unset if there was none. An empty
  // display_ means start never changed it.
  kill();
  if (hadPrevious_)
    setenv("DISPLAY", previous_.c_str(), 1);
  else if (!display_.empty())
    unsetenv("DISPLAY");
}

void NPxServer::kill() {
  // The window manager goes first, while its server still answers. Cleared pids make a second
  // call, such as the destructor's, do nothing.
  for (int* pid : {&wmPid_, &serverPid_}) {
    if (*pid <= 0) continue;
    ::kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

bool NPxServer::start(int width, int height, bool windowManager, std::string* error) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  serverPid_ = fork();
  if (serverPid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fd[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // With -displayfd the server picks a free display number itself and writes it to this
    // descriptor, which stays open across the exec. Parallel runs therefore do not collide.
    std::string fdText = std::to_string(fd[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  // Leaves the server as the only writer, so its early death ends the read at once instead of
  // after 30 seconds.
  close(fd[1]);
  std::string number;
  double end = npTestSeconds() + 30.0;
  while (npTestSeconds() < end) {
    pollfd p{fd[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fd[0], &c, 1);
    // The number ends with a line feed: "99\n" becomes display ":99".
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fd[0]);
  if (number.empty()) {
    *error = "Xvfb did not start (scripts/install-deps installs it)";
    return false;
  }
  display_ = ":" + number;
  const char* previous = getenv("DISPLAY");
  hadPrevious_ = previous != nullptr;
  if (previous) previous_ = previous;
  setenv("DISPLAY", display_.c_str(), 1);  // for the program, xdotool and the window manager
  if (!windowManager) return true;

  wmPid_ = fork();
  if (wmPid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("openbox", "openbox", (char*)nullptr);
    _exit(127);
  }
  // the window manager runs once it names its check window on the root
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) {
    *error = "cannot open " + display_;
    return false;
  }
  bool ready = false;
  end = npTestSeconds() + 30.0;
  while (!ready && npTestSeconds() < end) {
    // True asks only for an existing atom, so the result is 0 until some client has created the
    // name.
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != 0) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* value = nullptr;
      // The call also reports Success when the property is missing, so the value and the count are
      // checked as well.
      if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type,
                             &format, &count, &after, &value) == Success)
        ready = value && count == 1;
      if (value) XFree(value);
    }
    int status = 0;
    // Stops early if openbox has already exited. The wait reaped it, so the pid is cleared to keep
    // kill() away from it.
    if (!ready && waitpid(wmPid_, &status, WNOHANG) == wmPid_) {
      wmPid_ = -1;
      break;
    }
    if (!ready) npTestPause(0.1);
  }
  XCloseDisplay(x);
  if (!ready) *error = "openbox did not start (scripts/install-deps installs it)";
  return ready;
}

// -- the test's own X connection --

NPxClient::~NPxClient() { close(); }

void NPxClient::close() {
  if (display_) XCloseDisplay(npX(display_));
  // Cleared so that the destructor after an explicit close does nothing.
  display_ = nullptr;
}

bool NPxClient::open(const std::string& display, std::string* error) {
  XSetErrorHandler(npIgnoreXError);  // a window that goes away is a failed query, not an exit
  display_ = XOpenDisplay(display.c_str());
  if (!display_) *error = "cannot open display " + display;
  return display_ != nullptr;
}

unsigned long NPxClient::findWindow(const std::string& titlePattern, double timeout) {
  // --sync makes xdotool wait until a window matches, so the timeout bounds the whole search.
  NPprogramResult found =
      npRunProgram({"xdotool", "search", "--sync", "--name", titlePattern}, timeout);
  if (found.status != 0) return 0;
  // xdotool prints one id per line; the first match is taken.
  return std::stoul(found.out.substr(0, found.out.find('\n')));
}

bool NPxClient::place(unsigned long window, int* x, int* y, int* width, int* height) {
  Display* d = npX(display_);
  XWindowAttributes attributes;
  if (!d || !XGetWindowAttributes(d, window, &attributes)) return false;
  Window child;
  // The window's own x and y are relative to its parent, which may be a window manager's frame, so
  // its corner is translated to root coordinates.
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, x, y, &child)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool NPxClient::grab(unsigned long window, NPshot* shot) {
  Display* d = npX(display_);
  if (!d) return false;
  // The picture is of the whole screen, so the window's place goes with it: its pixel (10, 5) is
  // at column winX + 10, row winY + 5. Anything covering the window is in the picture too.
  if (!place(window, &shot->winX, &shot->winY, &shot->winWidth, &shot->winHeight)) return false;
  Window root = DefaultRootWindow(d);
  XWindowAttributes screen;
  if (!XGetWindowAttributes(d, root, &screen)) return false;
  XImage* image = XGetImage(d, root, 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
  if (!image) return false;
  shot->width = screen.width;
  shot->height = screen.height;
  // One 0xRRGGBB value per pixel, row by row from the top: at width 1280, pixel (3, 2) is at index
  // 2563.
  shot->rgb.resize((size_t)shot->width * shot->height);
  for (int y = 0; y < shot->height; y++)
    for (int x = 0; x < shot->width; x++)
      shot->rgb[(size_t)y * shot->width + x] = (unsigned)XGetPixel(image, x, y) & 0xffffffu;
  XDestroyImage(image);
  return true;
}

bool NPxClient::closeByWM(unsigned long window) {
  Display* d = npX(display_);
  if (!d) return false;
  // Sends the message a window manager sends for its close button, so the program closes by its
  // own path instead of being cut off from the server.
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // 32 tells Xlib that the data is in the l array, even where a long has 64 bits.
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  // Events wait in Xlib's buffer until flushed, and no other call may follow soon.
  XFlush(d);
  return sent;
}

int NPxClient::screenWidth() { return display_ ? DisplayWidth(npX(display_), 0) : 0; }
int NPxClient::screenHeight() { return display_ ? DisplayHeight(npX(display_), 0) : 0; }
