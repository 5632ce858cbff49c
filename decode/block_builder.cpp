// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/block_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "decode/channel_table.h"

namespace quorvel {

namespace {

// Sets packet bits first_bit .. first_bit + bits - 1 (from 1, most significant
// first) to the low `bits` bits of value.
void PutField(Bytes& packet, int first_bit, int bits, std::uint64_t value) {
  for (int i = 0; i < bits; ++i) {
    const int bit = first_bit - 1 + i;  // 0-based position in the packet
    const bool set = (value >> (bits - 1 - i)) & 1u;
    const std::uint8_t weight = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if (set) {
      packet[bit / 8] |= weight;
    } else {
      packet[bit / 8] &= static_cast<std::uint8_t>(~weight);
    }
  }
}

}  // namespace

Bytes PackPacket(const RawValues& raw) {
  Bytes packet(kPacketSize, 0);
  for (int k = 0; k < kChannelCount; ++k) {
    const ChannelInfo& c = kChannelTable[k];
    // Two's complement of a negative value, cut to the field's width.
    PutField(packet, c.first_bit, c.bits, static_cast<std::uint64_t>(raw[k]));
  }
  return packet;
}

std::int64_t RawForValue(ChannelIndex k, double value) {
  const ChannelInfo& c = kChannelTable[k];
  const auto lowest = static_cast<double>(RawFieldMin(c.bits));
  const auto highest = static_cast<double>(RawFieldMax(c.bits));
  if (std::isnan(value)) return 0;
  const double raw = std::round((value - c.offset) / c.scale);
  return static_cast<std::int64_t>(std::clamp(raw, lowest, highest));
}

Bytes BuildFrame(const FrameFields& fields) {
  Bytes frame(kSyncMarker.begin(), kSyncMarker.end());
  Bytes body(fields.length, 0);
  // Frame byte p (from 1) is body[p - 1]; a field that does not fit the
  // requested length is left out.
  auto put = [&body](std::size_t position, std::uint8_t value) {
    if (position <= body.size()) body[position - 1] = value;
  };
  put(kMcByte, fields.mc);
  put(kVcByte, fields.vc);
  put(kApidByte, fields.apid);
  if (fields.apid == 0) {
    const Bytes packet = PackPacket(fields.raw);
    for (std::size_t i = 0; i < kPacketSize; ++i) put(kPacketFirstByte + i, packet[i]);
  }
  for (std::size_t i = 0; i < fields.err.size(); ++i) put(kErrFirstByte + i, fields.err[i]);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

Bytes BuildBlock(const std::array<FrameFields, 4>& frames) {
  Bytes block;
  block.reserve(kBlockSize);
  for (const FrameFields& fields : frames) {
    const Bytes frame = BuildFrame(fields);
    block.insert(block.end(), frame.begin(), frame.end());
  }
  block.resize(kBlockSize, 0);
  return block;
}

}  // namespace quorvel
