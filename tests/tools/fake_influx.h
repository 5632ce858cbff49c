// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for an InfluxDB server on 127.0.0.1, for the command line's tests
// and the outage benchmark: it answers every write with 204 and keeps (or
// hands to a callback) what was posted. It runs on a thread of its own with
// plain blocking sockets, so the program under test talks to it while the
// test waits, and it can be started and stopped on the same port to play a
// database that is away for a while.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/free_port.h"

namespace quorvel::test {

class FakeInflux {
 public:
  FakeInflux() : port_(FreePort()) {}
  ~FakeInflux() { Stop(); }
  FakeInflux(const FakeInflux&) = delete;
  FakeInflux& operator=(const FakeInflux&) = delete;

  int port() const { return port_; }
  std::string WriteUrl(const std::string& query = "db=quorvel") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/write?" + query;
  }

  // Replaces keeping the bodies: called on the server's thread with each
  // body accepted.
  void OnBody(std::function<void(std::string_view)> f) { on_body_ = std::move(f); }

  // Listens on the port (the same one after a Stop) and serves until Stop.
  bool Start() {
    Stop();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) {
      close(listener_);
      listener_ = -1;
      return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  // Stops listening; a client then finds nobody at the port.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

  // The bodies accepted, joined, and the request targets ("/write?db=...").
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<std::string> Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        Answer(fd);
        close(fd);
      }
    }
  }

  // One request: its head, then Content-Length bytes of body.
  void Answer(int fd) {
    std::string data;
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    char buffer[65536];
    for (;;) {
      if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
      pollfd p{fd, POLLIN, 0};
      if (stop_ || poll(&p, 1, 10000) != 1) return;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      data.append(buffer, static_cast<std::size_t>(n));
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, head_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
      }
    }
    const std::string_view body(data.data() + head_end + 4, length);
    {
      std::lock_guard lock(mutex_);
      const std::size_t target_start = data.find(' ') + 1;
      targets_.push_back(data.substr(target_start, data.find(' ', target_start) - target_start));
      if (!on_body_) received_.append(body);
    }
    if (on_body_) on_body_(body);
    static constexpr std::string_view kAnswer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    (void)!write(fd, kAnswer.data(), kAnswer.size());
  }

  const int port_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::function<void(std::string_view)> on_body_;
  mutable std::mutex mutex_;
  std::string received_;
  std::vector<std::string> targets_;
};

}  // namespace quorvel::test
