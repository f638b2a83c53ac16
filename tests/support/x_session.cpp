/*
 * Starts the X server, the window manager, the program and small tools as child processes, and
 * looks at the screen over an Xlib connection of its own. Each child's output comes back through a
 * pipe or goes to `/dev/null`, and waiting is mostly done by polling against a deadline from
 * `now()`. The server has to be started first, since its display name is what
 * `ScreenGrabber::open` needs. For `QaroProcess`, a reader thread fills the output strings under a
 * mutex while the test thread polls them and reaps the process.
 */
#include "support/x_session.h"

// before the X headers, whose macros gtest cannot take
#include "support/fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace qaro_x {

// Monotonic, so a change of the wall clock neither shortens nor stretches a deadline.
double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void pause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

// Reading the output and waiting for the exit share one deadline: with 10 s allowed and 9 s spent
// reading, 1 s is left for the exit. Standard error is not captured and goes where the test's own
// goes.
RunResult runProgram(const std::vector<std::string>& args, double timeout) {
  RunResult result;
  int fd[2];
  if (pipe(fd) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return result;
  }
  if (pid == 0) {
    // Linux kills the child when the thread that forked it ends, so an aborted test leaves no
    // process behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // `_exit` skips the exit handlers and stdio buffers inherited from the test process; 127 is
    // the shell's status for a command that could not be run.
    _exit(127);
  }
  // While the parent held the write end, `read` would never report the end of the output.
  close(fd[1]);
  double end = now() + timeout;
  for (;;) {
    double left = end - now();
    if (left <= 0) break;
    pollfd p{fd[0], POLLIN, 0};
    // The added millisecond rounds up: with 0.4 ms left the cast gives 0, and `poll` would return
    // at once and spin.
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
  while (done == 0 && now() < end) {  // the output has ended; the exit follows
    pause(0.01);
    done = waitpid(pid, &status, WNOHANG);
  }
  // Still running at the deadline. The second `waitpid` blocks until the kill has taken effect, so
  // no zombie remains.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// With `-displayfd`, Xvfb picks a free display number itself and writes it to the pipe once it
// accepts connections, so parallel tests need not agree on numbers.
bool PrivateXServer::start(std::string* error, int width, int height, bool windowManager) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fd[0]);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // The write end stays open across `exec`, so its number can be passed as text.
    std::string fdText = std::to_string(fd[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  std::string number;
  double end = now() + 30.0;
  // The line `42` and its newline give `:42`. If Xvfb dies, the pipe closes, `read` returns 0 and
  // the loop ends without waiting out the 30 s.
  while (now() < end) {
    pollfd p{fd[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fd[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fd[0]);
  if (number.empty()) {
    *error = "Xvfb did not start (scripts/install-deps installs it)";
    return false;
  }
  display_ = ":" + number;
  if (!windowManager) return true;

  wmPid_ = fork();
  if (wmPid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    setenv("DISPLAY", display_.c_str(), 1);
    execlp("openbox", "openbox", (char*)nullptr);
    _exit(127);
  }
  // it manages windows once it names its check window on the root
  for (end = now() + 30.0; now() < end; pause(0.1)) {
    RunResult check =
        runProgram({"xprop", "-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"}, 10.0);
    if (check.out.find("window id #") != std::string::npos) return true;
    // An openbox that has already exited is reaped here, and its pid is forgotten so that `kill()`
    // cannot signal a process that later gets the same number.
    if (waitpid(wmPid_, nullptr, WNOHANG) == wmPid_) {
      wmPid_ = -1;
      break;
    }
  }
  *error = "openbox did not start (scripts/install-deps installs it)";
  return false;
}

void PrivateXServer::kill() {
  // The window manager goes first, as it is a client of the server. SIGTERM lets Xvfb remove its
  // lock file and socket, and setting each pid to -1 makes a second call, such as the
  // destructor's, do nothing.
  for (int* pid : {&wmPid_, &pid_}) {
    if (*pid <= 0) continue;
    ::kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

PrivateXServer::~PrivateXServer() { kill(); }

// Starts `binary` in its own folder with the test's environment, where entries of `env` in the
// form `NAME=value` replace those of the same name. The path should be absolute, because the child
// changes folder before `execve`.
bool QaroProcess::start(const std::string& binary, const std::vector<std::string>& env,
                        const std::vector<std::string>& args) {
  (void)npTestNoDbAddress();  // the database default of the test process reaches the program
  // the child's environment is made here: nothing may allocate between fork and exec
  std::vector<std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string var = *e;
    bool replaced = false;
    // The comparison includes the `=`, so setting `HOME=/x` replaces `HOME` but leaves `HOMEDIR`
    // alone.
    for (const std::string& set : env)
      replaced |= var.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0;
    if (!replaced) vars.push_back(var);
  }
  for (const std::string& set : env) vars.push_back(set);
  // Pointers are taken only once `vars` is complete, since a later `push_back` could move the
  // strings.
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  std::string dir = binary.substr(0, binary.rfind('/'));
  std::vector<std::string> texts{binary};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(&t[0]);
  argv.push_back(nullptr);

  int fd[2], efd[2];
  if (pipe(fd) != 0) return false;
  if (pipe(efd) != 0) {
    close(fd[0]);
    close(fd[1]);
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fd[1], 1);
    dup2(efd[1], 2);
    close(fd[0]);
    close(fd[1]);
    close(efd[0]);
    close(efd[1]);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(fd[1]);
  close(efd[1]);
  fd_ = fd[0];
  errFd_ = efd[0];
  // Drains both pipes all the time; otherwise a program with much output would block on a full
  // pipe while the test waits for it.
  reader_ = std::thread([this] {
    pollfd p[2] = {{fd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    for (int open = 2; open > 0;) {
      // There is no timeout, so the thread ends only when both pipes do. Whoever joins it has to
      // be sure the program has ended.
      if (poll(p, 2, -1) < 0) break;
      for (int k = 0; k < 2; k++) {
        if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char block[4096];
        ssize_t n = read(p[k].fd, block, sizeof block);
        if (n <= 0) {
          // `poll` ignores a negative descriptor, so the finished pipe no longer wakes the loop
          // while the other goes on.
          p[k].fd = -1;
          open--;
          continue;
        }
        if (k == 1) {
          ssize_t shown = write(2, block, (size_t)n);  // still in the test's log
          (void)shown;
        }
        // Taken after the read, so `out()` and `err()` never wait for the program to write.
        std::lock_guard<std::mutex> hold(mutex_);
        (k == 0 ? out_ : err_).append(block, (size_t)n);
      }
    }
  });
  return true;
}

// The order matters: the kill closes the program's pipe ends, which lets the reader finish, and
// the descriptors are closed only when the reader no longer uses them.
QaroProcess::~QaroProcess() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  if (errFd_ >= 0) close(errFd_);
}

std::string QaroProcess::out() {
  std::lock_guard<std::mutex> hold(mutex_);
  return out_;
}

std::string QaroProcess::err() {
  std::lock_guard<std::mutex> hold(mutex_);
  return err_;
}

// `from` is a byte offset into the whole output, usually a size noted before an action, so that an
// earlier occurrence of the same text does not count.
bool QaroProcess::waitFor(const std::string& text, size_t from, double timeout) {
  double end = now() + timeout;
  while (now() < end) {
    std::string o = out();
    if (o.size() > from && o.find(text, from) != std::string::npos) return true;
    if (!running()) return false;
    pause(0.1);
  }
  return false;
}

// Called once, by the `waitpid` that collected the process. An end by SIGKILL gives 128 + 9 = 137,
// as in a shell.
void QaroProcess::reap(int status) {
  ended_ = true;
  if (WIFEXITED(status))
    status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    status_ = 128 + WTERMSIG(status);
}

// Not a plain query: the call that finds the process ended also reaps it and records its status.
// `ended_` then prevents another `waitpid` on a pid that may be reused.
bool QaroProcess::running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  reap(status);
  return false;
}

int QaroProcess::wait(double timeout) {
  double end = now() + timeout;
  while (running() && now() < end) pause(0.05);
  if (!ended_) return -1;
  if (reader_.joinable()) reader_.join();  // the output is whole once the pipes close
  return status_;
}

// `--sync` makes xdotool wait until a window matches, so `timeout` is what bounds the search. Of
// several matches, printed one id per line, the first is taken; 0 is no valid window id and means
// none.
unsigned long findWindow(const std::string& titlePattern, double timeout) {
  RunResult found = runProgram({"xdotool", "search", "--sync", "--name", titlePattern}, timeout);
  if (found.status != 0) return 0;
  return std::stoul(found.out.substr(0, found.out.find('\n')));
}

namespace {
int npIgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Xlib entry points looked up at run time. `XGetPixel`, `XDestroyImage` and `DefaultRootWindow`
// are macros that go through the structures themselves and need no lookup.
struct ScreenGrabber::Xlib {
  void* lib = nullptr;
  Display* display = nullptr;
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                      int) = nullptr;
  int (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*translate)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
  Atom (*internAtom)(Display*, const char*, int) = nullptr;
  int (*sendEvent)(Display*, Window, int, long, XEvent*) = nullptr;
  int (*flush)(Display*) = nullptr;
};

ScreenGrabber::ScreenGrabber() : x_(new Xlib) {}

ScreenGrabber::~ScreenGrabber() {
  close();
  // the library stays loaded: its exit handlers may still run
  delete x_;
}

// May be called repeatedly. Afterwards `grab`, `place` and `closeByWM` return false until `open`
// succeeds again.
void ScreenGrabber::close() {
  if (x_->display) x_->closeDisplay(x_->display);
  x_->display = nullptr;
}

bool ScreenGrabber::open(const std::string& display, std::string* error) {
  x_->lib = dlopen("libX11.so.6", RTLD_NOW);
  if (!x_->lib) {
    *error = "libX11.so.6 not found";
    return false;
  }
  x_->openDisplay = (Display * (*)(const char*)) dlsym(x_->lib, "XOpenDisplay");
  x_->closeDisplay = (int (*)(Display*))dlsym(x_->lib, "XCloseDisplay");
  x_->getImage = (XImage * (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                               int)) dlsym(x_->lib, "XGetImage");
  x_->getAttributes =
      (int (*)(Display*, Window, XWindowAttributes*))dlsym(x_->lib, "XGetWindowAttributes");
  x_->translate = (int (*)(Display*, Window, Window, int, int, int*, int*, Window*))dlsym(
      x_->lib, "XTranslateCoordinates");
  x_->internAtom = (Atom(*)(Display*, const char*, int))dlsym(x_->lib, "XInternAtom");
  x_->sendEvent = (int (*)(Display*, Window, int, long, XEvent*))dlsym(x_->lib, "XSendEvent");
  x_->flush = (int (*)(Display*))dlsym(x_->lib, "XFlush");
  // Xlib keeps one error handler for the whole process, not one for each connection; its default
  // prints the error and exits.
  auto setHandler =
      (void* (*)(int (*)(Display*, XErrorEvent*)))dlsym(x_->lib, "XSetErrorHandler");
  if (!x_->openDisplay || !x_->closeDisplay || !x_->getImage || !x_->getAttributes ||
      !x_->translate || !x_->internAtom || !x_->sendEvent || !x_->flush || !setHandler) {
    *error = "Xlib symbols missing";
    return false;
  }
  setHandler(npIgnoreXError);  // a window that goes away is a failed shot, not an exit
  x_->display = x_->openDisplay(display.c_str());
  if (!x_->display) *error = "cannot open display " + display;
  return x_->display != nullptr;
}

bool ScreenGrabber::grab(unsigned long window, Shot* shot) {
  Display* d = x_->display;
  if (!d) return false;
  Window root = DefaultRootWindow(d);
  XWindowAttributes screen, win;
  if (!x_->getAttributes(d, root, &screen) || !x_->getAttributes(d, window, &win)) return false;
  Window child;
  // Translating the window's own 0, 0 gives its drawing area on the screen even when a window
  // manager has put it inside a frame; the attributes' x and y would be relative to that frame.
  if (!x_->translate(d, window, root, 0, 0, &shot->winX, &shot->winY, &child)) return false;
  shot->winWidth = win.width;
  shot->winHeight = win.height;
  // Reads the root window, so whatever lies over the program's window is in the picture too.
  XImage* image = x_->getImage(d, root, 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
  if (!image) return false;
  shot->width = screen.width;
  shot->height = screen.height;
  // Row by row from the top left: on a 1024 wide screen, pixel 3, 2 is at 2 * 1024 + 3 = 2051. The
  // mask keeps the 24 colour bits.
  shot->rgb.resize((size_t)shot->width * shot->height);
  for (int y = 0; y < shot->height; y++)
    for (int x = 0; x < shot->width; x++)
      shot->rgb[(size_t)y * shot->width + x] = (unsigned)XGetPixel(image, x, y) & 0xffffffu;
  XDestroyImage(image);
  return true;
}

bool ScreenGrabber::place(unsigned long window, int* x, int* y, int* width, int* height) {
  Display* d = x_->display;
  if (!d) return false;
  XWindowAttributes win;
  if (!x_->getAttributes(d, window, &win)) return false;
  Window child;
  if (!x_->translate(d, window, DefaultRootWindow(d), 0, 0, x, y, &child)) return false;
  *width = win.width;
  *height = win.height;
  return true;
}

std::string ScreenGrabber::placeText(unsigned long window) {
  int x = 0, y = 0, w = 0, h = 0;
  if (!place(window, &x, &y, &w, &h)) return "(no window)";
  return std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
         std::to_string(y);
}

// Needs an exact match, or only a matching size when `anywhere` is set. A window that is gone
// counts as not yet placed, so the wait runs to its timeout.
bool ScreenGrabber::waitPlaced(unsigned long window, int x, int y, int width, int height,
                               double timeout, bool anywhere) {
  double end = now() + timeout;
  while (now() < end) {
    int px = 0, py = 0, pw = 0, ph = 0;
    if (place(window, &px, &py, &pw, &ph) && pw == width && ph == height &&
        (anywhere || (px == x && py == y)))
      return true;
    pause(0.1);
  }
  return false;
}

bool ScreenGrabber::closeByWM(unsigned long window) {
  Display* d = x_->display;
  if (!d) return false;
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = x_->internAtom(d, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as longs, through `data.l`, whatever the size of a long.
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)x_->internAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  bool sent = x_->sendEvent(d, window, False, NoEventMask, &e) != 0;
  // Xlib buffers requests, so without the flush the message could stay in this process. True means
  // it was sent, not that the window has closed.
  x_->flush(d);
  return sent;
}

}  // namespace qaro_x
