// SPDX-License-Identifier: GPL-3.0-or-later
// The slow, obviously-right way to read a housekeeping packet: spell it out as
// a text of 1008 bits (BitsOfByte) and read every field from that text
// (BitsToLong). The decoder reads fields straight from the bytes; the tests
// and the fuzzer prove both ways agree on every channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel::test {

// Thrown by BitsToLong for a text it refuses; code() is 5, the classic
// "invalid procedure call or argument".
class RefusedArgument : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
  int code() const noexcept { return 5; }
};

// Eight characters "0"/"1", most significant bit first: 0x1A -> "00011010".
inline std::string BitsOfByte(std::uint8_t b) {
  std::string bits(8, '0');
  for (int i = 0; i < 8; ++i) {
    if (b & (0x80u >> i)) bits[i] = '1';
  }
  return bits;
}

// The bit text read as a signed 32-bit integer, last character bit 0. A 32-char
// text starting with "1" is negative (two's complement). Refused for a character
// other than '0'/'1' and for a '1' at bit position 32 or higher.
inline std::int32_t BitsToLong(std::string_view bits) {
  std::uint32_t result = 0;
  std::size_t position = 0;
  for (auto it = bits.rbegin(); it != bits.rend(); ++it, ++position) {
    const char c = *it;
    if (c == '0') continue;
    if (c != '1') throw RefusedArgument("bit text holds a character other than 0 and 1");
    if (position > 31) throw RefusedArgument("bit text has a 1 beyond bit 31");
    result |= std::uint32_t{1} << position;
  }
  return static_cast<std::int32_t>(result);
}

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
