// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/bitfield.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/decode/bit_text_reference.h"

namespace quorvel {
namespace {

using test::BitsOfByte;
using test::BitsToLong;
using test::RefusedArgument;

// Each case pairs a byte with the text it must give; 0x1A is 16 + 8 + 2, so its ones sit at text
// positions 3, 4 and 6, counting from the left, where position 0 tests the mask 0x80.
TEST(BitsOfByte, WritesEightBitsMostSignificantFirst) {
  struct Case {
    std::uint8_t byte;
    const char* bits;
  };
  for (const Case& c : {Case{0x00, "00000000"}, Case{0x80, "10000000"}, Case{0xFF, "11111111"},
                        Case{0x1A, "00011010"}, Case{0x01, "00000001"}}) {
    EXPECT_EQ(BitsOfByte(c.byte), c.bits) << int(c.byte);
  }
}

TEST(BitsToLong, ReadsLastCharacterAsBitZero) {
  struct Case {
    std::string bits;
    std::int32_t value;
  };
  // The empty text reads 0 and 31 ones give INT32_MAX, while 32 ones set bit 31, which the cast to
  // int32 turns into -1; zeros past bit 31 pass because the '0' check comes before the position
  // check.
  const Case cases[] = {
      {"", 0},
      {"1", 1},
      {"10", 2},
      {"0000101", 5},
      {std::string(31, '1'), 2147483647},
      {std::string(32, '1'), -1},
      {"1" + std::string(31, '0'), INT32_MIN},
      {std::string(8, '0') + std::string(32, '1'), -1},  // leading zeros beyond bit 31 add nothing
      {std::string(100, '0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BitsToLong(c.bits), c.value) << '"' << c.bits << '"';
}

TEST(BitsToLong, RefusesWithCodeFive) {
  // Each text here is refused: "1" plus 32 or 40 zeros puts a '1' at position 32 or 40, and in
  // "102" the reversed walk meets the '2' first. The try sits inside the loop, so every text is
  // tried even after one is accepted.
  for (const std::string& bad : {"1" + std::string(32, '0'), std::string("102"), std::string("1 0"),
                                 std::string("x"), "1" + std::string(40, '0')}) {
    try {
      BitsToLong(bad);
      ADD_FAILURE() << "accepted \"" << bad << '"';
    } catch (const RefusedArgument& e) {
      EXPECT_EQ(e.code(), 5);
    }
  }
}

TEST(HexByte, TwoUpperCaseDigits) {
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(9), "09");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(192), "C0");
  EXPECT_EQ(HexByte(255), "FF");
}

// Each value 0..15 must map to a digit and back, with letters read in both cases; the rejected
// characters sit just outside the digit and letter ranges, for example '/' and ':' on either side
// of '0'..'9'.
TEST(HexDigit, BothWaysForEveryDigit) {
  for (unsigned value = 0; value < 16; ++value) {
    const char digit = HexDigit(value);
    EXPECT_EQ(HexDigitValue(digit), int(value)) << digit;
    const char lower = digit >= 'A' ? static_cast<char>(digit - 'A' + 'a') : digit;
    EXPECT_EQ(HexDigitValue(lower), int(value)) << lower;
  }
  EXPECT_EQ(HexDigit(0x1F), 'F');  // only the lowest four bits count
  for (char c : {'g', 'G', 'x', ' ', '/', ':', '@', '`', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

}  // namespace
}  // namespace quorvel
