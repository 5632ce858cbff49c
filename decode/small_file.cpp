// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quorvel {

namespace {

std::string KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

SmallFileRead Refused(SmallFileRead::Problem problem, std::string what = {}) {
  SmallFileRead r;
  r.problem = problem;
  r.what = std::move(what);
  return r;
}

SmallFileRead Unreadable(int error) {
  return Refused(error == ENOENT ? SmallFileRead::Problem::kMissing : SmallFileRead::Problem::kUnreadable,
                 std::strerror(error));
}

}  // namespace

std::string NotRegularFileKind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return KindOfMode(st.st_mode);
}

std::string NotRegularFileKind(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return KindOfMode(st.st_mode);
}

SmallFileRead ReadSmallFile(const std::string& path, std::size_t max_bytes) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and
  // opening a device may do something to it.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Unreadable(errno);
  if (!S_ISREG(st.st_mode)) return Refused(SmallFileRead::Problem::kNotRegular, KindOfMode(st.st_mode));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return Refused(SmallFileRead::Problem::kTooLarge);
  // Without waiting, in case the name was given to something else meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Unreadable(errno);
  SmallFileRead r;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r = Refused(SmallFileRead::Problem::kNotRegular, KindOfMode(st.st_mode));
    close(fd);
    return r;
  }
  // A file that grows while it is read is read up to one chunk past the bound.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      r = Unreadable(errno);
      close(fd);
      return r;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > max_bytes) {
      close(fd);
      return Refused(SmallFileRead::Problem::kTooLarge);
    }
  }
  close(fd);
  r.text = std::move(text);
  return r;
}

}  // namespace quorvel
