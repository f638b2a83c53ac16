#include "support/fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/init.h"
#include "core/msg.h"
#include "db/db.h"

NPoutputCapture::NPoutputCapture() : file_(tmpfile()), previous_(npGetOutput()) {
  if (!file_) ADD_FAILURE() << "tmpfile failed";
  npSetOutput(file_);
}

NPoutputCapture::~NPoutputCapture() {
  npSetOutput(previous_ == stdout ? nullptr : previous_);
  if (file_) fclose(file_);
}

std::string NPoutputCapture::text() const {
  std::string all;
  if (!file_) return all;
  fflush(file_);
  char block[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fileno(file_), block, sizeof block, at);
    if (n <= 0) break;
    all.append(block, (size_t)n);
    at += n;
  }
  return all;
}

std::vector<std::string> NPoutputCapture::lines() const {
  std::vector<std::string> result;
  std::string all = text();
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) {
      result.push_back(all.substr(start));
      break;
    }
    result.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

void NPoutputCapture::clear() {
  if (!file_) return;
  fflush(file_);
  if (ftruncate(fileno(file_), 0) != 0) ADD_FAILURE() << "ftruncate failed";
  rewind(file_);
}

NPtestArgs::NPtestArgs(std::initializer_list<const char*> args) {
  texts_.push_back("qaro");
  for (const char* a : args) texts_.push_back(a);
  for (std::string& t : texts_) ptrs_.push_back(&t[0]);
  ptrs_.push_back(nullptr);
}

// Every record made here stays reachable to the end of the process, as the one record of a
// program does, also when the next test of the same process makes its own.
static void npTestKeepRecord(NPdata* data) {
  static std::vector<NPdata*>* kept = new std::vector<NPdata*>;
  if (data) kept->push_back(data);
}

NPdata* npTestInitData(NPtestArgs& args, std::string* printed) {
  NPoutputCapture capture;
  NPdata* data = npInitData(args.argc(), args.argv());
  npTestKeepRecord(data);
  if (printed) *printed = capture.text();
  return data;
}

NPdata* npTestStart(NPtestArgs& args, std::string* printed) {
  NPoutputCapture capture;
  NPdata* data = npInitData(args.argc(), args.argv());
  npTestKeepRecord(data);
  npInitSubsystems(data);
  if (printed) *printed = capture.text();
  return data;
}

std::vector<std::string> npTestConsoleLines(NPdata* data) {
  std::vector<std::string> result;
  NPconsole* console = &data->io.gl.overlay.console;
  for (int k = 1; k <= kNPconsoleLines; k++) {
    int i = (console->lineIndex + k) % kNPconsoleLines;
    if (console->lines[i][0]) result.push_back(console->lines[i]);
  }
  return result;
}

std::string npTestConsoleNewest(NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  return console->lines[console->lineIndex];
}

std::vector<std::string> npTestQueued(NPdata* data) {
  std::vector<std::string> result;
  for (int i = 1; i <= data->io.msg.queIndex && i < kNPmsgQueMax; i++)
    result.push_back(data->io.msg.que[i]);
  return result;
}

void NPdataTest::SetUp() {
  data_ = npTestInitData(args_, &startup_);
  out_ = new NPoutputCapture();
}

void NPdataTest::TearDown() {
  delete out_;
  out_ = nullptr;
  // the record stays reachable through gData until the test's process ends
}

static double npTestNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

NPrunResult npTestRun(const std::string& program, const std::vector<std::string>& args,
                      const std::string& until, double timeoutSeconds) {
  NPrunResult result{"", -1, false};
  int pipeFd[2];
  if (pipe(pipeFd) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  std::vector<std::string> texts;
  texts.push_back(program);
  for (const std::string& a : args) texts.push_back(a);
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(&t[0]);
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    close(pipeFd[0]);
    close(pipeFd[1]);
    return result;
  }
  if (pid == 0) {
    dup2(pipeFd[1], 1);
    close(pipeFd[0]);
    close(pipeFd[1]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);  // nothing ever waits on a key
    std::string dir = program.substr(0, program.rfind('/'));
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);  // the program's own folder
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFd[1]);

  double end = npTestNow() + timeoutSeconds;
  bool stop = false;
  while (!stop) {
    if (!until.empty() && result.out.find(until) != std::string::npos) break;
    double left = end - npTestNow();
    if (left <= 0) break;
    pollfd p{pipeFd[0], POLLIN, 0};
    int r = poll(&p, 1, (int)(left * 1000) + 1);
    if (r < 0) break;
    if (r == 0) continue;
    char block[4096];
    ssize_t n = read(pipeFd[0], block, sizeof block);
    if (n <= 0) stop = true;
    else result.out.append(block, (size_t)n);
  }
  close(pipeFd[0]);

  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  // at end of output the program may still be on its way out
  while (stop && done == 0 && npTestNow() < end) {
    usleep(10000);
    done = waitpid(pid, &status, WNOHANG);
  }
  if (done == 0) {
    // still running: the main loop, or a hang
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.killed = true;
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// ---- the database server of a test process ----

namespace {

// Stops the pinging threads once the tests of the process have run, so that none outlives them.
class NPtestDbEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { npdbStopAllPinging(); }
};

std::string& npTestNoDbAddressText() {
  static std::string* text = new std::string;
  return *text;
}

// Before main: the database layer of every record and program this process makes is pointed at
// a loopback port that the process holds without listening, so a connect is refused at once and
// no test reaches a server it did not start (a test points host 1 at the suite's own server).
struct NPtestDbDefaults {
  NPtestDbDefaults() {
    ::testing::AddGlobalTestEnvironment(new NPtestDbEnvironment);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t length = sizeof a;
    if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0 ||
        getsockname(fd, (sockaddr*)&a, &length) != 0) {
      fprintf(stderr, "test support: no loopback port for the database default\n");
      abort();
    }
    // kept open for the life of the process: the port stays ours
    npTestNoDbAddressText() = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    setenv("QARO_DB_HOST", npTestNoDbAddressText().c_str(), 1);
  }
} gTestDbDefaults;

}  // namespace

std::string npTestNoDbAddress() { return npTestNoDbAddressText(); }
