// The console key wait: from a pipe, from nothing, and from a real terminal (a pseudo-terminal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/os.h"

namespace {

TEST(WaitKey, KeysFromAPipeThenEndOfInputIsEsc) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char keys[] = "a\r\n q";
  ASSERT_EQ(write(fds[1], keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
  close(fds[1]);
  nposSetKeyInput(fds[0]);
  const int expected[] = {'a', kNPwaitKeyEnter, kNPwaitKeyEnter, ' ', 'q', kNPwaitKeyEsc, kNPwaitKeyEsc};
  for (int k : expected) EXPECT_EQ(nposWaitKey(), k);
  nposSetKeyInput(-1);
  close(fds[0]);
}

TEST(WaitKey, NoInputAtAllIsEsc) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  nposSetKeyInput(fd);
  EXPECT_EQ(nposWaitKey(), kNPwaitKeyEsc);
  nposSetKeyInput(-1);
  close(fd);
}

// A terminal: the key is taken alone (no Enter needed) and not echoed, and the terminal's
// settings are restored afterwards.
class Terminal : public ::testing::Test {
 protected:
  int master = -1, slave = -1;
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    nposSetKeyInput(slave);
  }
  void TearDown() override {
    nposSetKeyInput(-1);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Starts a wait, types `keys` once the wait has switched the terminal, and returns the key.
  int typeDuringWait(const std::string& keys) {
    std::atomic<int> key{-100};
    std::thread waiter([&] { key = nposWaitKey(); });
    struct termios t;
    for (int i = 0; i < 2000; ++i) {
      if (tcgetattr(slave, &t) == 0 && !(t.c_lflag & ECHO)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    waiter.join();
    return key.load();
  }
  std::string echoed() {
    std::string s;
    struct pollfd p = {master, POLLIN, 0};
    char buf[64];
    while (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, n);
    }
    return s;
  }
};

TEST_F(Terminal, OneKeyWithoutEchoAndSettingsRestored) {
  EXPECT_EQ(typeDuringWait("x"), 'x');  // no line end needed
  EXPECT_EQ(echoed(), "");
  struct termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
}

TEST_F(Terminal, EnterEscAndArrowKeys) {
  EXPECT_EQ(typeDuringWait("\r"), kNPwaitKeyEnter);
  EXPECT_EQ(typeDuringWait("\x1b"), kNPwaitKeyEsc);
  EXPECT_EQ(typeDuringWait("\x1b[A"), kNPwaitKeyNone);  // an arrow is not Esc
  EXPECT_EQ(typeDuringWait("q"), 'q');             // and left nothing behind
}

}  // namespace
