// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted HTTP server on 127.0.0.1 (an ephemeral port) that answers the way
// real servers misbehave: a 2xx whose chunked body never ends, silence, an
// answer trickling in a byte at a time, a connection reset, a refusal or an
// answer whose status line, header block or chunk never ends, or a plain answer.
// It runs on a thread of its own with plain blocking sockets, so a program
// under test (a sender in this process, or quorvel-tlm) talks to it while the
// test waits. It counts the requests it read whole.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/free_port.h"

namespace quorvel::test {

class HostileHttpServer {
 public:
  enum class Answer {
    kEndlessOk,            // "200 OK", then chunks of 64 KiB for as long as the client reads
    kSilence,              // reads the request, says nothing
    kTrickle,              // "503", then its body one byte every 100 ms, never whole
    kReset,                // reads the request, then resets the connection
    kCreated,              // "201 Created", empty body
    kEndlessUnauthorized,  // "401", then chunks of 64 KiB for as long as the client reads
    kHugeChunk,            // "200 OK" with one chunk declared FFFFFFFFFF bytes long, then a flood
    kEndlessHeaders,       // "201 Created", then header lines for as long as the client reads
    kEndlessHeaderLine,    // "201 Created", then one header line that never ends
    kEndlessStatusLine,    // a status line that never ends
  };

  explicit HostileHttpServer(Answer answer) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port_ = BindLoopback(listener_);
    listen(listener_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileHttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  HostileHttpServer(const HostileHttpServer&) = delete;
  HostileHttpServer& operator=(const HostileHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Requests read whole (a TLS handshake is none).
  int requests() const { return requests_; }
  // Bytes of body written to clients in all.
  long long body_bytes() const { return body_bytes_; }

 private:
  void Serve() {
    std::vector<std::thread> clients;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      clients.emplace_back([this, fd] { Connection(fd); });
    }
    for (std::thread& t : clients) t.join();
  }

  // Sends it all unless the client has gone (or the server stops).
  bool Send(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      pollfd p{fd, POLLOUT, 0};
      if (stop_) return false;
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  // `head`, then `piece` over and over for as long as the client reads.
  bool Flood(int fd, const std::string& head, const std::string& piece) {
    if (!Send(fd, head)) return false;
    while (Send(fd, piece)) body_bytes_ += static_cast<long long>(piece.size());
    return false;
  }

  // Reads one whole request (head and Content-Length body); false when the
  // client went or the server stops.
  bool ReadRequest(int fd, std::string& data) {
    char buffer[65536];
    for (;;) {
      const std::size_t head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string head = data.substr(0, head_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t length = 0;
        const std::size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
        if (data.size() >= head_end + 4 + length) {
          data.erase(0, head_end + 4 + length);
          ++requests_;
          return true;
        }
      }
      pollfd p{fd, POLLIN, 0};
      if (stop_) return false;
      if (poll(&p, 1, 50) != 1) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Connection(int fd) {
    std::string data;
    while (ReadRequest(fd, data) && Respond(fd)) {
    }
    close(fd);
  }

  // Answers one request; false when the connection is done with.
  bool Respond(int fd) {
    using namespace std::chrono_literals;
    switch (answer_) {
      case Answer::kCreated:
        return Send(fd, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
      case Answer::kEndlessOk: {
        if (!Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")) return false;
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        while (Send(fd, chunk)) body_bytes_ += 0x10000;
        return false;
      }
      case Answer::kEndlessUnauthorized: {
        if (!Send(fd,
                  "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"q\"\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n")) {
          return false;
        }
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        while (Send(fd, chunk)) body_bytes_ += 0x10000;
        return false;
      }
      case Answer::kHugeChunk:
        return Flood(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n",
                     std::string(0x10000, 'x'));
      case Answer::kEndlessHeaders: {
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += "X-Filler: " + std::string(54, 'h') + "\r\n";
        return Flood(fd, "HTTP/1.1 201 Created\r\n", lines);
      }
      case Answer::kEndlessHeaderLine:
        return Flood(fd, "HTTP/1.1 201 Created\r\nX-Filler: ", std::string(0x10000, 'h'));
      case Answer::kEndlessStatusLine:
        return Flood(fd, "HTTP/1.1 201 Created", std::string(0x10000, 'c'));
      case Answer::kSilence:
        while (!stop_) {
          pollfd p{fd, POLLIN, 0};
          char c;
          if (poll(&p, 1, 50) == 1 && read(fd, &c, 1) <= 0) return false;
        }
        return false;
      case Answer::kTrickle:
        if (!Send(fd, "HTTP/1.1 503 Busy\r\nContent-Length: 1000000\r\n\r\n")) return false;
        while (Send(fd, "x")) std::this_thread::sleep_for(100ms);
        return false;
      case Answer::kReset: {
        const linger hard{1, 0};  // close() sends RST
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return false;
      }
    }
    return false;
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<long long> body_bytes_{0};
  std::thread thread_;
};

}  // namespace quorvel::test
