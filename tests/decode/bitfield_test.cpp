// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/bitfield.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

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

TEST(PowerOfTwo, TableAndRefusals) {
  EXPECT_EQ(PowerOfTwo(0), 1);
  EXPECT_EQ(PowerOfTwo(1), 2);
  EXPECT_EQ(PowerOfTwo(30), 1073741824);
  EXPECT_EQ(PowerOfTwo(31), INT32_MIN);
  EXPECT_THROW(PowerOfTwo(32), RefusedArgument);
  EXPECT_THROW(PowerOfTwo(-1), RefusedArgument);
}

TEST(HexByte, TwoUpperCaseDigits) {
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(9), "09");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(192), "C0");
  EXPECT_EQ(HexByte(255), "FF");
}

TEST(ParseHex, PrefixesDigitsAndFailures) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"C0", 192},
      {"c0", 192},
      {"0xC0", 192},
      {"0Xc0", 192},
      {"&HC0", 192},
      {"&hc0", 192},
      {"1G", 1},
      {"0250:", 0x250},
      {"258", 600},
      {"", 0},
      {"0x", 0},
      {"&H", 0},
      {"zz", 0},
      {"x1", 0},
      {"&", 0},
      {" C0", 0},
      {"7FFFFFFF", INT32_MAX},
      {"FFFFFFFF", -1},
      {"000000000001", 1},
      {"100000000", 0},  // beyond 32 bits
      {"FFFFFFFFFFFFFFFFFFFF", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quorvel
