// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/block_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "decode/definition.h"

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

Bytes PackPacket(const Definition& definition, std::span<const std::int64_t> raw) {
  Bytes packet(kPacketSize, 0);
  const std::span<const ChannelDefinition> channels = definition.channels();
  for (std::size_t k = 0; k < channels.size() && k < raw.size(); ++k) {
    const ChannelDefinition& c = channels[k];
    // Two's complement of a negative value, cut to the field's width.
    auto value = static_cast<std::uint64_t>(raw[k]);
    if (c.little_endian) {
      // The lowest byte first.
      std::uint64_t turned = 0;
      for (int b = 0; b < c.bits / 8; ++b) turned |= ((value >> (8 * b)) & 0xFFU) << (c.bits - 8 * (b + 1));
      value = turned;
    }
    PutField(packet, c.first_bit, c.bits, value);
  }
  return packet;
}

Bytes PackPacket(const RawValues& raw) { return PackPacket(BuiltInDefinition(), raw); }

std::int64_t RawFieldMin(const ChannelDefinition& c) {
  return c.is_signed ? -(std::int64_t{1} << (c.bits - 1)) : 0;
}

std::int64_t RawFieldMax(const ChannelDefinition& c) {
  return c.is_signed ? (std::int64_t{1} << (c.bits - 1)) - 1 : (std::int64_t{1} << c.bits) - 1;
}

std::int64_t RawForValue(const Definition& definition, ChannelIndex k, double value) {
  const ChannelDefinition& c = definition.channel(k);
  std::int64_t lowest = RawFieldMin(c);
  std::int64_t highest = RawFieldMax(c);
  if (std::isnan(value)) return 0;
  if (c.poly.empty()) {
    const double raw = std::round((value - c.offset) / c.scale);
    return static_cast<std::int64_t>(
        std::clamp(raw, static_cast<double>(lowest), static_cast<double>(highest)));
  }
  // A polynomial: the raw value calibrating nearest, found by halving the
  // field's range (the calibration rises or falls throughout it).
  const bool rising = definition.Calibrate(k, highest) >= definition.Calibrate(k, lowest);
  while (highest - lowest > 1) {
    const std::int64_t middle = lowest + (highest - lowest) / 2;
    if ((definition.Calibrate(k, middle) < value) == rising) {
      lowest = middle;
    } else {
      highest = middle;
    }
  }
  return std::abs(definition.Calibrate(k, lowest) - value) <=
                 std::abs(definition.Calibrate(k, highest) - value)
             ? lowest
             : highest;
}

RawValues NoRawValues(const Definition& definition) {
  return RawValues(static_cast<std::size_t>(definition.channelCount()), 0);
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
    const Bytes packet = PackPacket(fields.definition ? *fields.definition : BuiltInDefinition(), fields.raw);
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
