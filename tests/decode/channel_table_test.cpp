// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/channel_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

// The housekeeping channel list as the calibration sheet gives it, one
// markdown row per channel: | index | caption | unit | first bit | bits | value |
constexpr const char* kSheet = R"(
| 0 | "Solar array bus" | "V" | 1 | 12 | raw × 0.001619779146 |
| 1 | "Antenna release #0" |  | 13 | 1 | raw |
| 2 | "Antenna release #1" |  | 14 | 1 | raw |
| 3 | "Gyroscope #1" |  | 15 | 1 | raw |
| 4 | "Battery #0" | "V" | 16 | 12 | raw × 0.00337252651687956 |
| 5 | "Transceiver #0" |  | 28 | 1 | raw |
| 6 | "Transceiver #1" |  | 29 | 1 | raw |
| 7 | "TNC #0" |  | 30 | 1 | raw |
| 8 | "TNC #1" |  | 31 | 1 | raw |
| 9 | "Battery #1" | "V" | 32 | 12 | raw × 0.00337252651687956 |
| 10 | "MAX21000 LSM303" |  | 44 | 1 | raw |
| 11 | "Magnetic coil X" |  | 45 | 1 | raw |
| 12 | "Magnetic coil Y" |  | 46 | 1 | raw |
| 13 | "Magnetic coil Z" |  | 47 | 1 | raw |
| 14 | "5V bus" | "V" | 48 | 12 | raw × 0.001619779146 |
| 15 | "Wheel drive electronic" |  | 60 | 1 | raw |
| 16 | "Onboard computer #0" |  | 61 | 1 | raw |
| 17 | "Onboard computer #1" |  | 62 | 1 | raw |
| 18 | "Payload data handling" |  | 63 | 1 | raw |
| 19 | "3V3 bus" | "V" | 64 | 12 | raw × 0.001220703125 |
| 20 | "GPS receiver" |  | 76 | 1 | raw |
| 21 | "Sun sensor system" |  | 77 | 1 | raw |
| 22 | "Magn field sensor #0" |  | 78 | 1 | raw |
| 23 | "Magn field sensor #1" |  | 79 | 1 | raw |
| 24 | "Charger #0 output" | "mA" | 80 | 12 | raw × 0.6103515625 |
| 25 | "Temperature sensors" |  | 92 | 1 | raw |
| 26 | "CAN bus #0" |  | 93 | 1 | raw |
| 27 | "CAN Bus #1" |  | 94 | 1 | raw |
| 28 | "WDE CAN bus #0" |  | 95 | 1 | raw |
| 29 | "Charger #1 output" | "mA" | 96 | 12 | raw × 0.6103515625 |
| 30 | "WDE CAN bus #1" |  | 108 | 1 | raw |
| 31 | "5V main switch" |  | 109 | 1 | raw |
| 32 | "Startup OBDH ID" |  | 110 | 1 | raw |
| 33 | "Battery #0" | "°C" | 111 | 12 | raw × 0.244140625 - 50 |
| 34 | "Battery #1" | "°C" | 123 | 12 | raw × 0.244140625 - 50 |
| 35 | "TRX #0 signal strength" | "S" | 135 | 8 | raw |
| 36 | "TRX #1 signal strength" | "S" | 143 | 8 | raw |
| 37 | "Wheel drive electronic" | "mA" | 151 | 12 | raw × 0.30517578125 |
| 38 | "Receiving TNC ID" |  | 163 | 1 | raw |
| 39 | "Active OBC ID" |  | 164 | 1 | raw |
| 40 | "TX baudrate" | "bps" | 165 | 1 | raw |
| 41 | "Charger #0 input" | "mA" | 166 | 12 | raw × 0.30517578125 |
| 42 | "Ctr immediate TC" |  | 178 | 8 | raw |
| 43 | "Ctr time tagged TC" |  | 186 | 8 | raw |
| 44 | "Err command check" |  | 194 | 8 | raw |
| 45 | "Err immediate TC" |  | 202 | 8 | raw |
| 46 | "Err time-tagged TC" |  | 210 | 8 | raw |
| 47 | "Err time tag" |  | 218 | 8 | raw |
| 48 | "Err command code" |  | 226 | 8 | raw |
| 49 | "RX TNC quality byte" | "dB" | 234 | 8 | raw × 0.0548780487 + 1.573172 |
| 50 | "Free command pool" |  | 242 | 10 | raw |
| 51 | "Housekeeping rate" | "s" | 252 | 16 | raw |
| 52 | "Onboard time UTC" | "s" | 268 | 32 | raw |
| 53 | "OBDH uptime" | "s" | 300 | 32 | raw |
| 54 | "Magn coil X polarity" |  | 332 | 1 | raw |
| 55 | "Magn coil Y polarity" |  | 333 | 1 | raw |
| 56 | "Magn coil Z polarity" |  | 334 | 1 | raw |
| 57 | "OBC boot slot" |  | 335 | 4 | raw |
| 58 | "Beacon mode" |  | 339 | 1 | raw |
| 59 | "reserve10" |  | 340 | 3 | raw |
| 60 | "Com system mode" |  | 343 | 4 | raw |
| 61 | "Ctr active OBC boot" |  | 347 | 16 | raw |
| 62 | "Satellite mode" |  | 363 | 8 | raw |
| 63 | "Err ctr CAN bus" |  | 371 | 8 | raw |
| 64 | "OBC select CAN bus" |  | 379 | 8 | raw |
| 65 | "PCU uptime" | "s" | 387 | 32 | raw |
| 66 | "Ctr PCU boot" |  | 419 | 16 | raw |
| 67 | "Solar array X-" | "mA" | 435 | 12 | raw × 0.152587891 |
| 68 | "Charger #1 input" | "mA" | 447 | 12 | raw × 0.30517578125 |
| 69 | "PCU ext. ADC #0" | "°C" | 459 | 12 | raw × 0.125 |
| 70 | "MFS #0" | "°C" | 471 | 12 | raw × 0.06103515625 - 50 |
| 71 | "Wheel speed X" | "rpm" | 483 | 16 | raw |
| 72 | "Wheel speed Y" | "rpm" | 499 | 16 | raw |
| 73 | "Wheel speed Z" | "rpm" | 515 | 16 | raw |
| 74 | "ACS quaternion X" |  | 531 | 16 | raw × 0.0001 |
| 75 | "ACS quaternion Y" |  | 547 | 16 | raw × 0.0001 |
| 76 | "ACS quaternion Z" |  | 563 | 16 | raw × 0.0001 |
| 77 | "ACS quaternion SC" |  | 579 | 16 | raw × 0.0001 |
| 78 | "Sun vector X" |  | 595 | 16 | raw × 0.0001 |
| 79 | "Sun vector Y" |  | 611 | 16 | raw × 0.0001 |
| 80 | "Sun vector Z" |  | 627 | 16 | raw × 0.0001 |
| 81 | "MFS #0: Vector X" | "nT" | 643 | 16 | raw × 10 |
| 82 | "MFS #0: Vector Y" | "nT" | 659 | 16 | raw × 10 |
| 83 | "MFS #0: Vector Z" | "nT" | 675 | 16 | raw × 10 |
| 84 | "Desired quatern X" |  | 691 | 16 | raw × 0.0001 |
| 85 | "Desired quatern Y" |  | 707 | 16 | raw × 0.0001 |
| 86 | "Desired quatern Z" |  | 723 | 16 | raw × 0.0001 |
| 87 | "ACS mode" |  | 739 | 4 | raw |
| 88 | "G/S contact flag" |  | 743 | 1 | raw |
| 89 | "Shadow flag" |  | 744 | 1 | raw |
| 90 | "ACS Error Code" |  | 745 | 8 | raw |
| 91 | "Gyro #1 rate X cal" | "deg/s" | 753 | 16 | raw × 0.001 |
| 92 | "Gyro #1 rate Y cal" | "deg/s" | 769 | 16 | raw × 0.001 |
| 93 | "Gyro #1 rate Z Cal" | "deg/s" | 785 | 16 | raw × 0.001 |
| 94 | "OBC ext. ADC #0" | "°C" | 801 | 12 | raw × 0.125 |
| 95 | "Solar array X+" | "mA" | 813 | 12 | raw × 0.152587891 |
| 96 | "Solar array Y+" | "mA" | 825 | 12 | raw × 0.152587891 |
| 97 | "Solar array Z+" | "mA" | 837 | 12 | raw × 0.152587891 |
| 98 | "Solar array Y-" | "mA" | 849 | 12 | raw × 0.152587891 |
| 99 | "Solar array Z-" | "mA" | 861 | 12 | raw × 0.152587891 |
| 100 | "X Position ECI" | "km" | 873 | 16 | raw |
| 101 | "Y Position ECI" | "km" | 889 | 16 | raw |
| 102 | "Z Position ECI" | "km" | 905 | 16 | raw |
| 103 | "X Position EF" | "km" | 921 | 16 | raw |
| 104 | "Y Position EF" | "km" | 937 | 16 | raw |
| 105 | "Z Position EF" | "km" | 953 | 16 | raw |
| 106 | "ACS curr mode" |  | 969 | 4 | raw |
| 107 | "Chip erase" |  | 973 | 1 | raw |
| 108 | "Free pages" |  | 974 | 15 | raw |
| 109 | "Desired quatern SC" |  | 989 | 16 | raw × 0.0001 |
)";

