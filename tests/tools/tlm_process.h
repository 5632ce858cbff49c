// SPDX-License-Identifier: GPL-3.0-or-later
// Running the built quorvel-tlm from a test: arguments and environment in,
// exit status and both output streams out, always within a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/temp_files.h"

namespace quorvel::test {

inline const char* TlmPath() { return QUORVEL_TLM_PATH; }

struct ToolRun {
  int exit_code = -1;      // -1: did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // killed after the time limit
  long peak_rss_kb = 0;    // peak resident memory, from wait4's rusage
  std::string out;
  std::string err;
};

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// What a test sets up in the child before the tool starts: a working folder,
// a resource limit. Runs between fork and exec, so it may only make plain
// system calls.
using ChildSetup = std::function<void()>;

// The tool works in `folder` (where files it names itself, such as an
// unsent-points file, are made).
inline ChildSetup WorkIn(const std::filesystem::path& folder) {
  return [folder] { (void)!chdir(folder.c_str()); };
}

namespace detail {

// Child side of a fork: numbers follow the C locale unless the test says
// otherwise, then the tool replaces the process.
[[noreturn]] inline void ExecTool(const std::vector<std::string>& args, const EnvVars& env,
                                  const ChildSetup& setup = {}) {
  if (setup) setup();
  setenv("LC_ALL", "C", 1);
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  std::string name = "quorvel-tlm";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(TlmPath(), argv.data());
  _exit(127);
}

// Waits until the child ends, killed after `limit`, and notes how it ended;
// `between` runs between the checks and may block for a few milliseconds.
inline void WaitForExit(pid_t pid, std::chrono::milliseconds limit, ToolRun& run,
                        const std::function<void()>& between) {
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      run.timed_out = true;
      break;
    }
    between();
  }
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.peak_rss_kb = usage.ru_maxrss;
}

}  // namespace detail

// Runs the tool to its end (killed after `limit`), its output streams
// captured through files in `scratch`.
inline ToolRun RunTlm(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                      const EnvVars& env = {}, std::chrono::seconds limit = std::chrono::seconds(60),
                      const ChildSetup& setup = {}) {
  const auto out_path = scratch / "stdout.txt";
  const auto err_path = scratch / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    detail::ExecTool(args, env, setup);
  }
  ToolRun run;
  detail::WaitForExit(pid, limit, run, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

// A tool left running (the replay server, or a listener the test interrupts):
// its standard output goes nowhere, its standard error is a pipe the test
// reads; it is killed when the object goes unless Wait saw it end.
class RunningTool {
 public:
  RunningTool(const std::vector<std::string>& args, const EnvVars& env = {}, const ChildSetup& setup = {}) {
    int fds[2];
    // Close-on-exec, so tools started later do not hold this pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(fds[1], 2);
      detail::ExecTool(args, env, setup);
    }
    close(fds[1]);
    err_fd_ = fds[0];
  }
  ~RunningTool() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  // Reads standard error until `done` says it holds what the test waits for,
  // or the time is up; returns all read so far.
  std::string WaitForError(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(err_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadError(left)) break;
    }
    return err_;
  }

  pid_t pid() const { return pid_; }

  // Sends sig to the tool, as a terminal's Ctrl-C sends SIGINT.
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Waits until the tool ends (killed after `limit`): how it ended, and in
  // err everything it wrote to standard error.
  ToolRun Wait(std::chrono::milliseconds limit) {
    ToolRun run;
    if (pid_ <= 0) return run;
    detail::WaitForExit(pid_, limit, run, [this] {
      if (err_fd_ >= 0) {
        ReadError(std::chrono::milliseconds(5));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    pid_ = -1;
    while (ReadError(std::chrono::seconds(1))) {
    }
    run.err = err_;
    return run;
  }

 private:
  // Appends what standard error holds, waiting up to `limit` for it; false
  // when nothing came, or at the end of the stream (then the pipe is closed).
  bool ReadError(std::chrono::milliseconds limit) {
    if (err_fd_ < 0) return false;
    pollfd p{err_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(err_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      close(err_fd_);
      err_fd_ = -1;
      return false;
    }
    err_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
};

// The port of a running `quorvel-tlm serve` (started with --port 0), from the
// "... port N" line it writes to standard error once it listens; 0 when no
// such line came within limit.
inline int WaitForServedPort(RunningTool& server,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const std::regex port_line("port ([0-9]+)\n");
  const std::string err =
      server.WaitForError([&](const std::string& text) { return std::regex_search(text, port_line); }, limit);
  std::smatch m;
  return std::regex_search(err, m, port_line) ? std::stoi(m[1]) : 0;
}

}  // namespace quorvel::test
