// SPDX-License-Identifier: GPL-3.0-or-later
// A real InfluxDB server for tests: Debian's influxd, started on 127.0.0.1
// with free ports for its HTTP and RPC addresses, every other listener and
// the usage reporting off, its data in a temporary folder; stopped (and the
// folder removed) at the end. It can be stopped and started again on the same
// ports and data, as a server that goes away for a while.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/free_port.h"
#include "tests/temp_files.h"

namespace quorvel::test {

// Installed checks that this path is executable, and Start runs it.
inline constexpr const char* kInfluxd = "/usr/bin/influxd";

// Status 0 covers a failed connect, a short send, and a reply that does not begin with "HTTP/".
// The body is everything after the first blank line.
struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// One HTTP/1.0 request to 127.0.0.1:port; `target` must be URL-encoded.
inline HttpAnswer Http(int port, const std::string& method, const std::string& target, const std::string& body = "") {
  HttpAnswer answer;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With a 30 s receive timeout, a server that accepts but never answers makes recv fail instead
  // of hanging the test.
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return answer;
  }
  // The request is HTTP/1.0, so the server closes the connection after answering. The read loop
  // below relies on that end of stream to know the reply is whole.
  const std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error rather than raise SIGPIPE in the
  // test process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return answer;
  }
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  close(fd);
  if (raw.compare(0, 5, "HTTP/") != 0) return answer;
  // The status is the three characters after the first space, so "HTTP/1.1 204 No Content" gives
  // 204.
  answer.status = std::stoi(raw.substr(raw.find(' ') + 1, 3));
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end != std::string::npos) answer.body = raw.substr(head_end + 4);
  return answer;
}

// Letters, digits and -_.~ pass through unchanged. Every other byte becomes % and two upper-case
// hex digits, so a space becomes %20 and each byte of a multi-byte character is encoded
// separately.
inline std::string UrlEncode(const std::string& text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class InfluxServer {
 public:
  // Both ports are fixed here and written into the config, so every Start after a Stop serves the
  // same ports and the same meta, data and wal folders.
  InfluxServer() : http_port_(FreePort()), rpc_port_(FreePort()) {
    const std::filesystem::path root = dir_.path();
    std::ofstream conf(root / "influxd.conf");
    conf << "reporting-disabled = true\n"
         << "bind-address = \"127.0.0.1:" << rpc_port_ << "\"\n"
         << "[meta]\n  dir = \"" << (root / "meta").string() << "\"\n"
         << "[data]\n  dir = \"" << (root / "data").string() << "\"\n  wal-dir = \"" << (root / "wal").string()
         << "\"\n  query-log-enabled = false\n"
         << "[http]\n  enabled = true\n  bind-address = \"127.0.0.1:" << http_port_
         << "\"\n  log-enabled = false\n"
         << "[monitor]\n  store-enabled = false\n"
         << "[subscriber]\n  enabled = false\n"
         << "[continuous_queries]\n  enabled = false\n"
         << "[[graphite]]\n  enabled = false\n[[collectd]]\n  enabled = false\n"
         << "[[opentsdb]]\n  enabled = false\n[[udp]]\n  enabled = false\n";
  }
  ~InfluxServer() { Stop(); }
  InfluxServer(const InfluxServer&) = delete;
  InfluxServer& operator=(const InfluxServer&) = delete;

  static bool Installed() { return access(kInfluxd, X_OK) == 0; }

  // Starts influxd and waits until it answers /ping; false if it did not.
  bool Start() {
    // The child appends its output to influxd.log, so the logs of every run stay together. It
    // exits 127 when the exec fails.
    pid_ = fork();
    if (pid_ == 0) {
      const std::string log = (dir_.path() / "influxd.log").string();
      FILE* out = std::freopen(log.c_str(), "a", stdout);
      FILE* err = std::freopen(log.c_str(), "a", stderr);
      (void)out;
      (void)err;
      const std::string conf = (dir_.path() / "influxd.conf").string();
      execl(kInfluxd, kInfluxd, "-config", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // /ping answers 204 once influxd is ready. If that does not happen within 30 s, pid_ is still
    // set, so Stop and the destructor still end the child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Http(http_port_, "GET", "/ping").status == 204) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Stop asks with SIGTERM, then waits up to 20 s in 50 ms steps before SIGKILL and a blocking
  // wait. Either way the child is reaped, and resetting pid_ makes later calls do nothing.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
  }

  // An InfluxQL statement; the JSON answer.
  HttpAnswer Query(const std::string& q, const std::string& db = "") const {
    // epoch=s makes the answer give times as Unix seconds.
    std::string target = "/query?epoch=s&q=" + UrlEncode(q);
    if (!db.empty()) target += "&db=" + UrlEncode(db);
    return Http(http_port_, "POST", target);
  }

  std::string WriteUrl(const std::string& db) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + "/write?db=" + db;
  }
  int http_port() const { return http_port_; }

 private:
  // Declared first, dir_ exists before the constructor body writes into it. Since Stop runs in the
  // destructor body, before members are destroyed, the server has ended before the folder is
  // removed.
  TempDir dir_;
  int http_port_;
  int rpc_port_;
  pid_t pid_ = -1;
};

}  // namespace quorvel::test
