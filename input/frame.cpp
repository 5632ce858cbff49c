// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame.h"

#include <algorithm>

namespace quorvel {

FrameKind ClassifyFrame(std::uint8_t command, ByteView data) {
  if (command == kTimestampCommand && data.size() == kTimestampSize) return FrameKind::kTimestamp;
  // The mark is looked at before the length: a short frame that opens with
  // 9 is foreign too, and is listed without reaching the statistics.
  if (!data.empty() && data.front() == kForeignBlockMark) return FrameKind::kForeignBlock;
  return data.size() < kBlockSize ? FrameKind::kShortFrame : FrameKind::kBlock;
}

ByteView BlockOf(ByteView data) { return data.first(std::min(data.size(), kBlockSize)); }

UnixMillis TimestampOf(ByteView data) {
  std::uint64_t ms = 0;
  for (std::size_t i = 0; i < kTimestampSize && i < data.size(); ++i) ms = (ms << 8) | data[i];
  return InstantOfStamp(ms);
}

bool LiveLinkTakes(const Frame& frame) {
  const FrameKind kind = ClassifyFrame(frame);
  return kind != FrameKind::kTimestamp && frame.data.size() >= kBlockSize;
}

}  // namespace quorvel
