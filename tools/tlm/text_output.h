// SPDX-License-Identifier: GPL-3.0-or-later
// Where a subcommand writes its text: standard output, or a file that only
// takes its name once it is complete, so a failed run never leaves a
// half-written file in place of an earlier one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::tlm {

class TextOutput {
 public:
  // "-" or empty: standard output. A path that is not a regular file (a
  // device, a pipe, a symbolic link) is written in place. Otherwise a
  // temporary file beside `path` is created now; throws std::runtime_error naming the path and the reason
  // when it cannot be.
  explicit TextOutput(const std::string& path);
  ~TextOutput();  // an uncommitted temporary file is removed
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void Write(std::string_view text);
  // Flushes; a file is renamed to its final name. Throws on a write failure.
  void Commit();
  // Whether the text goes straight to its reader (standard output, a device,
  // a pipe) rather than to a file that takes its name at Commit().
  bool written_in_place() const { return path_.empty() || direct_; }

 private:
  [[noreturn]] void Fail(int error);

  std::string path_;  // final name; empty for standard output
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  bool direct_ = false;  // written in place: the target is not a regular file
};

}  // namespace quorvel::tlm
