// SPDX-License-Identifier: GPL-3.0-or-later
// The lengths of the KISS frames of the files read in this run, oldest first,
// across files. Nothing in the window reads them during a run; they are kept
// for a look at what a recording held. Only the newest `capacity` lengths are
// kept, so a long run of files does not grow the list without bound.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <vector>

#include "decode/session.h"

namespace quorvel {

class FrameLengthList {
 public:
  explicit FrameLengthList(std::size_t capacity = TelemetrySession::kMaxStatisticsLines);

  // Adds the lengths of one file, in frame order; the oldest go beyond the capacity.
  void Append(const std::vector<std::size_t>& lengths);

  const std::deque<std::size_t>& lengths() const { return lengths_; }
  std::size_t capacity() const { return capacity_; }

  // One length per line, the lines joined by '\n' (none after the last);
  // empty while no length is kept.
  QString Text() const;

 private:
  std::size_t capacity_;
  std::deque<std::size_t> lengths_;
};

}  // namespace quorvel
