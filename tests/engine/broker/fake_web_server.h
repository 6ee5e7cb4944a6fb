// A web server for the tests of what plug-ins send through the host's HTTP
// functions: it listens on 127.0.0.1 only, on a port the system chooses,
// serves at most a given number of requests within a time limit on a thread
// of its own, and stops with the object. It answers like a broker's REST
// service would: 200 with the account list for "GET /v3/accounts" that
// carries the expected bearer token, 401 with an error body for any other
// token, 404 for any other path. It keeps every request line and
// authorization header it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

class FakeWebServer {
 public:
  FakeWebServer(std::string token, int maxRequests, int maxSeconds = 30)
      : token_(std::move(token)), maxRequests_(maxRequests), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeWebServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  FakeWebServer(const FakeWebServer&) = delete;
  FakeWebServer& operator=(const FakeWebServer&) = delete;

  int port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
  }

 private:
  void serve() {
    int served = 0;
    while (!stop_ && served < maxRequests_ && std::chrono::steady_clock::now() < deadline_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      answer(client);
      close(client);
      ++served;
    }
  }

  // Reads the request head (bounded in size and time) and answers it.
  void answer(int client) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    std::string authorization;
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\nauthorization:");
    if (at != std::string::npos) {
      const size_t start = at + 16;
      authorization = head.substr(start, head.find("\r\n", start) - start);
      while (!authorization.empty() && authorization.front() == ' ') authorization.erase(0, 1);
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      requests_.push_back(requestLine + " | " + authorization);
    }
    int code = 404;
    std::string body = "{\"errorMessage\":\"no such resource\"}";
    if (requestLine == "GET /v3/accounts HTTP/1.1") {
      if (authorization == "Bearer " + token_) {
        code = 200;
        body = "{\"accounts\":[{\"id\":\"ID1\"}]}";
      } else {
        code = 401;
        body = "{\"errorMessage\":\"Insufficient authorization\"}";
      }
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Error") +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  std::string token_;
  int maxRequests_;
  std::chrono::steady_clock::time_point deadline_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace engine_test
