// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/frame_loss.h"

namespace quorvel {

void FrameLoss::Note(std::uint8_t mc) {
  if (previous_) {
    // The uint8_t cast wraps the difference mod 256: previous 250 and next 3 give step 9, so 8
    // frames count as lost.
    const int step = static_cast<std::uint8_t>(mc - *previous_);
    if (step >= 2 && step <= kMaxGapStep) {
      ++gaps_;
      frames_lost_ += static_cast<std::uint64_t>(step - 1);
    }
  }
  // This is kept even after a repeated or late count, so the next step is measured from it.
  previous_ = mc;
}

void FrameLoss::Note(const MasterChannelCounts& counts) {
  for (const std::uint8_t mc : counts) Note(mc);
}

}  // namespace quorvel
