// SPDX-License-Identifier: GPL-3.0-or-later
// The slow, obviously-right way to read a housekeeping packet: spell it out as
// a text of 1008 bits (BitsOfByte) and read every field from that text
// (BitsToLong). The decoder reads fields straight from the bytes; the tests
// and the fuzzer prove both ways agree on every channel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "decode/bitfield.h"
#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel::test {

inline void DecodePacketValuesViaBitText(ByteView packet, std::span<double> values) {
  if (packet.size() < kPacketSize) {
    throw std::invalid_argument("a housekeeping packet has " + std::to_string(kPacketSize) + " bytes, got " +
                                std::to_string(packet.size()));
  }
  std::string bits;
  bits.reserve(kPacketSize * 8);
  for (std::size_t i = 0; i < kPacketSize; ++i) bits += BitsOfByte(packet[i]);
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const ChannelDefinition& c = BuiltInDefinition().channel(k);
    const std::int32_t raw = BitsToLong(std::string_view(bits).substr(c.first_bit - 1, c.bits));
    values[k] = static_cast<double>(raw) * c.scale + c.offset;
  }
}

}  // namespace quorvel::test
