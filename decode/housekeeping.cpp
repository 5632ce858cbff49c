// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/housekeeping.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "decode/definition.h"
#include "decode/sync_marker.h"

namespace quorvel {

std::vector<ByteView> CutAtSyncMarkers(ByteView bytes) {
  std::vector<ByteView> pieces;
  std::size_t piece_start = 0;
  std::size_t at = FindSyncMarker(bytes, 0);
  while (at != kNoMarker) {
    pieces.push_back(bytes.subspan(piece_start, at - piece_start));
    piece_start = at + kSyncMarker.size();
    at = FindSyncMarker(bytes, piece_start);
  }
  pieces.push_back(bytes.subspan(piece_start));
  return pieces;
}

std::size_t DecodeBlock(ByteView block, const Definition& definition, TelemetryStore& store,
                        const Clock& clock) {
  return DecodeBlock(block, ScanSyncMarkers(block), definition, store, clock);
}

std::size_t DecodeBlock(ByteView block, const MarkerScan& scan, const Definition& definition,
                        TelemetryStore& store, const Clock& clock) {
  const auto channel_count = static_cast<std::size_t>(definition.channelCount());
  const std::optional<ChannelIndex> onboard_time = definition.onboardTimeChannel();
  if (block.size() != kBlockSize) return 0;
  std::size_t added = 0;
  for (std::size_t f = 1; f <= 4; ++f) {
    if (f > scan.count) break;
    const ByteView frame = FrameAfterMarker(block, scan, f);
    if (frame.size() < kApidByte) break;
    if (frame[kApidByte - 1] != 0) continue;
    // A housekeeping frame too short for its packet ends the block's
    // decoding and leaves no record behind.
    if (frame.size() < kPacketLastByte) break;

    const ByteView bytes = frame.subspan(kPacketFirstByte - 1, kPacketSize);
    TelemetryRecord& record = store.Append();
    std::memcpy(record.packet.data(), bytes.data(), kPacketSize);
    record.rx_time = clock.Now();
    // A reused place of the store already has the definition's size: no
    // allocation once the store has gone round.
    record.values.resize(channel_count);
    definition.DecodeValues(bytes, record.values);
    // A count of seconds that lies outside the calendar gives no onboard time.
    if (onboard_time) record.obc_time = ObcSecondsToInstant(record.values[*onboard_time]);
    ++added;
  }
  return added;
}

}  // namespace quorvel
