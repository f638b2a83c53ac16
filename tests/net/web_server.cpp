/*
 * Serves HTTP on a thread of its own, so that a test can talk to it over real sockets. start()
 * binds the port and launches serve(), which accepts a connection, lets handle() read the request
 * and reply, closes it and polls again. The test's thread and the server's share the answer table
 * and the request log under mutex_, and the atomic stop_ flag. An answer has to be set before its
 * request arrives, because the table is looked up at that moment.
 */
#include "tests/net/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <strings.h>

#include <cstring>

// Destroying a std::thread that is still joinable ends the process, so the join in stop() has to
// happen here too. A second stop() finds no thread and listen_ at -1, and does nothing.
NPtestHttpServer::~NPtestHttpServer() { stop(); }

bool NPtestHttpServer::start() {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return false;
  int on = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(listen_, (sockaddr*)&addr, sizeof addr) != 0 || listen(listen_, 16) != 0) return false;
  socklen_t length = sizeof addr;
  if (getsockname(listen_, (sockaddr*)&addr, &length) != 0) return false;
  port_ = ntohs(addr.sin_port);
  // Started last, so listen_ and port_ are set before the new thread runs.
  thread_ = std::thread([this] { serve(); });
  return true;
}

void NPtestHttpServer::stop() {
  // The flag comes first, then the join, then the close: serve() polls listen_ until it returns,
  // so the descriptor must stay open that long.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
}

void NPtestHttpServer::answer(const std::string& target, const Answer& a) {
  std::lock_guard<std::mutex> hold(mutex_);
  answers_[target] = a;
}

void NPtestHttpServer::answer(const std::string& target, const std::string& body, int status) {
  Answer a;
  a.body = body;
  a.status = status;
  answer(target, a);
}

std::vector<NPtestHttpServer::Request> NPtestHttpServer::requests() {
  std::lock_guard<std::mutex> hold(mutex_);
  return log_;
}

int NPtestHttpServer::count(const std::string& prefix) {
  std::lock_guard<std::mutex> hold(mutex_);
  int n = 0;
  for (const Request& r : log_) n += r.target.rfind(prefix, 0) == 0;
  return n;
}

void NPtestHttpServer::serve() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // The 50 ms limit bounds how long an idle server takes to notice stop_.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    close(fd);
  }
}

namespace {

// Waits up to seconds while the server runs and the client stays; false when either went away.
bool holdOn(int fd, double seconds, const std::atomic<bool>& stop) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stop && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char c;
      if (recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // the client hung up
    }
  }
  return !stop;
}

void sendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // One send() may take only part of the text, hence the loop. MSG_NOSIGNAL turns a departed
    // client into an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += (size_t)n;
  }
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

void NPtestHttpServer::handle(int fd) {
  std::string head;
  char block[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    ssize_t n = recv(fd, block, sizeof block, 0);
    if (n <= 0) return;
    head.append(block, (size_t)n);
  }
  Request request;
  size_t lineEnd = head.find("\r\n");
  std::string line = head.substr(0, lineEnd);
  // The first and last spaces bound the target: "GET /a?b=1 HTTP/1.1" gives "GET" and "/a?b=1".
  // With fewer than two spaces the connection closes unanswered and unlogged.
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  request.method = line.substr(0, sp1);
  request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  for (size_t at = lineEnd + 2; at < head.size();) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string header = head.substr(at, end - at);
    if (strncasecmp(header.c_str(), "User-Agent:", 11) == 0) {
      size_t v = header.find_first_not_of(' ', 11);
      request.userAgent = v == std::string::npos ? "" : header.substr(v);
    }
    at = end + 2;
  }
  Answer a;
  a.status = 404;
  a.body = "{}";
  {
    // Logged before anything is sent, so a client holding its answer is already counted. The
    // answer is copied, so a slow reply does not keep the lock.
    std::lock_guard<std::mutex> hold(mutex_);
    log_.push_back(request);
    auto found = answers_.find(request.target);
    if (found != answers_.end()) a = found->second;
  }
  if (a.delaySeconds > 0 && !holdOn(fd, a.delaySeconds, stop_)) return;
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) +
                    "\r\nContent-Type: " + a.contentType +
                    "\r\nContent-Length: " + std::to_string(a.body.size()) +
                    (a.location.empty() ? "" : "\r\nLocation: " + a.location) +
                    "\r\nConnection: close\r\n\r\n";
  if (a.cut || a.stall) {
    // Content-Length still gives the full size: a 10-byte body is announced as 10 and 5 bytes
    // follow, so the client can tell that it is incomplete.
    sendAll(fd, out + a.body.substr(0, a.body.size() / 2));
    if (a.stall) holdOn(fd, 3600, stop_);
    return;
  }
  if (a.trickleSeconds > 0) {
    sendAll(fd, out);
    for (char c : a.body) {
      if (!holdOn(fd, a.trickleSeconds, stop_)) return;
      sendAll(fd, std::string(1, c));
    }
    return;
  }
  sendAll(fd, out + a.body);
}