// One parsed sheet row. Scale 1 and offset 0 are the defaults, so a plain "raw" cell, which sets
// neither, means the value is the raw number itself.
struct SheetRow {
  int index;
  std::string caption, unit;
  int first_bit, bits;
  double scale = 1, offset = 0;
};

// Strips spaces only, at both ends. An empty or all-space cell, such as a missing unit, has no
// non-space character and gives "" through the npos check.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Drops the first and last characters when the text begins with a quote, so "V" becomes V, while
// an empty unit cell passes through as "".
std::string Unquote(const std::string& s) {
  return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s;
}

std::vector<SheetRow> ParseSheet() {
  std::vector<SheetRow> rows;
  std::istringstream in(kSheet);
  std::string line;
  // The raw string opens with a newline, so its first line is empty and skipped.
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells;
    // Every row starts with '|', which substr(1) drops; the row's closing '|' ends the sixth cell
    // and leaves nothing after it, so each row yields exactly six cells.
    std::istringstream cs(line.substr(1));
    std::string cell;
    while (std::getline(cs, cell, '|')) cells.push_back(Trim(cell));
    SheetRow r;
    // cells.at throws std::out_of_range on a short row, which fails the test instead of reading
    // past the vector.
    r.index = std::stoi(cells.at(0));
    r.caption = Unquote(cells.at(1));
    r.unit = Unquote(cells.at(2));
    r.first_bit = std::stoi(cells.at(3));
    r.bits = std::stoi(cells.at(4));
    // "raw", "raw × s", "raw × s - o" or "raw × s + o"; strtod reads the
    // constants exactly as written.
    std::istringstream value(cells.at(5));
    std::string word, times, sign, number;
    // The words split at whitespace, so the UTF-8 "×" is one token: "raw × 0.0548780487 +
    // 1.573172" gives word "raw", times "×", number 0.0548780487 and sign "+", while a bare "raw"
    // leaves the other three empty.
    value >> word >> times >> number >> sign;
    if (!number.empty()) r.scale = std::strtod(number.c_str(), nullptr);
    std::string offset;
    value >> offset;
    // The offset follows the sign: "- 50" on channel 33 gives -50 and "+ 1.573172" on channel 49
    // gives 1.573172; with no sign, the default 0 stays.
    if (!sign.empty()) r.offset = (sign == "-" ? -1 : 1) * std::strtod(offset.c_str(), nullptr);
    rows.push_back(r);
  }
  return rows;
}

