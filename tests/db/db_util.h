// Helpers of the database tests: the MariaDB server that `make test` starts (tests skip without
// it), a connection of the test's own for setting up and checking, a record whose host 1 points
// at the server, and a loopback relay that can cut the server off and bring it back.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/npdata.h"
#include "support/file_text.h"
#include "support/fixture.h"

struct NPtestDbServer {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};

// The server named by QARO_TEST_DB_HOST/_PORT/_USER/_PASSWORD; false when the host is unset.
bool npTestDbServer(NPtestDbServer* server);
// A globals file that points host 1 at server (the rest of the settings keep their defaults).
std::string npTestDbGlobals(const NPtestDbServer& server);

#define NP_NEED_DB_SERVER(server)                                                      \
  do {                                                                                \
    if (!npTestDbServer(&(server)))                                                   \
      GTEST_SKIP() << "QARO_TEST_DB_HOST is not set: no MariaDB server for this test"; \
  } while (0)

// A connection of the test's own, through the client library loaded here by the test (not
// through the program's binding), so that what the program wrote is read back independently.
class NPtestSql {
 public:
  NPtestSql() = default;
  ~NPtestSql();
  bool open(const NPtestDbServer& server, std::string* error = nullptr);
  // Runs a statement; false (with the server's message in error) when it failed.
  bool exec(const std::string& sql, std::string* error = nullptr);
  // The rows of a query, NULL columns as "NULL".
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  // The first column of the first row, or "" when there is none.
  std::string value(const std::string& sql);
  // The server's database names.
  std::vector<std::string> databases();
  // name between backticks with backticks doubled, for the test's own statements.
  static std::string quote(const std::string& name);

 private:
  void* conn_ = nullptr;
};

// Databases named by the test all begin with a prefix of this process, so that tests running
// at the same time never meet, and are dropped at the end of the test.
std::string npTestDbPrefix();

// Fixture: a record through the first start-up stage whose host 1 points at the server, the
// test's own connection, and the output captured from start(). Skips without a server.
class NPdbServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Points host 1 at an address and port (the server's by default).
  void pointHostAt(const std::string& address, int port);
  // npdbStart, with its output kept in started_.
  void start();
  // A database name of this test: the prefix and name.
  std::string dbName(const std::string& name) const { return npTestDbPrefix() + name; }
  // Creates an empty database with the test's connection.
  void createDatabase(const std::string& name);

  NPtestDbServer server_;
  NPtestSql sql_;
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
  std::string started_;
  bool closed_ = false;
};

// A MariaDB server of the test's own (a data folder of its own, 127.0.0.1, a free port, root
// without a password), for tests that stop it: never the suite's shared server. start() false
// when no MariaDB is installed (error says why). stop()/resume() send SIGSTOP and SIGCONT.
class NPtestPrivateServer {
 public:
  NPtestPrivateServer() = default;
  ~NPtestPrivateServer();
  bool start(std::string* error);
  NPtestDbServer server() const;
  void stop();
  void resume();

 private:
  std::string dir_;
  int pid_ = -1;
  int port_ = 0;
  bool stopped_ = false;
};

// Forwards TCP connections from a loopback port of its own to the server. cut() drops every
// relayed connection and stops listening, as a server that went away; restore() listens on the
// same port again. cutAfter(n) cuts once n more bytes have come from the server.
class NPtestRelay {
 public:
  explicit NPtestRelay(int targetPort);
  ~NPtestRelay();
  int port() const { return port_; }
  void cut();
  bool restore();
  void cutAfter(long long bytes) { cutAfter_ = bytes; }
  bool wasCut() const { return cutDone_; }

 private:
  bool listenOn(int port);
  void run();
  void closeAll();  // under mutex_
  int target_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<std::pair<int, int>> pairs_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  bool cutRequest_ = false;
  std::atomic<long long> cutAfter_{-1};
  std::atomic<bool> cutDone_{false};
  std::condition_variable done_;
  std::thread thread_;
};

// Waits until pred() holds or seconds pass; pred()'s last value.
template <typename Pred>
bool npTestWaitFor(Pred pred, double seconds) {
  for (int i = 0; i < (int)(seconds * 100); i++) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

