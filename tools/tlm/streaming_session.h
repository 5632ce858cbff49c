// SPDX-License-Identifier: GPL-3.0-or-later
// The session of a command that writes records and statistics lines out as
// they come instead of keeping them.
#pragma once

#include <cstddef>

#include "decode/session.h"

namespace quorvel::tlm {

// One block adds at most four records (one per transfer frame), and each is
// written out before the next block arrives, so the store needs only a few
// places however long the recording or the pass is.
inline constexpr std::size_t kStreamingCapacity = 64;

inline TelemetrySession::Options StreamingSessionOptions() {
  return TelemetrySession::Options{.capacity = kStreamingCapacity, .max_statistics_lines = 0};
}

}  // namespace quorvel::tlm
