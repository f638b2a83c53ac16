#include "support/x_session.h"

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

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void pause(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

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
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fd[1]);
  double end = now() + timeout;
  for (;;) {
    double left = end - now();
    if (left <= 0) break;
    pollfd p{fd[0], POLLIN, 0};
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
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool PrivateXServer::start(std::string* error) {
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
    std::string fdText = std::to_string(fd[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "800x600x24",
           "-nolisten", "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  std::string number;
  double end = now() + 30.0;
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
  return true;
}

PrivateXServer::~PrivateXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool QaroProcess::start(const std::string& binary, const std::vector<std::string>& env) {
  // the child's environment is made here: nothing may allocate between fork and exec
  std::vector<std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string var = *e;
    bool replaced = false;
    for (const std::string& set : env)
      replaced |= var.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0;
    if (!replaced) vars.push_back(var);
  }
  for (const std::string& set : env) vars.push_back(set);
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  std::string dir = binary.substr(0, binary.rfind('/'));

  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    execve(binary.c_str(), argv, envp.data());
    _exit(127);
  }
  close(fd[1]);
  fd_ = fd[0];
  reader_ = std::thread([this] {
    char block[4096];
    for (;;) {
      ssize_t n = read(fd_, block, sizeof block);
      if (n <= 0) break;
      std::lock_guard<std::mutex> hold(mutex_);
      out_.append(block, (size_t)n);
    }
  });
  return true;
}

QaroProcess::~QaroProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
}

std::string QaroProcess::out() {
  std::lock_guard<std::mutex> hold(mutex_);
  return out_;
}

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

bool QaroProcess::running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

namespace {
int npIgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

struct ScreenGrabber::Xlib {
  void* lib = nullptr;
  Display* display = nullptr;
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                      int) = nullptr;
  int (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*translate)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
};

ScreenGrabber::ScreenGrabber() : x_(new Xlib) {}

ScreenGrabber::~ScreenGrabber() {
  if (x_->display) x_->closeDisplay(x_->display);
  // the library stays loaded: its exit handlers may still run
  delete x_;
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
  auto setHandler =
      (void* (*)(int (*)(Display*, XErrorEvent*)))dlsym(x_->lib, "XSetErrorHandler");
  if (!x_->openDisplay || !x_->closeDisplay || !x_->getImage || !x_->getAttributes ||
      !x_->translate || !setHandler) {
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
  if (!x_->translate(d, window, root, 0, 0, &shot->winX, &shot->winY, &child)) return false;
  shot->winWidth = win.width;
  shot->winHeight = win.height;
  XImage* image = x_->getImage(d, root, 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
  if (!image) return false;
  shot->width = screen.width;
  shot->height = screen.height;
  shot->rgb.resize((size_t)shot->width * shot->height);
  for (int y = 0; y < shot->height; y++)
    for (int x = 0; x < shot->width; x++)
      shot->rgb[(size_t)y * shot->width + x] = (unsigned)XGetPixel(image, x, y) & 0xffffffu;
  XDestroyImage(image);
  return true;
}

}  // namespace qaro_x