TEST(kChannelTable, MatchesTheCalibrationSheetRowByRow) {
  const std::vector<SheetRow> sheet = ParseSheet();
  ASSERT_EQ(sheet.size(), static_cast<std::size_t>(kChannelCount));
  for (ChannelIndex k : AllChannels()) {
    // Row k is compared with kChannelTable[k], and the index cell catches a skipped or swapped
    // row. Scale and offset use exact equality, relying on strtod and the compiler reading the
    // same decimal text to the same double.
    const SheetRow& want = sheet[k];
    const ChannelInfo& got = kChannelTable[k];
    SCOPED_TRACE("channel " + std::to_string(k));
    EXPECT_EQ(want.index, k);
    EXPECT_EQ(got.caption, want.caption);
    EXPECT_EQ(got.unit, want.unit);
    EXPECT_EQ(got.first_bit, want.first_bit);
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.scale, want.scale);  // exact: 0.152587891 is not 0.152587890625
    EXPECT_EQ(got.offset, want.offset);
  }
}

// The names code uses for the channels, as channel_list.inc spells them.
constexpr auto kChannelNames = std::to_array<std::string_view>({
#define QUORVEL_CHANNEL(name, caption, unit, first_bit, bits, scale, offset, form) #name,
#include "decode/channel_list.inc"
});

