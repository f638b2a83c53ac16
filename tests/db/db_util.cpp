/*
 * Gives the database tests a real server and ways to disturb it. The client library is loaded at
 * run time, so the program's results can be checked over a separate connection. The fixture runs
 * in a fixed order: SetUp opens that connection and fills in host 1, start() connects the program,
 * and TearDown closes it and drops databases by prefix. The relay passes bytes between a loopback
 * port and the server from a thread of its own; test and thread share its sockets under one mutex.
 * The private server is a child process with its own folder and port.
 */
#include "tests/db/db_util.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Loaded on the first call and then kept. After a failed dlopen lib stays null, so a later call
// tries again; with the library open but an entry point absent, ok stays false and is not worked
// out again.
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
  // atoi gives 0 for empty or non-numeric text, so an unset port becomes 3306. An empty password,
  // by contrast, is kept as it is.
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
  // Has to come before the connect, as the character set is agreed while the connection is made.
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
  // A statement with rows must have its result fetched and freed before the connection takes
  // another query. For one without rows, such as CREATE DATABASE, store returns null.
  MYSQL_RES* result = c.store((MYSQL*)conn_);
  if (result) c.freeResult(result);
  return true;
}

std::vector<std::vector<std::string>> NPtestSql::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  Client& c = client();
  if (!conn_ || c.query((MYSQL*)conn_, sql.c_str()) != 0) {
    // Marks the test as failed but does not end it; the caller gets an empty list, and value()
    // turns that into an empty string.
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

// Process 41 gets qaro_t41_ and process 412 gets qaro_t412_. The closing underscore keeps the
// first from matching the second's databases in TearDown, so test processes can run side by side.
std::string npTestDbPrefix() { return "qaro_t" + std::to_string(getpid()) + "_"; }

std::string npTestDbGlobals(const NPtestDbServer& server) {
  std::string address = server.host + ":" + std::to_string(server.port);
  return "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
         "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"" + address + "\"\n"
         "2,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"" + server.user + "\"\n"
         "3,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"" + server.password + "\"\n"
         "4,\"np_db\",1,\"db_type\",\"s\",0,\"\",\"\",\"mysql\"\n";
}

// ---- fixture ----

void NPdbServerTest::SetUp() {
  NP_NEED_DB_SERVER(server_);
  std::string error;
  ASSERT_TRUE(sql_.open(server_, &error)) << error;
  // node ids start again as in a new program: the tests compare ids with rows and the world
  // root is id 1, also when every test runs in one process
  gLastNodeID = 0;
  data_ = npTestInitData(args_);
  // Address and login must be in the host before start() connects. A test can call pointHostAt
  // again in between, for instance with the port of a relay.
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
  // Without a pipe both ends are -1: poll ignores negative descriptors and the writes are skipped,
  // so an idle thread notices changes only when its 200 ms timeout ends.
  if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
  // Port 0 lets the system choose. This runs before the thread starts, so the port is settled and
  // the listener open when the constructor returns.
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
  // Lets restore() bind the same port again while connections from before the cut are still in
  // TIME_WAIT.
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
  // The wait gives up the mutex, so the relay thread can take it, run closeAll and clear
  // cutRequest_, which is the condition waited for. When cut() returns, the old sockets are closed
  // and new connections are refused until restore().
  cutRequest_ = true;
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
  }
  if (thread_.joinable() && !stop_)
    done_.wait(hold, [this] { return !cutRequest_; });
  else
    closeAll();
}

