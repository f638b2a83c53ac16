#include "tests/db/db_util.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/init.h"
#include "db/db.h"

namespace {

// The client library's entry points the test's own connection needs.
struct Client {
  void* lib = nullptr;
  MYSQL* (*init)(MYSQL*) = nullptr;
  MYSQL* (*connect)(MYSQL*, const char*, const char*, const char*, const char*, unsigned int,
                    const char*, unsigned long) = nullptr;
  int (*query)(MYSQL*, const char*) = nullptr;
  MYSQL_RES* (*store)(MYSQL*) = nullptr;
  MYSQL_ROW (*fetch)(MYSQL_RES*) = nullptr;
  unsigned int (*fields)(MYSQL_RES*) = nullptr;
  void (*freeResult)(MYSQL_RES*) = nullptr;
  const char* (*error)(MYSQL*) = nullptr;
  void (*close)(MYSQL*) = nullptr;
  int (*options)(MYSQL*, enum mysql_option, const void*) = nullptr;
  bool ok = false;
};

Client& client() {
  static Client c;
  if (c.lib) return c;
  c.lib = dlopen("libmariadb.so.3", RTLD_NOW);
  if (!c.lib) return c;
  c.init = (decltype(c.init))dlsym(c.lib, "mysql_init");
  c.connect = (decltype(c.connect))dlsym(c.lib, "mysql_real_connect");
  c.query = (decltype(c.query))dlsym(c.lib, "mysql_query");
  c.store = (decltype(c.store))dlsym(c.lib, "mysql_store_result");
  c.fetch = (decltype(c.fetch))dlsym(c.lib, "mysql_fetch_row");
  c.fields = (decltype(c.fields))dlsym(c.lib, "mysql_num_fields");
  c.freeResult = (decltype(c.freeResult))dlsym(c.lib, "mysql_free_result");
  c.error = (decltype(c.error))dlsym(c.lib, "mysql_error");
  c.close = (decltype(c.close))dlsym(c.lib, "mysql_close");
  c.options = (decltype(c.options))dlsym(c.lib, "mysql_options");
  c.ok = c.init && c.connect && c.query && c.store && c.fetch && c.fields && c.freeResult &&
         c.error && c.close && c.options;
  return c;
}

std::string envText(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

}  // namespace

bool npTestDbServer(NPtestDbServer* server) {
  server->host = envText("QARO_TEST_DB_HOST");
  if (server->host.empty()) return false;
  server->port = atoi(envText("QARO_TEST_DB_PORT").c_str());
  if (server->port <= 0) server->port = 3306;
  server->user = envText("QARO_TEST_DB_USER");
  if (server->user.empty()) server->user = "root";
  server->password = envText("QARO_TEST_DB_PASSWORD");
  return true;
}

NPtestSql::~NPtestSql() {
  if (conn_) client().close((MYSQL*)conn_);
}

bool NPtestSql::open(const NPtestDbServer& server, std::string* error) {
  Client& c = client();
  if (!c.ok) {
    if (error) *error = "libmariadb.so.3 could not be loaded";
    return false;
  }
  MYSQL* handle = c.init(nullptr);
  if (!handle) return false;
  c.options(handle, MYSQL_SET_CHARSET_NAME, "latin1");
  if (!c.connect(handle, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                 nullptr, (unsigned int)server.port, nullptr, 0)) {
    if (error) *error = c.error(handle);
    c.close(handle);
    return false;
  }
  conn_ = handle;
  return true;
}

bool NPtestSql::exec(const std::string& sql, std::string* error) {
  Client& c = client();
  if (!conn_) return false;
  if (c.query((MYSQL*)conn_, sql.c_str()) != 0) {
    if (error) *error = c.error((MYSQL*)conn_);
    return false;
  }
  MYSQL_RES* result = c.store((MYSQL*)conn_);
  if (result) c.freeResult(result);
  return true;
}

std::vector<std::vector<std::string>> NPtestSql::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  Client& c = client();
  if (!conn_ || c.query((MYSQL*)conn_, sql.c_str()) != 0) {
    ADD_FAILURE() << "query failed: " << sql << ": " << (conn_ ? c.error((MYSQL*)conn_) : "");
    return out;
  }
  MYSQL_RES* result = c.store((MYSQL*)conn_);
  if (!result) return out;
  unsigned int n = c.fields(result);
  while (MYSQL_ROW row = c.fetch(result)) {
    std::vector<std::string> values;
    for (unsigned int i = 0; i < n; i++) values.push_back(row[i] ? row[i] : "NULL");
    out.push_back(values);
  }
  c.freeResult(result);
  return out;
}

std::string NPtestSql::value(const std::string& sql) {
  auto r = rows(sql);
  return r.empty() || r[0].empty() ? "" : r[0][0];
}

std::vector<std::string> NPtestSql::databases() {
  std::vector<std::string> names;
  for (auto& r : rows("SHOW DATABASES")) names.push_back(r[0]);
  return names;
}

std::string NPtestSql::quote(const std::string& name) {
  std::string q = "`";
  for (char ch : name) {
    q += ch;
    if (ch == '`') q += '`';
  }
  return q + "`";
}

std::string npTestDbPrefix() { return "qaro_t" + std::to_string(getpid()) + "_"; }

int npTestCountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// ---- fixture ----

