// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/bitfield.h"

#include <cstddef>

namespace quorvel {

std::string BitsOfByte(std::uint8_t b) {
  std::string bits(8, '0');
  for (int i = 0; i < 8; ++i) {
    if (b & (0x80u >> i)) bits[i] = '1';
  }
  return bits;
}

std::int32_t BitsToLong(std::string_view bits) {
  std::uint32_t result = 0;
  std::size_t position = 0;
  for (auto it = bits.rbegin(); it != bits.rend(); ++it, ++position) {
    const char c = *it;
    if (c == '0') continue;
    if (c != '1') {
      throw RefusedArgument("bit text holds a character other than 0 and 1");
    }
    if (position > 31) {
      throw RefusedArgument("bit text has a 1 beyond bit 31");
    }
    result |= std::uint32_t{1} << position;
  }
  return static_cast<std::int32_t>(result);
}

std::int32_t PowerOfTwo(int n) {
  if (n < 0 || n > 31) throw RefusedArgument("power of two outside 0..31");
  return static_cast<std::int32_t>(std::uint32_t{1} << n);
}

std::string HexByte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 0x0F]};
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::int32_t ParseHex(std::string_view t) {
  if (t.size() >= 2 && ((t[0] == '0' && Upper(t[1]) == 'X') || (t[0] == '&' && Upper(t[1]) == 'H'))) {
    t.remove_prefix(2);
  }
  std::uint64_t value = 0;
  for (char c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
    // More than 32 bits cannot be read; leading zeros cost nothing.
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace quorvel