// What a channel's name must read: "k", the caption's words ("+" as "Plus", a
// trailing "-" as "Minus") and, for the units whose captions repeat, the
// quantity. Case is free.
std::string ExpectedName(const ChannelInfo& c) {
  // Example: caption "Solar array X-" with unit "mA" keeps its letters as "solararrayx", turns the
  // final '-' into "minus" and adds "current", giving ksolararrayxminuscurrent, which matches
  // ch::kSolarArrayXMinusCurrent once lowered.
  std::string name = "k";
  for (std::size_t i = 0; i < c.caption.size(); ++i) {
    const char ch = c.caption[i];
    // Spaces, '#', '.', ':', '/' and any '-' inside the caption add nothing, so "Err time-tagged
    // TC" yields kerrtimetaggedtc.
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (ch == '+') {
      name += "plus";
    } else if (ch == '-' && i + 1 == c.caption.size()) {
      // Only a '-' in the last position counts, so "X-" names the minus side while a hyphen inside
      // a caption is dropped.
      name += "minus";
    }
  }
  // Only V, °C and mA add a quantity word; channels with other units, or with none, are named from
  // the caption alone.
  if (c.unit == "V") name += "voltage";
  if (c.unit ==
      "\xC2\xB0"
      "C")
    name += "temperature";
  if (c.unit == "mA") name += "current";
  return name;
}

// A name on the wrong row would have the code read or write another channel
// than it says, without any other test noticing.
TEST(kChannelTable, EveryChannelIsNamedForItsCaptionAndQuantity) {
  for (ChannelIndex k : AllChannels()) {
    // kChannelNames holds the first argument of each QUORVEL_CHANNEL entry as text, in the order
    // of channel_list.inc, so entry k is the name written on row k.
    std::string name(kChannelNames[k]);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, ExpectedName(kChannelTable[k])) << "channel " << k << " is " << kChannelNames[k];
  }
}

TEST(kChannelTable, ConstantsAreTheIssuedOnesNotTheirRoundNeighbours) {
  // The issued 0.152587891 and 0.152587890625 are distinct doubles, so == tells them apart, and
  // the second check proves it.
  EXPECT_EQ(kChannelTable[ch::kSolarArrayXMinusCurrent].scale, 0.152587891);
  EXPECT_NE(kChannelTable[ch::kSolarArrayXMinusCurrent].scale, 0.152587890625);
  EXPECT_EQ(kChannelTable[ch::kRxTncQualityByte].offset, 1.573172);
  EXPECT_EQ(kChannelTable[ch::kBattery0Temperature].unit,
            "\xC2\xB0"
            "C");  // UTF-8 degree sign
}

TEST(kChannelTable, FieldsFollowEachOtherWithoutGapsUpToBit1004) {
  // Each field must start right after the one before: channel 0 covers bits 1 to 12 and moves next
  // to 13. The last, channel 109 at bit 989 with 16 bits, leaves next at 1005, so the fields cover
  // bits 1 to 1004 with no gap or overlap.
  int next = 1;
  for (ChannelIndex k : AllChannels()) {
    EXPECT_EQ(kChannelTable[k].first_bit, next) << "channel " << k;
    next = kChannelTable[k].first_bit + kChannelTable[k].bits;
  }
  EXPECT_EQ(next, 1005);
}

