// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/background_flush.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvel {

BackgroundFlush::BackgroundFlush(std::function<void(const std::string&)> on_error)
    : on_error_(std::move(on_error)) {}

BackgroundFlush::~BackgroundFlush() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::FlushAndClose(int fd, std::string path) {
  {
    std::lock_guard lock(mutex_);
    files_.push_back(File{fd, std::move(path)});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void BackgroundFlush::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return files_.empty() && !busy_; });
}

void BackgroundFlush::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The files still waiting are flushed before the thread ends.
    wake_.wait(lock, [this] { return stop_ || !files_.empty(); });
    if (files_.empty()) return;
    const File file = std::move(files_.front());
    files_.pop_front();
    busy_ = true;
    lock.unlock();
    // EINVAL: a file that cannot be flushed (a pipe, a special file) is as
    // written as it will be.
    const bool flushed = ::fdatasync(file.fd) == 0 || errno == EINVAL;
    const std::string why = flushed ? std::string() : std::strerror(errno);
    const bool closed = ::close(file.fd) == 0 || errno == EINTR;
    if ((!flushed || !closed) && on_error_) {
      on_error_("cannot write " + file.path + ": " + (flushed ? std::strerror(errno) : why));
    }
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace quorvel
