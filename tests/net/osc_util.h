// Helpers of the OSC tests: free loopback ports, a UDP sender, OSC packets built with oscpack's
// writer, and a record started with its OSC connection on a port of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <osc/OscOutboundPacketStream.h>

#include "app/init.h"
#include "core/npdata.h"
#include "net/osc.h"
#include "platform/os.h"
#include "support/fixture.h"

// A UDP port on 127.0.0.1 that nothing holds right now (the system picks it).
inline int npTestFreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = 0;
  socklen_t size = sizeof at;
  int port = -1;
  if (bind(fd, (sockaddr*)&at, sizeof at) == 0 && getsockname(fd, (sockaddr*)&at, &size) == 0)
    port = ntohs(at.sin_port);
  close(fd);
  return port;
}

// A socket bound to 127.0.0.1:port, held for as long as it lives (-1 in fd when it could not).
struct NPtestHeldPort {
  int fd = -1;
  int port = -1;
  NPtestHeldPort() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd >= 0 && bind(fd, (sockaddr*)&at, sizeof at) == 0 &&
        getsockname(fd, (sockaddr*)&at, &size) == 0)
      port = ntohs(at.sin_port);
  }
  ~NPtestHeldPort() {
    if (fd >= 0) close(fd);
  }
};

// Sends datagrams to one address and port.
class NPtestSender {
 public:
  explicit NPtestSender(int port, const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, address, &to_.sin_addr);
  }
  ~NPtestSender() {
    if (fd_ >= 0) close(fd_);
  }
  NPtestSender(const NPtestSender&) = delete;
  NPtestSender& operator=(const NPtestSender&) = delete;
  bool send(const std::string& bytes) {
    return sendto(fd_, bytes.data(), bytes.size(), 0, (const sockaddr*)&to_, sizeof to_) ==
           (ssize_t)bytes.size();
  }

 private:
  int fd_ = -1;
  sockaddr_in to_{};
};

// One OSC message: the address, then each argument as oscpack writes it (float "f",
// osc::int32 "i", const char* "s", double "d", ...).
template <class... Args>
std::string npTestOsc(const char* address, Args... args) {
  std::vector<char> buffer(16384);
  osc::OutboundPacketStream p(buffer.data(), buffer.size());
  p << osc::BeginMessage(address);
  (void)std::initializer_list<int>{((void)(p << args), 0)...};
  p << osc::EndMessage;
  return std::string(p.Data(), p.Size());
}

// Datagrams byte by byte, for the ones oscpack's writer will not make: a text with its
// terminator and zero padding to 4, a big-endian 32-bit word, a float's bits.
inline std::string npTestOscStr(const std::string& text) {
  std::string s = text + '\0';
  while (s.size() % 4) s += '\0';
  return s;
}
inline std::string npTestOscWord(uint32_t word) {
  uint32_t big = htonl(word);
  return std::string((const char*)&big, 4);
}
inline std::string npTestOscFloat(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return npTestOscWord(bits);
}
// A bundle (time tag "immediately") holding the elements given, each with its size before it.
inline std::string npTestOscBundle(const std::vector<std::string>& elements) {
  std::string b = npTestOscStr("#bundle") + npTestOscWord(0) + npTestOscWord(1);
  for (const std::string& e : elements) b += npTestOscWord((uint32_t)e.size()) + e;
  return b;
}

// Polls until done() holds or seconds pass.
inline bool npTestOscWait(const std::function<bool()>& done, double seconds = 10.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A started record: its CSV folder is a private one (with the globals file given, if any), the
// command line as given ("PORT" stands for port_), commands enabled and a 1280 x 720 window
// size. Everything printed is captured in out_. The end of the test stops every thread.
class OscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = npTestFreeUdpPort();
    ASSERT_GT(port_, 0);
    char pattern[] = "/tmp/qaro_osc_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    out_ = new NPoutputCapture();
  }
  void TearDown() override {
    if (data_) npStopThreads(data_);
    delete out_;
    out_ = nullptr;
    std::string command = "rm -rf '" + dir_ + "'";
    if (dir_.rfind("/tmp/qaro_osc_", 0) == 0 && system(command.c_str()) != 0)
      ADD_FAILURE() << command;
  }

  NPdata* start(std::vector<std::string> args = {"-p", "9000", "PORT"},
                const std::string& globals = "") {
    // the record reads its arguments for as long as it lives
    static std::vector<std::vector<std::string>*>* kept =
        new std::vector<std::vector<std::string>*>;
    auto* texts = new std::vector<std::string>{"qaro"};
    for (const std::string& a : args) texts->push_back(a == "PORT" ? std::to_string(port_) : a);
    kept->push_back(texts);
    static std::vector<std::vector<char*>*>* keptArgv = new std::vector<std::vector<char*>*>;
    auto* argv = new std::vector<char*>;
    for (std::string& t : *texts) argv->push_back(&t[0]);
    argv->push_back(nullptr);
    keptArgv->push_back(argv);

    data_ = npInitData((int)texts->size(), argv->data());
    snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s/", dir_.c_str());
    snprintf(data_->io.file.imagePath, sizeof data_->io.file.imagePath, "%s/", dir_.c_str());
    if (!globals.empty()) {
      FILE* f = fopen((dir_ + "/qaroglobals.csv").c_str(), "wb");
      EXPECT_NE(f, nullptr);
      if (f) {
        fwrite(globals.data(), 1, globals.size(), f);
        fclose(f);
      }
    }
    npInitSubsystems(data_);
    gCtrlInitialized = 1;
    data_->io.gl.width = 1280;
    data_->io.gl.height = 720;
    return data_;
  }

  // Waits until count messages wait for the frame, then applies them as the frame does.
  int apply(int count = 1, double seconds = 10.0) {
    bool arrived = npTestOscWait([count] { return npOscPending() >= count; }, seconds);
    EXPECT_TRUE(arrived) << "only " << npOscPending() << " of " << count << " messages arrived";
    return npOscDrain(data_);
  }
  // Sends and applies one message.
  void send(const std::string& packet) {
    NPtestSender to(port_);
    ASSERT_TRUE(to.send(packet));
    EXPECT_EQ(apply(1), 1);
  }
  size_t count(const std::string& text) const {
    std::string all = out_->text();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
    return n;
  }

  int port_ = -1;
  std::string dir_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
};