// The display forms as the panel's list gives them.
std::set<int> Channels(const std::string& list) {
  // Expands an item such as "67-70" into 67, 68, 69 and 70: the dash splits the bounds. Without a
  // dash, substr(0, npos) takes the whole item and both bounds are the same number.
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

TEST(kChannelTable, DisplayFormsOfEveryChannel) {
  // The three lists follow the panel's list. Channels 40, 52, 60 and 62 are in none of them and
  // get forms of their own in the branches below.
  const std::set<int> two = Channels("0,4,9,14,19,24,29,33,34,37,41,49,67-70,74-77,84-86,91-99,109");
  const std::set<int> sw = Channels("1-3,5-7,10-13,15-18,20-23,25-28,30,31,38,39,58,88,89");
  const std::set<int> whole = Channels("8,32,35,36,42-48,50,51,53-57,59,61,63-66,71-73,78-83,87,90,100-108");
  // counted rises once per channel. At the end, the three list sizes plus the four single-channel
  // forms must equal it, which fails if a channel appears in two lists or a list names a number
  // outside 0..109.
  int counted = 0;
  for (ChannelIndex k : AllChannels()) {
    DisplayForm want;
    if (two.count(k)) {
      want = DisplayForm::kTwoDecimals;
    } else if (sw.count(k)) {
      want = DisplayForm::kSwitch;
    } else if (whole.count(k)) {
      want = DisplayForm::kWholeNumber;
    } else if (k == ch::kTxBaudrate) {
      want = DisplayForm::kTransmitRate;
    } else if (k == ch::kOnboardTimeUtc) {
      want = DisplayForm::kOnboardDate;
    } else if (k == ch::kComSystemMode) {
      want = DisplayForm::kCommunicationMode;
    } else {
      // ASSERT ends the test at the first channel that is in no list and is not kSatelliteMode,
      // since want would have no form to compare.
      ASSERT_EQ(k, ch::kSatelliteMode) << "channel " << k << " is in no list";
      want = DisplayForm::kSatelliteMode;
    }
    ++counted;
    EXPECT_EQ(kChannelTable[k].form, want) << "channel " << k;
  }
  EXPECT_EQ(two.size() + sw.size() + whole.size() + 4, static_cast<std::size_t>(counted));
}

// A number from outside becomes a channel only inside 0..109, whatever its
// integer type: a wide or unsigned number must not wrap into range on the way.
TEST(ChannelIndex, FromNumberTakesExactlyTheChannelNumbers) {
  struct Case {
    std::optional<int> got;
    std::optional<int> want;
  };
  // The lambda takes n by auto, so each case below calls FromNumber with the integer type written
  // there. It turns the result into an optional int, so refusals and numbers compare in one table.
  const auto number = [](auto n) -> std::optional<int> {
    const std::optional<ChannelIndex> k = ChannelIndex::FromNumber(n);
    if (!k) return std::nullopt;
    return k->number();
  };
  // (1 << 32) + 5 would read as 5 if cut to 32 bits, and 0xFFFFFFFF would read as -1 as an int;
  // each must still be refused, as must -110 in 16 bits, while 109 in 8 bits is accepted.
  const Case cases[] = {
      {number(0), 0},
      {number(52), 52},
      {number(109), 109},
      {number(110), std::nullopt},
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
}

TEST(ChannelIndex, NamedChannelsAndTheWalkCoverTheTableInOrder) {
  // static_assert checks at compile time that number() works in constant expressions and that the
  // first, onboard-time and last named channels sit at 0, 52 and kChannelCount - 1.
  static_assert(ch::kSolarArrayBusVoltage.number() == 0);
  static_assert(kOnboardTimeChannel.number() == 52);
  static_assert(ch::kDesiredQuaternSc.number() == kChannelCount - 1);
  int expected = 0;
  // The walk must yield 0, 1, 2 and so on, with the size_t conversion equal to number(), and stop
  // after exactly kChannelCount steps.
  for (ChannelIndex k : AllChannels()) {
    ASSERT_EQ(k.number(), expected);
    ASSERT_EQ(static_cast<std::size_t>(k), static_cast<std::size_t>(expected));
    ++expected;
  }
  EXPECT_EQ(expected, kChannelCount);
}

}  // namespace
}  // namespace quorvel
