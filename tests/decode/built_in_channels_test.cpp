// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in QUORVEL-4 definition against facts written out by hand from the
// calibration sheet of 2018-02-25: a handful of rows, where the fields lie,
// each channel's display and the names outside the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

TEST(BuiltInChannels, RowsOfTheCalibrationSheet) {
  struct Row {
    int index;
    const char* caption;
    const char* unit;
    int first_bit, bits;
    bool is_signed;
    double scale, offset;
  };
  const Row rows[] = {
      {0, "Solar array bus", "V", 1, 12, false, 0.001619779146, 0},
      {4, "Battery #0", "V", 16, 12, false, 0.00337252651687956, 0},
      {33, "Battery #0",
       "\xC2\xB0"
       "C",
       111, 12, false, 0.244140625, -50},
      {37, "Wheel drive electronic", "mA", 151, 12, false, 0.30517578125, 0},
      {40, "TX baudrate", "bps", 165, 1, false, 1, 0},
      {49, "RX TNC quality byte", "dB", 234, 8, false, 0.0548780487, 1.573172},
      {52, "Onboard time UTC", "s", 268, 32, true, 1, 0},
      {53, "OBDH uptime", "s", 300, 32, true, 1, 0},
      {60, "Com system mode", "", 343, 4, false, 1, 0},
      {62, "Satellite mode", "", 363, 8, false, 1, 0},
      // The issued constant, not its round neighbour 0.152587890625.
      {67, "Solar array X-", "mA", 435, 12, false, 0.152587891, 0},
      {81, "MFS #0: Vector X", "nT", 643, 16, false, 10, 0},
      {91, "Gyro #1 rate X cal", "deg/s", 753, 16, false, 0.001, 0},
      {109, "Desired quatern SC", "", 989, 16, false, 0.0001, 0},
  };
  const Definition& d = BuiltInDefinition();
  EXPECT_EQ(d.name(), "QUORVEL-4 housekeeping");
  EXPECT_EQ(d.version(), "2018-02-25");
  ASSERT_EQ(d.channelCount(), 110);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    const ChannelDefinition& c = d.channel(*d.FromNumber(row.index));
    EXPECT_EQ(c.caption, row.caption);
    EXPECT_EQ(c.unit, row.unit);
    EXPECT_EQ(c.first_bit, row.first_bit);
    EXPECT_EQ(c.bits, row.bits);
    EXPECT_EQ(c.is_signed, row.is_signed);
    EXPECT_FALSE(c.little_endian);
    EXPECT_TRUE(c.poly.empty());
    EXPECT_EQ(c.scale, row.scale);  // exact: the constants as issued
    EXPECT_EQ(c.offset, row.offset);
  }
}

TEST(BuiltInChannels, FieldsFollowEachOtherWithoutGapsUpToBit1004) {
  int next = 1;
  for (const ChannelDefinition& c : BuiltInDefinition().channels()) {
    EXPECT_EQ(c.first_bit, next) << c.caption;
    EXPECT_EQ(c.is_signed, c.bits == 32) << c.caption;  // the 32-bit fields are two's complement
    next = c.first_bit + c.bits;
  }
  EXPECT_EQ(next, 1005);
}

// "3,5-7" -> {3, 5, 6, 7}
std::set<int> ChannelList(const std::string& list) {
  std::set<int> out;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto dash = item.find('-');
    const int a = std::stoi(item.substr(0, dash));
    const int b = dash == std::string::npos ? a : std::stoi(item.substr(dash + 1));
    for (int k = a; k <= b; ++k) out.insert(k);
  }
  return out;
}

