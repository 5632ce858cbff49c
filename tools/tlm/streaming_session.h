// SPDX-License-Identifier: GPL-3.0-or-later
// The session of a command that writes records and statistics lines out as
// they come instead of keeping them.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "decode/session.h"

namespace quorvel::tlm {

// One block adds at most four records (one per transfer frame), and each is
// written out before the next block arrives, so the store needs only a few
// places however long the recording or the pass is.
inline constexpr std::size_t kStreamingCapacity = 64;

// Decoding with `definition` (none: the built-in one).
inline TelemetrySession::Options StreamingSessionOptions(
    std::shared_ptr<const Definition> definition = nullptr) {
  return TelemetrySession::Options{
      .capacity = kStreamingCapacity, .max_statistics_lines = 0, .definition = std::move(definition)};
}

}  // namespace quorvel::tlm
