// SPDX-License-Identifier: GPL-3.0-or-later
// Ports of 127.0.0.1 for tests that need one nobody uses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test {

// Binds `fd` to an ephemeral port of 127.0.0.1 and returns that port.
inline int BindLoopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A port of 127.0.0.1 that refuses every connection for as long as this
// object lives: bound and never listened on, so no other test's server can
// take it meanwhile (as one may take a FreePort() between two runs).
class RefusedPort {
 public:
  RefusedPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)), port_(BindLoopback(fd_)) {}
  ~RefusedPort() { close(fd_); }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_;
};

// A port for a server the test starts: bound for a moment to an ephemeral
// port, never listened on, then let go. Connecting to it is refused; a
// server started on it right after gets it.
inline int FreePort() {
  const RefusedPort bound;
  return bound.port();
}

}  // namespace quorvel::test