// Callers hold mutex_. port_ is kept, so restore() can listen on the port clients already know.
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
    // Order of the poll set: the pipe, the listener if there is one, then two entries a pair. With
    // a listener and two pairs the second pair sits at 4 and 5, and k walks the same order below.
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
    bool cutNow = false;
    for (size_t i = 0; i < pairs.size() && !cutNow; i++, k += 2) {
      for (int side = 0; side < 2 && !cutNow; side++) {
        short ev = fds[k + side].revents;
        if (!ev) continue;
        int from = side == 0 ? pairs[i].first : pairs[i].second;
        int to = side == 0 ? pairs[i].second : pairs[i].first;
        char block[16384];
        size_t want = sizeof block;
        long long left = cutAfter_.load();
        // cutAfter_ counts down the server's bytes, and a negative value means no limit. With 100
        // left at most 100 are read; if 60 come, 40 remain, and the read that brings it to 0
        // triggers the cut. With 0 left nothing is read and the cut follows at once.
        if (side == 1 && left >= 0 && (long long)want > left) want = (size_t)left;
        ssize_t n = want > 0 ? read(from, block, want) : 0;
        if (side == 1 && left >= 0 && n > 0) cutAfter_ = left - n;
        if (side == 1 && left >= 0 && cutAfter_.load() == 0) {
          // the server's bytes so far reach the client, then every connection goes
          for (ssize_t sent = 0; sent < n;) {
            ssize_t w = write(to, block + sent, (size_t)(n - sent));
            if (w <= 0) break;
            sent += w;
          }
          // Disarmed, so connections made after restore() are not cut again. closeAll closes the
          // descriptors that pairs still lists, so cutNow ends both loops and skips the clean-up
          // of dead pairs.
          cutAfter_ = -1;
          std::lock_guard<std::mutex> hold(mutex_);
          closeAll();
          cutDone_ = true;
          cutNow = true;
          break;
        }
        bool ok = n > 0;
        for (ssize_t sent = 0; ok && sent < n;) {
          ssize_t w = write(to, block + sent, (size_t)(n - sent));
          if (w <= 0) ok = false;
          else sent += w;
        }
        if (!ok) dead.push_back((int)i);
      }
    }
    if (!dead.empty() && !cutNow) {
      std::lock_guard<std::mutex> hold(mutex_);
      for (int i : dead) {
        for (size_t j = 0; j < pairs_.size(); j++) {
          // Matched by value, since pairs_ may have changed since the copy. If both sides of a
          // pair failed it is in dead twice; the second search finds nothing, so no descriptor is
          // closed twice.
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

// ---- a server of the test's own ----

namespace {

std::string npTestFindProgram(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
      std::string path = std::string(dir) + name;
      if (access(path.c_str(), X_OK) == 0) return path;
    }
  }
  return "";
}

int npTestFreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) == 0 &&
      getsockname(fd, (sockaddr*)&a, &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

int npTestSpawn(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure. _exit then ends the child without running the parent's exit
    // handlers or further tests, and its 127 makes the check of the install step fail.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return (int)pid;
}

}  // namespace

bool NPtestPrivateServer::start(std::string* error) {
  std::string install = npTestFindProgram({"mariadb-install-db", "mysql_install_db"});
  std::string server = npTestFindProgram({"mariadbd", "mysqld"});
  if (install.empty() || server.empty()) {
    *error = "no MariaDB server installed";
    return false;
  }
  char dir[] = "/tmp/qaro-test-mariadb-XXXXXX";
  if (!mkdtemp(dir)) {
    *error = "mkdtemp failed";
    return false;
  }
  dir_ = dir;
  chmod(dir, 0755);
  // The option --no-defaults has to be the first one. The normal authentication method gives a
  // root account without a password that can log in over TCP, as server() does.
  std::vector<std::string> args = {install, "--no-defaults", "--datadir=" + dir_ + "/data",
                                    "--auth-root-authentication-method=normal", "--skip-test-db"};
  if (getuid() == 0) args.push_back("--user=root");
  int pid = npTestSpawn(args, dir_ + "/install.log");
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *error = "install-db failed (" + dir_ + "/install.log)";
    return false;
  }
  port_ = npTestFreePort();
  args = {server,
          "--no-defaults",
          "--datadir=" + dir_ + "/data",
          "--socket=" + dir_ + "/sock",
          "--port=" + std::to_string(port_),
          "--bind-address=127.0.0.1",
          "--pid-file=" + dir_ + "/pid",
          "--skip-log-bin",
          "--innodb-buffer-pool-size=16M"};
  if (getuid() == 0) args.push_back("--user=root");
  pid_ = npTestSpawn(args, dir_ + "/server.log");
  // 600 tries with 50 ms between them wait some 30 seconds, plus the probes. A server that has
  // ended is reaped by waitpid, so pid_ becomes -1 and the destructor cannot signal a number the
  // system may have given to another process.
  for (int i = 0; i < 600; i++) {
    NPtestSql probe;
    if (probe.open(this->server())) return true;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    usleep(50000);
  }
  *error = "the server did not start (" + dir_ + "/server.log)";
  return false;
}

NPtestDbServer NPtestPrivateServer::server() const {
  NPtestDbServer s;
  s.host = "127.0.0.1";
  s.port = port_;
  s.user = "root";
  return s;
}

void NPtestPrivateServer::stop() {
  if (pid_ > 0 && kill(pid_, SIGSTOP) == 0) stopped_ = true;
}

void NPtestPrivateServer::resume() {
  if (pid_ > 0 && stopped_) kill(pid_, SIGCONT);
  stopped_ = false;
}

NPtestPrivateServer::~NPtestPrivateServer() {
  if (pid_ > 0) {
    // A stopped process handles SIGTERM only once it continues. It then has about 200 * 50 ms = 10
    // seconds to end before SIGKILL; the waitpid calls also keep it from staying as a zombie.
    resume();
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; i++) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) usleep(50000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // dir_ is empty when start() returned before making the folder, and the prefix check then keeps
  // rm from running.
  if (dir_.rfind("/tmp/qaro-test-mariadb-", 0) == 0) {
    std::string command = "rm -rf '" + dir_ + "'";
    if (system(command.c_str()) != 0) {
    }
  }
}
