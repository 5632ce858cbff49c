// SPDX-License-Identifier: GPL-3.0-or-later
// A progress line on standard error while a long input is read, shown only
// when standard error is a terminal (never in a log or a pipe).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvel::tlm {

class ProgressLine {
 public:
  // Inputs smaller than this finish too fast to need a progress line.
  static constexpr std::uint64_t kLongInput = 8u << 20;

  ProgressLine();
  ~ProgressLine();

  // A new input of `total` bytes begins.
  void Start(const std::string& name, std::uint64_t total);
  // `done` bytes of it are read; `records` written so far.
  void Update(std::uint64_t done, std::uint64_t records);
  // Clears the line.
  void Finish();

 private:
  bool terminal_;
  bool active_ = false;
  bool shown_ = false;
  std::string name_;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace quorvel::tlm
