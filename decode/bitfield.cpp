// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/bitfield.h"

namespace quorvel {

// Converts between bytes and hexadecimal text: HexByte builds two upper-case digits with HexDigit,
// and HexDigitValue reads one digit.
std::string HexByte(std::uint8_t b) { return std::string{HexDigit(b >> 4), HexDigit(b)}; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace quorvel
