// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/packet_field.h"

#include "decode/bitfield.h"

namespace quorvel {

FieldReading ReadChannelField(ByteView packet, const ChannelDefinition& row) {
  FieldReading r;
  // Bits are gathered most significant first, and bit 1 is the top bit of byte 0. For example,
  // first_bit 1 and bits 12 over bytes AB C0 give 0xABC.
  for (int bit = row.first_bit; bit < row.first_bit + row.bits; ++bit) {
    const auto at = static_cast<std::size_t>(bit - 1);
    const std::size_t byte = at / 8;
    // A bit whose byte lies past the packet's end adds a 0.
    const unsigned value = byte < packet.size() ? (packet[byte] >> (7 - at % 8)) & 1U : 0U;
    r.bits = (r.bits << 1) | value;
  }
  std::uint32_t number = r.bits;
  if (row.little_endian) {
    // The field's bytes in the other order: its first byte is the lowest.
    number = 0;
    // Only whole bytes are swapped: a 16-bit field read as 0x1234 becomes 0x3412.
    for (int b = 0; b < row.bits / 8; ++b)
      number |= ((r.bits >> (row.bits - 8 * (b + 1))) & 0xFFU) << (8 * b);
  }
  r.raw = number;
  // The sign is set by the field's top bit. A 12-bit 0xABC (2748) has that bit set, so raw becomes
  // 2748 - 4096 = -1348.
  if (row.is_signed && row.bits > 0 && (number >> (row.bits - 1)) & 1U) r.raw -= std::int64_t{1} << row.bits;
  return r;
}

std::string FieldHexText(std::uint32_t bits, int width) {
  const int digits = (width + 3) / 4;
  std::string text(static_cast<std::size_t>(digits), '0');
  // Digits are filled from the right, so bits above the width's digits are never shown.
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = HexDigit(bits);
    bits >>= 4;
  }
  return text;
}

std::string FieldBinaryText(std::uint32_t bits, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  // A width of 0 gives an empty string.
  for (int i = width - 1; i >= 0; --i) {
    if (bits & 1U) text[static_cast<std::size_t>(i)] = '1';
    bits >>= 1;
  }
  return text;
}

std::optional<std::size_t> RowAtBit(std::span<const ChannelDefinition> rows, int bit) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // When fields overlap, the earlier row wins.
    if (FieldHoldsBit(rows[i], bit)) return i;
  }
  return std::nullopt;
}

}  // namespace quorvel
