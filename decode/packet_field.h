// SPDX-License-Identifier: GPL-3.0-or-later
// One channel's field of a housekeeping packet, read from the channel's row
// (first bit, width, signedness, byte order) rather than from the decoder's plan: what an
// operator reads when checking a value against the bytes behind it. Plain
// and bit by bit; the decoder's fast path is the definition's own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel {

struct FieldReading {
  // The field's bits as they stand in the packet, right-aligned.
  std::uint32_t bits = 0;
  // The raw integer: the bits (their bytes turned round for a little-endian
  // field) read as two's complement where the channel is signed, else as
  // they are.
  std::int64_t raw = 0;
};

// Reads row's field from a packet of kPacketSize bytes (bit 1 is the most
// significant bit of byte 0). Bits past the packet's end read as 0, as
// they do for the decoder.
FieldReading ReadChannelField(ByteView packet, const ChannelDefinition& row);

// The field's bits as upper-case hex of ceil(bits / 4) digits ("0AB").
std::string FieldHexText(std::uint32_t bits, int width);
// The field's bits as `width` binary digits, most significant first.
std::string FieldBinaryText(std::uint32_t bits, int width);

// The first row, in the rows' order, whose field holds packet bit `bit`
// (1-based, as the rows count); none when no field does.
std::optional<std::size_t> RowAtBit(std::span<const ChannelDefinition> rows, int bit);

// Whether row's field holds packet bit `bit`.
constexpr bool FieldHoldsBit(const ChannelDefinition& row, int bit) {
  return bit >= row.first_bit && bit < row.first_bit + row.bits;
}

}  // namespace quorvel
