// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/housekeeping.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "decode/channel_table.h"
#include "decode/sync_marker.h"

namespace quorvel {

namespace {

// Each field is read with one unaligned 64-bit big-endian load that starts at
// the byte holding the field's first bit; a shift and a mask then cut the
// field out. A field is at most 32 bits and starts at most 7 bits into its
// first byte, so it always lies within the 64 bits loaded.
struct FieldPlan {
  std::uint32_t byte = 0;
  std::uint32_t shift = 0;  // right shift that brings the field's last bit to bit 0
  std::uint64_t mask = 0;
  // The sign bit of a two's-complement field (the 32-bit ones), else 0.
  std::uint64_t sign_bit = 0;
  double scale = 1;
  double offset = 0;
};

FieldPlan PlanField(int first_bit, int bits, double scale, double offset) {
  FieldPlan f;
  const int bit0 = first_bit - 1;
  f.byte = static_cast<std::uint32_t>(bit0 / 8);
  f.shift = static_cast<std::uint32_t>(64 - bit0 % 8 - bits);
  f.mask = (std::uint64_t{1} << bits) - 1;
  f.sign_bit = IsSignedField(bits) ? std::uint64_t{1} << 31 : 0;
  f.scale = scale;
  f.offset = offset;
  return f;
}

struct DecodePlan {
  std::array<FieldPlan, kChannelCount> channels;
};

const DecodePlan& Plan() {
  static const DecodePlan kPlan = [] {
    DecodePlan p;
    for (int k = 0; k < kChannelCount; ++k) {
      const ChannelInfo& c = kChannelTable[k];
      p.channels[k] = PlanField(c.first_bit, c.bits, c.scale, c.offset);
    }
    return p;
  }();
  return kPlan;
}

// The packet with eight zero bytes behind it, so every field can be loaded
// with one 64-bit read.
struct PaddedPacket {
  alignas(8) std::uint8_t bytes[kPacketSize + 8];
  explicit PaddedPacket(ByteView packet) {
    if (packet.size() < kPacketSize) {
      throw std::invalid_argument("a housekeeping packet has " + std::to_string(kPacketSize) +
                                  " bytes, got " + std::to_string(packet.size()));
    }
    std::memcpy(bytes, packet.data(), kPacketSize);
    std::memset(bytes + kPacketSize, 0, 8);
  }
};

inline std::int64_t ReadField(const PaddedPacket& p, const FieldPlan& f) {
  std::uint64_t word;
  std::memcpy(&word, p.bytes + f.byte, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  const std::uint64_t raw = (word >> f.shift) & f.mask;
  // Without a branch: a set sign bit weighs -2^31 instead of +2^31.
  return static_cast<std::int64_t>(raw) - static_cast<std::int64_t>((raw & f.sign_bit) << 1);
}

void DecodePadded(const PaddedPacket& p, std::array<double, kChannelCount>& values) {
  const DecodePlan& plan = Plan();
  for (int k = 0; k < kChannelCount; ++k) {
    const FieldPlan& f = plan.channels[k];
    values[k] = static_cast<double>(ReadField(p, f)) * f.scale + f.offset;
  }
}

}  // namespace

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

void DecodePacketValues(ByteView packet, std::array<double, kChannelCount>& values) {
  DecodePadded(PaddedPacket(packet), values);
}

std::int64_t RawChannelValue(ByteView packet, ChannelIndex k) {
  return ReadField(PaddedPacket(packet), Plan().channels[k]);
}

std::size_t DecodeBlock(ByteView block, TelemetryStore& store, const Clock& clock) {
  return DecodeBlock(block, ScanSyncMarkers(block), store, clock);
}

std::size_t DecodeBlock(ByteView block, const MarkerScan& scan, TelemetryStore& store, const Clock& clock) {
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
    const PaddedPacket packet(bytes);
    TelemetryRecord& record = store.Append();
    std::memcpy(record.packet.data(), bytes.data(), kPacketSize);
    record.rx_time = clock.Now();
    DecodePadded(packet, record.values);
    // Every signed 32-bit count lies inside the calendar, so the date exists.
    record.obc_time = ObcSecondsToInstant(record.values[kOnboardTimeChannel]);
    ++added;
  }
  return added;
}

}  // namespace quorvel
