// A real HTTP/1.1 server on loopback for the web tests: canned answers by request target, every
// request logged. One connection at a time, each closed after its answer.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NPtestHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    double delaySeconds = 0;  // before the answer is sent
    bool stall = false;       // sends the headers and half the body, then nothing more
    bool cut = false;         // sends the headers and half the body, then closes
    double trickleSeconds = 0;  // sends the body one byte at a time, this long apart
    std::string location;     // a Location header, for redirects
  };
  struct Request {
    std::string method;
    std::string target;  // path and query
    std::string userAgent;
  };

  NPtestHttpServer() = default;
  ~NPtestHttpServer();
  NPtestHttpServer(const NPtestHttpServer&) = delete;
  NPtestHttpServer& operator=(const NPtestHttpServer&) = delete;

  // Listens on 127.0.0.1 at a free port.
  bool start();
  void stop();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The answer to an exact target; targets without one get 404 "{}".
  void answer(const std::string& target, const Answer& a);
  void answer(const std::string& target, const std::string& body, int status = 200);
  std::vector<Request> requests();
  // Requests whose target begins with prefix.
  int count(const std::string& prefix);

 private:
  void serve();
  void handle(int fd);
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<Request> log_;
};
