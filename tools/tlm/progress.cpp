// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/progress.h"

#include <unistd.h>

#include <cstdio>

namespace quorvel::tlm {

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Start(const std::string& name, std::uint64_t total) {
  Finish();
  // A 5 MiB file on a terminal shows nothing, being under `kLongInput` (8 MiB).
  active_ = terminal_ && total >= kLongInput;
  name_ = name;
  total_ = total;
  // Resetting to the epoch lets the first Update draw at once.
  last_ = {};
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t records) {
  if (!active_) return;
  const auto now = std::chrono::steady_clock::now();
  // Redraws at most five times a second.
  if (now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const unsigned percent = total_ > 0 ? static_cast<unsigned>(done * 100 / total_) : 100;
  std::fprintf(stderr, "\r%s: %3u%%, %llu records", name_.c_str(), percent,
               static_cast<unsigned long long>(records));
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Finish() {
  if (shown_) {
    // Spaces as wide as the name plus 30 cover the percent and record text, then the carriage
    // returns.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(name_.size() + 30), "");
    std::fflush(stderr);
  }
  shown_ = false;
  active_ = false;
}

}  // namespace quorvel::tlm
