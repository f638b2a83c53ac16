// The real qaro against the test server: its globals file names the server, it connects, lists
// the databases, and ends cleanly when its window is closed.
#include "tests/db/db_util.h"

// after gtest: Xlib's macros would break its headers
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef True
#undef False
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/files/files_util.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// A private X server: the program's window is the only one there.
class PrivateX {
 public:
  ~PrivateX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool start() {
    int fd[2];
    if (pipe(fd) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fd[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      std::string fdText = std::to_string(fd[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    close(fd[1]);
    std::string number;
    double end = now() + 30.0;
    while (now() < end) {
      pollfd p{fd[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(fd[0], &c, 1) <= 0 || c == '\n') break;
      number += c;
    }
    close(fd[0]);
    display_ = number.empty() ? "" : ":" + number;
    return !number.empty();
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The program, started in a folder of its own so that it reads the globals file written there.
class Program {
 public:
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool start(const std::string& exe, const std::string& display) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(fd[1], 1);
      close(fd[0]);
      close(fd[1]);
      setenv("DISPLAY", display.c_str(), 1);
      // the program leaves its scene tables to the end of the process; a clean end is the test
      std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
      setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
      execl(exe.c_str(), exe.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fd[1]);
    fd_ = fd[0];
    return true;
  }
  // Reads output until it holds text or seconds pass.
  bool readUntil(const std::string& text, double seconds) {
    double end = now() + seconds;
    while (out_.find(text) == std::string::npos) {
      if (!readSome(end)) return false;
    }
    return true;
  }
  // Reads to the end of the output and waits for the exit; the exit status, -1 when it had to be
  // killed.
  int finish(double seconds) {
    double end = now() + seconds;
    while (readSome(end)) {
    }
    int status = 0;
    while (now() < end) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }
  const std::string& out() const { return out_; }
  pid_t pid() const { return pid_; }

 private:
  bool readSome(double end) {
    double left = end - now();
    if (left <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, (int)(left * 1000) + 1) <= 0) return left > 0.01 ? true : false;
    char block[4096];
    ssize_t n = read(fd_, block, sizeof block);
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    out_.append(block, (size_t)n);
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

// Asks the program's window to close, as a window manager's close button does: the main loop
// returns and the program ends through its clean-up.
class Display11 {
 public:
  explicit Display11(const std::string& name) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib_) return;
    open_ = (Display * (*)(const char*)) dlsym(lib_, "XOpenDisplay");
    close_ = (int (*)(Display*))dlsym(lib_, "XCloseDisplay");
    atom_ = (Atom(*)(Display*, const char*, int))dlsym(lib_, "XInternAtom");
    tree_ = (int (*)(Display*, Window, Window*, Window*, Window**, unsigned*))dlsym(lib_, "XQueryTree");
    send_ = (int (*)(Display*, Window, int, long, XEvent*))dlsym(lib_, "XSendEvent");
    flush_ = (int (*)(Display*))dlsym(lib_, "XFlush");
    free_ = (int (*)(void*))dlsym(lib_, "XFree");
    fetchName_ = (int (*)(Display*, Window, char**))dlsym(lib_, "XFetchName");
    if (open_ && close_ && atom_ && tree_ && send_ && flush_ && free_ && fetchName_)
      display_ = open_(name.c_str());
  }
  ~Display11() {
    if (display_) close_(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // The top-level window whose name begins with prefix, or 0.
  Window windowNamed(const std::string& prefix) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    if (!tree_(display_, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
      char* name = nullptr;
      if (fetchName_(display_, children[i], &name) && name &&
          std::string(name).rfind(prefix, 0) == 0)
        found = children[i];
      if (name) free_(name);
    }
    if (children) free_(children);
    return found;
  }

  void askToClose(Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom_(display_, "WM_PROTOCOLS", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)atom_(display_, "WM_DELETE_WINDOW", 0);
    event.xclient.data.l[1] = 0;  // CurrentTime
    send_(display_, window, 0, 0, &event);
    flush_(display_);
  }

 private:
  void* lib_ = nullptr;
  Display* display_ = nullptr;
  Display* (*open_)(const char*) = nullptr;
  int (*close_)(Display*) = nullptr;
  Atom (*atom_)(Display*, const char*, int) = nullptr;
  int (*tree_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*fetchName_)(Display*, Window, char**) = nullptr;
  int (*send_)(Display*, Window, int, long, XEvent*) = nullptr;
  int (*flush_)(Display*) = nullptr;
  int (*free_)(void*) = nullptr;
};

// A program folder of its own beside the build's qaro: the executable linked in, usr/csv holding
// the globals file.
struct ProgramFolder {
  std::string path;
  std::string exe;
  ProgramFolder() {
    path = std::string(QARO_BINARY_DIR) + "/db_program_" + std::to_string(getpid());
    mkdir(path.c_str(), 0755);
    mkdir((path + "/usr").c_str(), 0755);
    mkdir((path + "/usr/csv").c_str(), 0755);
    mkdir((path + "/usr/images").c_str(), 0755);
    exe = path + "/qaro";
    unlink(exe.c_str());
    if (link(npTestQaroBinary().c_str(), exe.c_str()) != 0) {
      std::ifstream in(npTestQaroBinary(), std::ios::binary);
      std::ofstream out(exe, std::ios::binary);
      out << in.rdbuf();
      out.close();
      chmod(exe.c_str(), 0755);
    }
  }
  ~ProgramFolder() {
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) {
    }
  }
};

TEST(DbProgram, ConnectsListsTheDatabasesAndEndsCleanly) {
  NPtestDbServer server;
  NP_NEED_DB_SERVER(server);
  PrivateX screen;
  ASSERT_TRUE(screen.start()) << "Xvfb did not start (scripts/install-deps installs it)";
  NPtestSql sql;
  std::string error;
  ASSERT_TRUE(sql.open(server, &error)) << error;
  std::string marker = npTestDbPrefix() + "program";
  ASSERT_TRUE(sql.exec("CREATE DATABASE " + NPtestSql::quote(marker), &error)) << error;

  ProgramFolder folder;
  std::string address = server.host + ":" + std::to_string(server.port);
  npTestWriteFile(folder.path + "/usr/csv/qaroglobals.csv",
                  "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
                  "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"" + address + "\"\n"
                  "2,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"" + server.user + "\"\n"
                  "3,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"" + server.password + "\"\n"
                  "4,\"np_db\",1,\"db_type\",\"s\",0,\"\",\"\",\"mysql\"\n");

  Program qaro;
  ASSERT_TRUE(qaro.start(folder.exe, screen.display()));
  bool listed = qaro.readUntil("Database List Updated!\n", 120);
  std::vector<std::string> names = sql.databases();
  ASSERT_TRUE(listed) << qaro.out();
  EXPECT_NE(qaro.out().find("connected mysql host: " + address + "\n"), std::string::npos)
      << qaro.out();
  EXPECT_NE(qaro.out().find("host: " + address + "  databases: "), std::string::npos);
  EXPECT_NE(qaro.out().find("DB host pinging thread started"), std::string::npos);
  ASSERT_GE(names.size(), 2u);
  EXPECT_NE(qaro.out().find("add DB: " + names[0] + "\n"), std::string::npos) << qaro.out();
  EXPECT_NE(qaro.out().find("add DB: " + names[1] + "\n"), std::string::npos);

  // the window comes up after the start-up stage; then it is closed
  Display11 x(screen.display());
  ASSERT_TRUE(x.ok());
  Window window = 0;
  double end = now() + 120;
  while (!window && now() < end) {
    window = x.windowNamed("Qaro+Vu");
    if (!window) usleep(50000);
  }
  ASSERT_NE(window, 0u) << qaro.out();
  usleep(500000);  // the first frames run
  // '/' opens the database console, whose menu lists the server's databases
  std::string xdotool = "DISPLAY=" + screen.display() + " xdotool mousemove 100 100 key slash";
  ASSERT_EQ(system(xdotool.c_str()), 0) << "xdotool is missing (scripts/install-deps installs it)";
  EXPECT_TRUE(qaro.readUntil("| " + marker, 60)) << qaro.out();
  EXPECT_NE(qaro.out().find("|                         Database Command Console"),
            std::string::npos);
  x.askToClose(window);
  int status = qaro.finish(60);
  EXPECT_EQ(status, 0) << qaro.out();
  EXPECT_NE(qaro.out().find("DB host pinging thread stopped\n"), std::string::npos) << qaro.out();
  sql.exec("DROP DATABASE " + NPtestSql::quote(marker));
}

}  // namespace
