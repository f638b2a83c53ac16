// The real qaro, started with -p under the test run's X server, steered by Debian's oscsend: a
// client we did not write.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_folder.h"
#include "tests/net/osc_util.h"

extern char** environ;

namespace {

// Runs a program with an argument vector (no shell) and waits for it; its exit status.
int runTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// qaro with its standard output read as it comes; killed at the end.
class Qaro {
 public:
  bool start(std::string binary, const std::vector<std::string>& args) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd[1], 1);
    posix_spawn_file_actions_addclose(&actions, fd[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);  // no key waits
    std::vector<char*> argv{&binary[0]};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd[1]);
    fd_ = fd[0];
    if (failed) pid_ = -1;
    return !failed;
  }
  ~Qaro() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Reads until text appears at or after from; false after seconds or at the end of output.
  bool waitFor(const std::string& text, size_t from, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (out_.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, (int)left.count()) <= 0) continue;
      char block[4096];
      ssize_t n = read(fd_, block, sizeof block);
      if (n <= 0) return false;
      out_.append(block, (size_t)n);
    }
    return true;
  }
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};

TEST(OscQaro, MessagesFromOscsendAreReceivedAndAppliedByTheProgram) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb (make test does)";
  ASSERT_EQ(runTool({"sh", "-c", "command -v oscsend >/dev/null"}), 0)
      << "oscsend is missing: scripts/install-deps installs liblo-tools";
  int port = npTestFreeUdpPort();
  ASSERT_GT(port, 0);
  std::string rx = std::to_string(port);

  NPrunFolder run;  // its globals file is the copy's, not the checkout's
  ASSERT_TRUE(run.ok()) << run.error();
  Qaro qaro;
  ASSERT_TRUE(qaro.start(run.program(), {"-p", "9000", rx}));
  ASSERT_TRUE(qaro.waitFor("OSC listener port RX: " + rx + "  TX: 9000", 0, 60)) << qaro.out();
  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 60)) << qaro.out();

  struct Step {
    std::vector<std::string> message;
    std::vector<std::string> expect;  // in the output after the send, in this order
  } steps[] = {
      {{"/1/fader1", "f", "0.25"}, {"RX OSC : /1/fader1"}},
      {{"/3/xy", "ff", "0.5", "0.5"}, {"back_color_rgba: 1", "RX OSC : /3/xy"}},
      {{"/2/push13", "i", "1"}, {"New pin id:", "RX OSC : /2/push13"}},
      {{"/2/push13", "f", "0.0"}, {"RX OSC : /2/push13"}},
      {{"/no/such/address", "s", "x"}, {"OSC Address: /no/such/address"}},
  };
  for (const Step& step : steps) {
    size_t mark = qaro.out().size();
    std::vector<std::string> args = {"oscsend", "127.0.0.1", rx};
    args.insert(args.end(), step.message.begin(), step.message.end());
    ASSERT_EQ(runTool(args), 0) << step.message[0];
    size_t at = mark;
    for (const std::string& line : step.expect) {
      ASSERT_TRUE(qaro.waitFor(line, at, 30)) << line << "\n" << qaro.out().substr(mark);
      at = qaro.out().find(line, at) + line.size();
    }
    // a released button runs nothing
    if (step.message[0] == "/2/push13" && step.message[2] == "0.0") {
      EXPECT_EQ(qaro.out().find("New pin", mark), std::string::npos);
    }
  }
}

}  // namespace
