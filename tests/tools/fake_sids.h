// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a SiDS server (the SatNOGS database's telemetry endpoint) on
// 127.0.0.1, for the command line's tests and the submit benchmark. It runs on
// a thread of its own with plain blocking sockets, keeps connections open as
// an HTTP/1.1 server does, keeps every request body, and answers each with
// the next status of its script (201 once the script is used up).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/free_port.h"

namespace quorvel::test {

class FakeSids {
 public:
  explicit FakeSids(std::deque<int> script = {}) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port_ = BindLoopback(listener_);
    listen(listener_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeSids() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  FakeSids(const FakeSids&) = delete;
  FakeSids& operator=(const FakeSids&) = delete;

  // Each answer comes this long after its request (a distant server).
  void AnswerAfter(std::chrono::milliseconds delay) { delay_ms_ = static_cast<int>(delay.count()); }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/telemetry/"; }

  // The bodies of the requests answered 2xx, in the order they came.
  std::vector<std::string> Accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  std::size_t requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }

 private:
  void Serve() {
    std::vector<std::thread> clients;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      clients.emplace_back([this, fd] {
        Connection(fd);
        close(fd);
      });
    }
    for (std::thread& t : clients) t.join();
  }

  // Requests one after another on one connection, until the client closes it.
  void Connection(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
      const std::size_t head_end = data.find("\r\n\r\n");
      std::size_t length = 0;
      if (head_end != std::string::npos) {
        std::string head = data.substr(0, head_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
        const std::string body = data.substr(head_end + 4, length);
        data.erase(0, head_end + 4 + length);
        int status = 201;
        {
          std::lock_guard lock(mutex_);
          ++requests_;
          if (!script_.empty()) {
            status = script_.front();
            script_.pop_front();
          }
          if (status / 100 == 2) accepted_.push_back(body);
        }
        if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
        const std::string text = status / 100 == 2 ? "" : "Frame refused by the test\nsecond line\n";
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                   std::to_string(text.size()) + "\r\n\r\n" + text;
        (void)!write(fd, answer.data(), answer.size());
        continue;
      }
      pollfd p{fd, POLLIN, 0};
      if (stop_) return;
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> delay_ms_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::deque<int> script_;
  std::vector<std::string> accepted_;
  std::size_t requests_ = 0;
};

}  // namespace quorvel::test
