// SPDX-License-Identifier: GPL-3.0-or-later
// Small conversions between bytes, bit texts, hexadecimal texts and integers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// Thrown by a primitive that refuses its argument; code() is 5, the classic
// "invalid procedure call or argument".
class RefusedArgument : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
  int code() const noexcept { return 5; }
};

// Eight characters "0"/"1", most significant bit first: 0x1A -> "00011010".
std::string BitsOfByte(std::uint8_t b);

// The bit text read as a signed 32-bit integer, last character bit 0. A 32-char
// text starting with "1" is negative (two's complement). Refused for a character
// other than '0'/'1' and for a '1' at bit position 32 or higher.
std::int32_t BitsToLong(std::string_view bits);

// 2^n for n in 0..30, INT32_MIN for n == 31; refused outside 0..31.
std::int32_t PowerOfTwo(int n);

// Two upper-case hexadecimal digits: 10 -> "0A".
std::string HexByte(std::uint8_t b);

// The value of one hexadecimal digit of either case, or -1 for another character.
int HexDigitValue(char c);

// Leading hexadecimal digits of t (after an optional "0x"/"0X"/"&H"/"&h"), up
// to the first non-digit. Never fails: unreadable text or a value that does not
// fit 32 bits gives 0.
std::int32_t ParseHex(std::string_view t);

}  // namespace quorvel