// The display of every channel as the panel's list gives it.
TEST(BuiltInChannels, DisplayOfEveryChannel) {
  const std::set<int> two = ChannelList("0,4,9,14,19,24,29,33,34,37,41,49,67-70,74-77,84-86,91-99,109");
  const std::set<int> sw = ChannelList("1-3,5-7,10-13,15-18,20-23,25-28,30,31,38,39,58,88,89");
  const std::set<int> whole =
      ChannelList("8,32,35,36,42-48,50,51,53-57,59,61,63-66,71-73,78-83,87,90,100-108");
  const std::set<int> states = ChannelList("40,60,62");
  const Definition& d = BuiltInDefinition();
  for (ChannelIndex k : d.Channels()) {
    const ChannelDefinition& c = d.channel(k);
    SCOPED_TRACE(k.number());
    if (two.count(k.number())) {
      EXPECT_EQ(c.display, ValueDisplay::kDecimals);
      EXPECT_EQ(c.decimals, 2);
    } else if (sw.count(k.number())) {
      EXPECT_EQ(c.display, ValueDisplay::kSwitch);
    } else if (whole.count(k.number())) {
      EXPECT_EQ(c.display, ValueDisplay::kDecimals);
      EXPECT_EQ(c.decimals, 0);
    } else if (states.count(k.number())) {
      EXPECT_EQ(c.display, ValueDisplay::kStates);
    } else {
      EXPECT_EQ(k.number(), 52);
      EXPECT_EQ(c.display, ValueDisplay::kOnboardTime);
    }
  }
  EXPECT_EQ(d.onboardTimeChannel(), d.FromNumber(52));
  EXPECT_EQ(two.size() + sw.size() + whole.size() + states.size() + 1, 110u);
}

TEST(BuiltInChannels, NamesAreCaptionThenUnitInParentheses) {
  const Definition& d = BuiltInDefinition();
  const std::pair<int, const char*> names[] = {
      {0, "Solar array bus (V)"},
      {4, "Battery #0 (V)"},
      {33, "Battery #0 (°C)"},
      {15, "Wheel drive electronic"},
      {37, "Wheel drive electronic (mA)"},
      {91, "Gyro #1 rate X cal (deg/s)"},
      {109, "Desired quatern SC"},
  };
  for (const auto& [index, name] : names) {
    EXPECT_EQ(d.ChannelName(*d.FromNumber(index)), name);
    EXPECT_EQ(d.FindByName(name), d.FromNumber(index));
  }
  EXPECT_EQ(d.FindByName("Battery #0"), std::nullopt);  // a caption alone is no name
  // Captions repeat; the names must not, since they key InfluxDB fields and
  // limit reports.
  std::set<std::string> seen;
  for (ChannelIndex k : d.Channels()) {
    const std::string& name = d.ChannelName(k);
    EXPECT_TRUE(seen.insert(name).second) << "channel " << k << " repeats \"" << name << "\"";
    EXPECT_EQ(&name, &d.ChannelNames()[k]);
  }
}

// A number from outside becomes a channel only inside 0..count-1, whatever its
// integer type: a wide or unsigned number must not wrap into range on the way.
TEST(ChannelIndex, FromNumberTakesExactlyTheChannelNumbers) {
  struct Case {
    std::optional<int> got;
    std::optional<int> want;
  };
  const auto number = [](auto n, int count = 110) -> std::optional<int> {
    const std::optional<ChannelIndex> k = ChannelIndex::FromNumber(n, count);
    if (!k) return std::nullopt;
    return k->number();
  };
  const Case cases[] = {
      {number(0), 0},
      {number(52), 52},
      {number(109), 109},
      {number(110), std::nullopt},
      {number(11, 12), 11},
      {number(12, 12), std::nullopt},
      {number(999, 1000), 999},
      {number(-1), std::nullopt},
      {number(std::numeric_limits<int>::min()), std::nullopt},
      {number(std::int64_t{1} << 32), std::nullopt},        // 0 in its low 32 bits
      {number((std::int64_t{1} << 32) + 5), std::nullopt},  // 5 in its low 32 bits
      {number(std::uint32_t{0xFFFFFFFF}), std::nullopt},    // -1 as an int
      {number(std::numeric_limits<std::size_t>::max()), std::nullopt},
      {number(std::uint8_t{109}), 109},
      {number(std::int16_t{-110}), std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  EXPECT_EQ(BuiltInDefinition().FromNumber(110), std::nullopt);
}

}  // namespace
}  // namespace quorvel
