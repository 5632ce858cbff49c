// SPDX-License-Identifier: GPL-3.0-or-later
// Flushes finished files to the disk on a thread of its own, so that whoever
// finished them (the window's thread, when "TCP client" is cleared) never
// waits for the disk. Their bytes are with the operating system already;
// only the last flush is left. Destroying it waits for every flush.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel {

class BackgroundFlush {
 public:
  // on_error(message) is called on the flushing thread when the disk does
  // not take a file ("cannot write PATH: why").
  explicit BackgroundFlush(std::function<void(const std::string&)> on_error = {});
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Takes the descriptor: it is flushed (fdatasync) and closed.
  void FlushAndClose(int fd, std::string path);
  // Waits until every file handed over so far is flushed and closed.
  void Wait();

 private:
  void Run();

  struct File {
    int fd;
    std::string path;
  };
  std::function<void(const std::string&)> on_error_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<File> files_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;  // started with the first file
};

}  // namespace quorvel
