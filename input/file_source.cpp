// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/file_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "decode/small_file.h"

namespace quorvel {

namespace {

// A file without a name in the temporary folder: nothing to remove, ever.
int UnnamedTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string dir = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/quorvel-pipe-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

FileSource::~FileSource() {
  if (fd_ >= 0) close(fd_);
  if (kept_fd_ >= 0) close(kept_fd_);
}

bool FileSource::Open(const std::string& path, Accept accept) {
  if (accept == Accept::kRegularFiles) {
    // Looked at first: opening a FIFO waits for a writer, opening a device
    // may do something to it. Then opened without waiting, and looked at
    // again, in case the name was given to something else meanwhile.
    std::string kind = NotRegularFileKind(path);
    if (kind.empty()) {
      fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd_ < 0) return Fail("");
      kind = NotRegularFileKind(fd_);
      if (kind.empty() && fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) return Fail("");
    }
    if (!kind.empty()) {
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      error_ = kind + ", not a regular file";
      return false;
    }
  } else {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail("");
  }
  struct stat st {};
  seekable_ = fstat(fd_, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  return true;
}

std::uint64_t FileSource::size() const {
  struct stat st {};
  if (fd_ < 0 || !seekable_ || fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool FileSource::Fail(const std::string& what) {
  error_ = what + std::strerror(errno);
  return false;
}

std::optional<std::size_t> FileSource::ReadInput(std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (!seekable_ && wake_fd_ >= 0) {
      // Waiting for the pipe, or for the word to stop.
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(p, 2, -1) < 0 && errno != EINTR) {
        Fail("");
        return std::nullopt;
      }
      if ((p[1].revents & POLLIN) != 0) {
        errno = EINTR;
        Fail("");
        return std::nullopt;
      }
      if (p[0].revents == 0) continue;
    }
    const ssize_t n = read(fd_, buffer + done, size - done);
    if (n < 0) {
      Fail("");
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<std::size_t> FileSource::Read(std::uint8_t* buffer, std::size_t size) {
  if (seekable_) return ReadInput(buffer, size);
  std::size_t done = 0;
  if (replaying_) {
    while (done < size) {
      const ssize_t n = read(kept_fd_, buffer + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("");
        return std::nullopt;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done == size) return done;
    // The kept bytes are read again; the pipe goes on where it was.
    replaying_ = false;
    close(kept_fd_);
    kept_fd_ = -1;
  }
  const std::optional<std::size_t> n = ReadInput(buffer + done, size - done);
  if (!n) return std::nullopt;
  if (keeping_ && *n > 0) {
    if (kept_fd_ < 0) kept_fd_ = UnnamedTemporaryFile();
    if (kept_fd_ < 0 || !WriteAll(kept_fd_, buffer + done, *n)) {
      // Reading on is still possible; going back is not.
      keeping_ = false;
      Fail("cannot keep what the pipe gave for reading it again: ");
      if (kept_fd_ >= 0) close(kept_fd_);
      kept_fd_ = -1;
    }
  }
  return done + *n;
}

bool FileSource::Rewind() {
  if (seekable_) {
    if (lseek(fd_, 0, SEEK_SET) < 0) return Fail("");
    return true;
  }
  if (!keeping_) {
    if (error_.empty()) {
      errno = ESPIPE;
      Fail("");
    }
    return false;
  }
  keeping_ = false;
  if (kept_fd_ < 0) return true;  // nothing was read yet
  if (lseek(kept_fd_, 0, SEEK_SET) < 0) return Fail("");
  replaying_ = true;
  return true;
}

void FileSource::DoneLookingAhead() {
  if (seekable_ || !keeping_) return;
  keeping_ = false;
  if (!replaying_ && kept_fd_ >= 0) {
    close(kept_fd_);
    kept_fd_ = -1;
  }
}

}  // namespace quorvel
