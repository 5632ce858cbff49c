// SPDX-License-Identifier: GPL-3.0-or-later
// Frames the satellite sent that never arrived, told from the master-channel
// frame count (MC) every transfer frame carries.
//
// The satellite counts every frame it sends, modulo 256. Going from one
// count to the next (in the order the frames were received, four per
// summarised block), the step is (next - previous) mod 256:
//
//   1          the next frame, as it should be
//   2..127     a gap: step - 1 frames were lost
//   0, >= 128  a frame or a block received again, or late: neither a gap
//              nor a loss
//
// A run of 128 or more lost frames cannot be told from the counter: it looks
// like a frame received late.
#pragma once

#include <cstdint>
#include <optional>

#include "decode/frame_summary.h"

namespace quorvel {

class FrameLoss {
 public:
  // The largest step still taken as frames lost.
  static constexpr int kMaxGapStep = 127;

  // The next count received.
  void Note(std::uint8_t mc);
  // The four counts of a summarised block, in frame order.
  void Note(const MasterChannelCounts& counts);
  // Forgets everything: the next count starts afresh (a new file, a new
  // connection).
  void Reset() { *this = FrameLoss(); }

  std::uint64_t gaps() const { return gaps_; }
  std::uint64_t frames_lost() const { return frames_lost_; }

 private:
  std::optional<std::uint8_t> previous_;
  std::uint64_t gaps_ = 0;
  std::uint64_t frames_lost_ = 0;
};

}  // namespace quorvel
