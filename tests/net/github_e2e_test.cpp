// End to end: the real qaro, on a private X server, fetches a repository's issues from a local
// server named by QARO_GITHUB_API when key 6 is pressed, and builds one tree per issue while its
// window keeps drawing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/github_util.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program without a shell; its standard output, or "" when it failed.
std::string run(const std::vector<std::string>& args, int* status = nullptr) {
  int fd[2];
  if (pipe(fd) != 0) return "";
  pid_t pid = fork();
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
  std::string out;
  char block[4096];
  ssize_t n;
  while ((n = read(fd[0], block, sizeof block)) > 0) out.append(block, (size_t)n);
  close(fd[0]);
  int s = 0;
  waitpid(pid, &s, 0);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// A private X server, so that no other test's window takes the keys.
class XServer {
 public:
  bool start() {
    int fd[2];
    if (pipe(fd) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fd[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string fdText = std::to_string(fd[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fd[1]);
    std::string number;
    char c;
    pollfd p{fd[0], POLLIN, 0};
    while (poll(&p, 1, 30000) > 0 && read(fd[0], &c, 1) == 1 && c != '\n') number += c;
    close(fd[0]);
    display_ = ":" + number;
    return !number.empty();
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// qaro with its standard output collected.
class Qaro {
 public:
  bool start(const std::string& binary, const std::string& folder) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(fd[1], 1);
      close(fd[0]);
      close(fd[1]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execl(binary.c_str(), binary.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fd[1]);
    fd_ = fd[0];
    reader_ = std::thread([this] {
      char block[4096];
      ssize_t n;
      while ((n = read(fd_, block, sizeof block)) > 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        out_.append(block, (size_t)n);
      }
    });
    return true;
  }
  ~Qaro() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  std::string out() {
    std::lock_guard<std::mutex> hold(mutex_);
    return out_;
  }
  bool waitFor(const std::string& text, double timeout) {
    double end = now() + timeout;
    while (now() < end) {
      if (out().find(text) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) != 0) return false;
      usleep(100000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
};

TEST(GithubEndToEnd, KeySixFetchesTheIssuesAndBuildsATreeForEach) {
  int status = -1;
  run({"xdotool", "version"}, &status);
  ASSERT_EQ(status, 0) << "xdotool is missing (scripts/install-deps installs it)";
  XServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  std::string previousDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", x.display().c_str(), 1);

  NPtestHttpServer server;
  ASSERT_TRUE(server.start());
  std::vector<NPtestIssue> issues(3);
  issues[0].login = "alice";
  issues[0].labels = {"bug", "enhancement"};
  issues[1].number = 2;
  issues[1].login = "bob";
  issues[1].assignee = "alice";
  issues[2].number = 3;
  issues[2].state = "closed";
  issues[2].closedAt = "2016-06-01T00:00:00Z";
  server.answer(npTestPageTarget(1), npTestPage(server.base(), issues));
  server.answer(npTestPageTarget(2), npTestEmptyPage());
  server.answer("/avatars/alice?v=4", "not really a picture");
  setenv("QARO_GITHUB_API", server.base().c_str(), 1);

  // a program folder of its own, so the avatars land beside this copy
  NPtestFolder folder;
  std::string binary = folder.file("qaro");
  run({"cp", npTestQaroBinary(), binary}, &status);
  ASSERT_EQ(status, 0);
  for (const char* sub : {"usr", "usr/csv", "usr/images", "usr/global", "usr/global/images"})
    mkdir(folder.file(sub).c_str(), 0755);

  Qaro qaro;
  ASSERT_TRUE(qaro.start(binary, folder.path()));
  ASSERT_TRUE(qaro.waitFor("System Ready...", 120.0)) << qaro.out();
  std::string window = run({"xdotool", "search", "--sync", "--name", "Qaro\\+Vu"});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << "no qaro window";
  run({"xdotool", "mousemove", "--window", window, "400", "300"});
  run({"xdotool", "key", "6"}, &status);
  EXPECT_EQ(status, 0);

  ASSERT_TRUE(qaro.waitFor("GitViz Done! 3 issue trees", 120.0)) << qaro.out();
  std::string out = qaro.out();
  EXPECT_NE(out.find("Fetching GitViz Issues"), std::string::npos);
  EXPECT_NE(out.find("issues count: 3"), std::string::npos) << out;
  EXPECT_EQ(server.count("/repos/kestrove/qaro/issues?state=all&per_page=200&page="), 2);
  EXPECT_EQ(npTestReadFile(folder.file("usr/gitviz/images/alice.png")), "not really a picture");
  EXPECT_TRUE(qaro.waitFor("err 4332 - failed to load image:", 30.0)) << "the avatar was not tried";

  // the window kept drawing and still answers: a second press fetches again, a second set of trees
  run({"xdotool", "key", "6"});
  double end = now() + 120;
  auto done = [&] {
    std::string o = qaro.out();
    size_t first = o.find("GitViz Done! 3 issue trees");
    return first != std::string::npos &&
           o.find("GitViz Done! 3 issue trees", first + 1) != std::string::npos;
  };
  while (!done() && now() < end) usleep(100000);
  EXPECT_TRUE(done()) << qaro.out();
  EXPECT_EQ(server.count("/repos/"), 4);
  if (getenv("QARO_E2E_DEBUG")) printf("%s\n", qaro.out().c_str());

  if (previousDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", previousDisplay.c_str(), 1);
}

}  // namespace
