// SPDX-License-Identifier: GPL-3.0-or-later
// Small conversions between bytes and hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// The upper-case hexadecimal digit of value's lowest four bits: 10 -> 'A'.
constexpr char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0x0Fu]; }

// Two upper-case hexadecimal digits: 10 -> "0A".
std::string HexByte(std::uint8_t b);

// The value of one hexadecimal digit of either case, or -1 for another character.
int HexDigitValue(char c);

}  // namespace quorvel
