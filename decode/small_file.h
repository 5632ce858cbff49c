// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a small text file the operator names (a limits file, conf.ini)
// whole, without trusting the name: a link to /dev/zero, a FIFO nobody
// writes to or a capture of a gigabyte given by mistake must neither hang the
// program nor fill its memory. Only a regular file is opened, and only up to
// a size bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quorvel {

// What `path` names when that is not a regular file, in words: "a folder",
// "a FIFO", "a socket", "a device"; empty for a regular file, and for a path
// that cannot be looked at (opening it tells why). Links are followed.
std::string NotRegularFileKind(const std::string& path);
// The same for what an open descriptor is.
std::string NotRegularFileKind(int fd);

struct SmallFileRead {
  enum class Problem {
    kNone,
    kMissing,     // nothing of that name (or a dangling link)
    kNotRegular,  // `what` says what it is: "a FIFO", ...
    kTooLarge,    // more than the bound
    kUnreadable,  // `what` is the system's reason
  };
  std::optional<std::string> text;  // the whole file, when it was read
  Problem problem = Problem::kNone;
  std::string what;
};

// Reads the regular file at `path` whole when it holds at most `max_bytes`.
// Anything else is never opened (a special file) or not read on (past the
// bound), and the problem says why.
SmallFileRead ReadSmallFile(const std::string& path, std::size_t max_bytes);

}  // namespace quorvel
