// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace quorvel::tlm {

namespace {

namespace fs = std::filesystem;

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  const int result = path == "-" ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st);
  if (result != 0) return std::nullopt;
  return st;
}

bool IsNullDevice(const struct stat& st) {
  struct stat null {};
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         st.st_rdev == null.st_rdev;
}

// The path a file would be made at: every link followed, even one whose
// target does not exist yet.
fs::path WhereMade(fs::path p) {
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path absolute = fs::absolute(p, ec);
  return fs::weakly_canonical(ec ? p : absolute, ec);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<struct stat> sa = StatOf(a);
  const std::optional<struct stat> sb = StatOf(b);
  if (sa && sb) return sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino && !IsNullDevice(*sa);
  if (sa || sb || a == "-" || b == "-") return false;  // one exists and the other does not
  return WhereMade(a) == WhereMade(b);
}

}  // namespace quorvel::tlm
