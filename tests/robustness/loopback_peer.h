// SPDX-License-Identifier: GPL-3.0-or-later
// A KISS server for the link tests that runs on a thread of its own with
// plain blocking sockets, so its writes reach the link as real, separate TCP
// segments while the test's thread runs the Qt event loop. It listens on
// 127.0.0.1 at an ephemeral port; every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "decode/telemetry.h"

namespace quorvel::test {

class LoopbackPeer {
 public:
  // What the peer does with an accepted connection; it runs on the peer's
  // thread. Returning closes the connection unless the script closed it.
  using Script = std::function<void(LoopbackPeer& peer, int fd)>;

  static constexpr auto kBound = std::chrono::seconds(20);

  LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
  }

  ~LoopbackPeer() {
    Release();
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return port_; }

  // Accepts the next connection (within kBound) and runs script on it.
  void Serve(Script script) {
    if (thread_.joinable()) thread_.join();
    released_ = false;
    done_ = false;
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) == 1) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
          const int one = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          // A link that stops reading cannot hold this thread forever.
          timeval t{static_cast<time_t>(kBound.count()), 0};
          ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
          fd_ = fd;
          script(*this, fd);
          if (fd_ >= 0) ::close(fd_);
          fd_ = -1;
        }
      }
      done_ = true;
    });
  }

  // Peer side: writes all of bytes; false when the link went away or stalled.
  static bool SendAll(int fd, ByteView bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Peer side: waits (bounded) until the test calls Release().
  bool WaitForRelease() {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!released_) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Peer side: closes the connection with a reset (RST) instead of a FIN.
  void Reset() {
    const linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd_);
    fd_ = -1;
  }

  // Peer side: an orderly close (FIN).
  void Close() {
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
  }

  // Test side.
  void Release() { released_ = true; }
  bool done() const { return done_; }

 private:
  int listener_ = -1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> released_{false};
  std::atomic<bool> done_{false};
};

}  // namespace quorvel::test