void NPdbServerTest::SetUp() {
  NP_NEED_DB_SERVER(server_);
  std::string error;
  ASSERT_TRUE(sql_.open(server_, &error)) << error;
  data_ = npTestInitData(args_);
  pointHostAt(server_.host, server_.port);
  NPdbHost* host = data_->io.dbs.hosts[1];
  snprintf(host->user, sizeof host->user, "%s", server_.user.c_str());
  snprintf(host->password, sizeof host->password, "%s", server_.password.c_str());
}

void NPdbServerTest::pointHostAt(const std::string& address, int port) {
  NPdbHost* host = data_->io.dbs.hosts[1];
  snprintf(host->hostIP, sizeof host->hostIP, "%s", address.c_str());
  host->port = port;
}

void NPdbServerTest::start() {
  {
    NPoutputCapture capture;
    npdbStart(data_);
    started_ = capture.text();
  }
  out_ = new NPoutputCapture();
}

void NPdbServerTest::createDatabase(const std::string& name) {
  std::string error;
  ASSERT_TRUE(sql_.exec("CREATE DATABASE " + NPtestSql::quote(name), &error)) << error;
}

void NPdbServerTest::TearDown() {
  if (data_ && !closed_) {
    NPoutputCapture quiet;
    npdbClose(data_);
  }
  delete out_;
  out_ = nullptr;
  std::string prefix = npTestDbPrefix();
  for (const std::string& name : sql_.databases())
    if (name.rfind(prefix, 0) == 0) sql_.exec("DROP DATABASE " + NPtestSql::quote(name));
}

// ---- relay ----

NPtestRelay::NPtestRelay(int targetPort) : target_(targetPort) {
  if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
  listenOn(0);
  thread_ = std::thread([this] { run(); });
}

NPtestRelay::~NPtestRelay() {
  stop_ = true;
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
  }
  thread_.join();
  std::lock_guard<std::mutex> hold(mutex_);
  closeAll();
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

bool NPtestRelay::listenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  getsockname(fd, (sockaddr*)&a, &len);
  std::lock_guard<std::mutex> hold(mutex_);
  port_ = ntohs(a.sin_port);
  listener_ = fd;
  return true;
}

// The relay thread does the closing itself, so no socket is closed while it polls it.
void NPtestRelay::cut() {
  std::unique_lock<std::mutex> hold(mutex_);
  cutRequest_ = true;
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
  }
  if (thread_.joinable() && !stop_)
    done_.wait(hold, [this] { return !cutRequest_; });
  else
    closeAll();
}

void NPtestRelay::closeAll() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  for (auto& p : pairs_) {
    shutdown(p.first, SHUT_RDWR);
    shutdown(p.second, SHUT_RDWR);
    close(p.first);
    close(p.second);
  }
  pairs_.clear();
  cutRequest_ = false;
}

bool NPtestRelay::restore() {
  bool ok = listenOn(port_);
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
  }
  return ok;
}

void NPtestRelay::run() {
  while (!stop_) {
    std::vector<pollfd> fds;
    int listener;
    std::vector<std::pair<int, int>> pairs;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (cutRequest_) {
        closeAll();
        done_.notify_all();
      }
      listener = listener_;
      pairs = pairs_;
    }
    fds.push_back({wake_[0], POLLIN, 0});
    if (listener >= 0) fds.push_back({listener, POLLIN, 0});
    for (auto& p : pairs) {
      fds.push_back({p.first, POLLIN, 0});
      fds.push_back({p.second, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 200) <= 0) continue;
    if (fds[0].revents) {
      char drain[64];
      if (read(wake_[0], drain, sizeof drain) < 0) {
      }
      continue;  // the sets changed: poll them again
    }
    size_t k = 1;
    if (listener >= 0) {
      if (fds[k].revents & POLLIN) {
        int client = accept(listener, nullptr, nullptr);
        if (client >= 0) {
          int server = socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in a{};
          a.sin_family = AF_INET;
          a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          a.sin_port = htons((uint16_t)target_);
          if (server >= 0 && connect(server, (sockaddr*)&a, sizeof a) == 0) {
            std::lock_guard<std::mutex> hold(mutex_);
            pairs_.push_back({client, server});
          } else {
            if (server >= 0) close(server);
            close(client);
          }
        }
      }
      k++;
    }
    std::vector<int> dead;
    for (size_t i = 0; i < pairs.size(); i++, k += 2) {
      for (int side = 0; side < 2; side++) {
        short ev = fds[k + side].revents;
        if (!ev) continue;
        int from = side == 0 ? pairs[i].first : pairs[i].second;
        int to = side == 0 ? pairs[i].second : pairs[i].first;
        char block[16384];
        ssize_t n = read(from, block, sizeof block);
        bool ok = n > 0;
        for (ssize_t sent = 0; ok && sent < n;) {
          ssize_t w = write(to, block + sent, (size_t)(n - sent));
          if (w <= 0) ok = false;
          else sent += w;
        }
        if (!ok) dead.push_back((int)i);
      }
    }
    if (!dead.empty()) {
      std::lock_guard<std::mutex> hold(mutex_);
      for (int i : dead) {
        for (size_t j = 0; j < pairs_.size(); j++) {
          if (pairs_[j] == pairs[(size_t)i]) {
            close(pairs_[j].first);
            close(pairs_[j].second);
            pairs_.erase(pairs_.begin() + (long)j);
            break;
          }
        }
      }
    }
  }
}
