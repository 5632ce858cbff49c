// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/special_files.h"
#include "tests/temp_files.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Sides given as "-" come back as infinities, minus on the low sides and plus on the high ones, as
// the good lines below expect.
constexpr double kInf = std::numeric_limits<double>::infinity();
using S = LimitState;

// --- Parsing -----------------------------------------------------------------

struct GoodLine {
  const char* what;
  const char* text;
  ChannelIndex channel;
  ChannelLimits limits;
  const char* remark;
};

class ParseGoodLine : public testing::TestWithParam<GoodLine> {};

// A single good line must give a table holding just that channel, with its four limits and its
// remark; success also means an empty error text.
TEST_P(ParseGoodLine, GivesThatChannelOnly) {
  const GoodLine& c = GetParam();
  const LimitsParseResult r = ParseLimits(c.text, "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.error, "");
  const LimitsTable& t = *r.table;
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.entries()[0].channel, c.channel);
  // limits() returns a pointer that is null for a channel without a line, so it is checked before
  // it is dereferenced.
  ASSERT_NE(t.limits(c.channel), nullptr);
  EXPECT_EQ(*t.limits(c.channel), c.limits);
  EXPECT_EQ(t.remark(c.channel), c.remark);
}

// The cases fix the format. A remark is the text after the fifth field, trimmed of outer blanks
// and the line end, but keeping inner blanks and #. "-" means no limit, and channels may carry
// leading zeros. Numbers take a sign, a bare fraction or an exponent, and tabs separate fields
// like blanks. A leading UTF-8 byte order mark and blank or #-led lines are skipped. "5 - - - -"
// equals a default ChannelLimits, so that default is the set with no limits.
INSTANTIATE_TEST_SUITE_P(
    Limits, ParseGoodLine,
    testing::Values(
        GoodLine{"all four", "4 3.30 3.50 4.15 4.25", 4, {3.30, 3.50, 4.15, 4.25}, ""},
        GoodLine{"remark", "33 -10 0 40 50 Battery #0 (°C)", 33, {-10, 0, 40, 50}, "Battery #0 (°C)"},
        GoodLine{"remark keeps its inner blanks and a hash",
                 "33 -10 0 40 50   heater  # 2  \t",
                 33,
                 {-10, 0, 40, 50},
                 "heater  # 2"},
        GoodLine{"no low side", "81 - - 600 800", 81, {-kInf, -kInf, 600, 800}, ""},
        GoodLine{"no high side", "0 4.5 4.9 - -", 0, {4.5, 4.9, kInf, kInf}, ""},
        GoodLine{"only yellow", "37 - 20 170 -", 37, {-kInf, 20, 170, kInf}, ""},
        GoodLine{"only red", "37 10 - - 200", 37, {10, -kInf, kInf, 200}, ""},
        GoodLine{"no limit at all", "5 - - - -", 5, {}, ""},
        GoodLine{"equal limits, no yellow band", "14 4.8 4.8 5.2 5.2", 14, {4.8, 4.8, 5.2, 5.2}, ""},
        GoodLine{"first and last channel", "109 -1 -0.5 0.5 1", 109, {-1, -0.5, 0.5, 1}, ""},
        GoodLine{"channel 0 written with leading zeros", "000 1 2 3 4", 0, {1, 2, 3, 4}, ""},
        GoodLine{"sign, bare fraction, exponent", "50 -1e3 +.5 5. 2E3", 50, {-1000, 0.5, 5, 2000}, ""},
        GoodLine{"tabs and leading blanks", "\t 24\t-\t-\t500\t600\tmA", 24, {-kInf, -kInf, 500, 600}, "mA"},
        GoodLine{"CR LF line end", "19 3.135 3.2 3.4 3.465\r\n", 19, {3.135, 3.2, 3.4, 3.465}, ""},
        GoodLine{"CR LF after a remark",
                 "19 3.135 3.2 3.4 3.465 3V3 bus\r\n",
                 19,
                 {3.135, 3.2, 3.4, 3.465},
                 "3V3 bus"},
        GoodLine{"comments and blank lines around it",
                 "# channel red_low yellow_low yellow_high red_high\n\n   \n  # 4 1 2 3 4\r\n"
                 "9 3.3 3.5 4.15 4.25\n\t\n# end",
                 9,
                 {3.3, 3.5, 4.15, 4.25},
                 ""},
        GoodLine{"UTF-8 byte order mark",
                 "\xEF\xBB\xBF"
                 "4 3.30 3.50 4.15 4.25",
                 4,
                 {3.30, 3.50, 4.15, 4.25},
                 ""}),
    [](const testing::TestParamInfo<GoodLine>& info) { return "case" + std::to_string(info.index); });

// The table is kept sorted by channel whatever order the lines came in, and each channel keeps its
// own limits and remark.
TEST(ParseLimits, TableIsInChannelOrderWhateverTheFileOrder) {
  const LimitsParseResult r = ParseLimits("81 - - 600 800 field\n"
      "4 3.30 3.50 4.15 4.25 volts\n"
      "33 -10 0 40 50\n", "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(r.ok()) << r.error;
  const LimitsTable& t = *r.table;
  std::vector<ChannelIndex> order;
  for (const LimitsTable::Entry& e : t.entries()) order.push_back(e.channel);
  EXPECT_EQ(order, (std::vector<ChannelIndex>{4, 33, 81}));
  // Each channel still finds its own limits and remark after the reordering.
  EXPECT_EQ(*t.limits(81), (ChannelLimits{-kInf, -kInf, 600, 800}));
  EXPECT_EQ(*t.limits(4), (ChannelLimits{3.30, 3.50, 4.15, 4.25}));
  EXPECT_EQ(t.remark(81), "field");
  EXPECT_EQ(t.remark(4), "volts");
  EXPECT_EQ(t.remark(33), "");
  // Channels without a line have no limits.
  EXPECT_EQ(t.limits(0), nullptr);
  EXPECT_EQ(t.remark(0), "");
}

// Text with no data line is a success with an empty table, not an error; a bare byte order mark
// counts as such text.
TEST(ParseLimits, FileOfCommentsAndBlankLinesOnlyGivesAnEmptyTable) {
  for (const char* text : {"", "\n\n", "# nothing yet\r\n\r\n", "\xEF\xBB\xBF"}) {
    const LimitsParseResult r = ParseLimits(text, "limits.ini", BuiltInDefinition().channelCount());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.table->empty());
  }
}

struct BadFile {
  const char* text;
  const char* error;
};

class ParseBadFile : public testing::TestWithParam<BadFile> {};

// Whatever else the file holds, an error anywhere means no table at all.
TEST_P(ParseBadFile, IsRefusedWholeWithFileAndLine) {
  // On an error the table holds no value. The message is the file name, "line N" and the reason,
  // with N counted from 1 over every line, blank and comment lines included.
  const BadFile& c = GetParam();
  const LimitsParseResult r = ParseLimits(c.text, "limits.ini", BuiltInDefinition().channelCount());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.table.has_value());
  EXPECT_EQ(r.error, c.error);
}

// The cases show the following rules. A count of one is worded "field". The channel must be a
// plain integer, and an out-of-range one is quoted as written, however long. 004 repeats 4.
// Numbers refuse comma decimals, inf, nan, hex, doubled signs and unit suffixes, and 1e999 is out
// of range. Order is checked across the given limits, skipping "-", so "4 5 - - 4.25" compares
// red_low with red_high. Limits are quoted as written (3.50), and one bad line discards the good
// lines around it.
INSTANTIATE_TEST_SUITE_P(
    Limits, ParseBadFile,
    testing::Values(
        // Missing fields.
        BadFile{"4 3.30 3.50 4.15",
                "limits.ini line 1: expected a channel and four limits (red_low yellow_low yellow_high "
                "red_high), found 4 fields"},
        BadFile{"# header\n\n  4\r\n",
                "limits.ini line 3: expected a channel and four limits (red_low yellow_low yellow_high "
                "red_high), found 1 field"},
        // The channel.
        BadFile{"Battery 3.30 3.50 4.15 4.25",
                "limits.ini line 1: channel \"Battery\" is not a channel number 0..109"},
        BadFile{"4.0 3.30 3.50 4.15 4.25",
                "limits.ini line 1: channel \"4.0\" is not a channel number 0..109"},
        BadFile{"- 3.30 3.50 4.15 4.25", "limits.ini line 1: channel \"-\" is not a channel number 0..109"},
        BadFile{"110 1 2 3 4", "limits.ini line 1: channel 110 is outside 0..109"},
        BadFile{"-1 1 2 3 4", "limits.ini line 1: channel -1 is outside 0..109"},
        BadFile{"99999999999999999999 1 2 3 4",
                "limits.ini line 1: channel 99999999999999999999 is outside 0..109"},
        BadFile{"4 1 2 3 4\n# again:\r\n\r\n004 1 2 3 4\n",
                "limits.ini line 4: channel 4 is given twice (first on line 1)"},
        // The numbers.
        BadFile{
            "4 3,30 3.50 4.15 4.25",
            "limits.ini line 1: red_low \"3,30\" is not a number (\".\" is the decimal point, \"-\" stands "
            "for no limit)"},
        BadFile{"4 - - inf -",
                "limits.ini line 1: yellow_high \"inf\" is not a number (\".\" is the decimal point, \"-\" "
                "stands for no limit)"},
        BadFile{
            "4 - nan - -",
            "limits.ini line 1: yellow_low \"nan\" is not a number (\".\" is the decimal point, \"-\" stands "
            "for no limit)"},
        BadFile{
            "4 - - - 0x10",
            "limits.ini line 1: red_high \"0x10\" is not a number (\".\" is the decimal point, \"-\" stands "
            "for no limit)"},
        BadFile{
            "4 --5 - - -",
            "limits.ini line 1: red_low \"--5\" is not a number (\".\" is the decimal point, \"-\" stands "
            "for no limit)"},
        BadFile{"4 - - - 4.25V",
                "limits.ini line 1: red_high \"4.25V\" is not a number (\".\" is the decimal point, \"-\" "
                "stands for no limit)"},
        BadFile{"4 - - - 1e999", "limits.ini line 1: red_high \"1e999\" is out of range"},
        // The order, with "-" skipped over.
        BadFile{"4 3.50 3.30 4.15 4.25",
                "limits.ini line 1: limits out of order: red_low 3.50 is above yellow_low 3.30 (red_low <= "
                "yellow_low <= yellow_high <= red_high)"},
        BadFile{
            "4 3.30 3.50 3.40 4.25",
            "limits.ini line 1: limits out of order: yellow_low 3.50 is above yellow_high 3.40 (red_low <= "
            "yellow_low <= yellow_high <= red_high)"},
        BadFile{"4 3.30 3.50 4.30 4.25",
                "limits.ini line 1: limits out of order: yellow_high 4.30 is above red_high 4.25 (red_low <= "
                "yellow_low <= yellow_high <= red_high)"},
        BadFile{"4 5 - - 4.25",
                "limits.ini line 1: limits out of order: red_low 5 is above red_high 4.25 (red_low <= "
                "yellow_low <= yellow_high <= red_high)"},
        BadFile{"4 - 3.5 - 3.4",
                "limits.ini line 1: limits out of order: yellow_low 3.5 is above red_high 3.4 (red_low <= "
                "yellow_low <= yellow_high <= red_high)"},
        // Good lines before and after the bad one do not make a partial table.
        BadFile{
            "0 4.5 4.9 - -\r\n4 3.30 3.50 4.15 4.25\r\n14 4.8 4.9 5.1 5.2 5V bus\r\n33 0 10 x 50\r\n"
            "34 0 10 40 50\r\n",
            "limits.ini line 4: yellow_high \"x\" is not a number (\".\" is the decimal point, \"-\" stands "
            "for no limit)"}),
    [](const testing::TestParamInfo<BadFile>& info) { return "case" + std::to_string(info.index); });

// The name passed in is copied into the message unchanged, path and all.
TEST(ParseLimits, ErrorNamesTheFileAsGiven) {
  const LimitsParseResult r = ParseLimits("\n\n200 1 2 3 4\n", "/opt/station/site-limits.ini", BuiltInDefinition().channelCount());
  EXPECT_EQ(r.error, "/opt/station/site-limits.ini line 3: channel 200 is outside 0..109");
}

// --- Reading the file ----------------------------------------------------------

TEST(ParseLimitsFile, ReadsTheFileAndNamesItInErrors) {
  test::TempDir dir;
  const auto good = dir / "limits.ini";
  // The file uses CR LF line ends and has a leading comment line, and is read as ParseLimits reads
  // text.
  ASSERT_TRUE(test::WriteFile(good, "# site limits\r\n4 3.30 3.50 4.15 4.25 Battery #0 (V)\r\n"));
  const LimitsParseResult r = ParseLimitsFile(good, BuiltInDefinition().channelCount());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.table->limits(4), (ChannelLimits{3.30, 3.50, 4.15, 4.25}));
  EXPECT_EQ(r.table->remark(4), "Battery #0 (V)");

  const auto bad = dir / "bad.ini";
  ASSERT_TRUE(test::WriteFile(bad, "4 3.30 3.50 4.15 4.25\n4 3.30 3.50 4.15 4.25\n"));
  // Errors from a file use the path as given in place of a bare name.
  EXPECT_EQ(ParseLimitsFile(bad, BuiltInDefinition().channelCount()).error, bad.string() + " line 2: channel 4 is given twice (first on line 1)");
}

// A missing file reports the system text for ENOENT, and a folder gets its own message instead of
// being parsed.
TEST(ParseLimitsFile, UnreadableFileGivesTheReason) {
  test::TempDir dir;
  const auto missing = dir / "missing.ini";
  const LimitsParseResult r = ParseLimitsFile(missing, BuiltInDefinition().channelCount());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, missing.string() + ": cannot be read (" + std::strerror(ENOENT) + ")");

  EXPECT_EQ(ParseLimitsFile(dir.path(), BuiltInDefinition().channelCount()).error, dir.path().string() + ": is a folder, not a limits file");
}

// The text grows in whole comment lines until it passes 2^20 bytes, so the file is just over 1 MiB
// and only its size can be refused.
TEST(ParseLimitsFile, RefusesAFileFarTooLargeForLimits) {
  test::TempDir dir;
  const auto big = dir / "capture.kss";
  // Valid comment lines, so only the size can be the reason.
  std::string text;
  while (text.size() <= (1u << 20)) text += "# a comment line that goes on and on and on\n";
  ASSERT_TRUE(test::WriteFile(big, text));
  EXPECT_EQ(ParseLimitsFile(big, BuiltInDefinition().channelCount()).error, big.string() + ": is larger than 1 MiB, too large for a limits file");
  // Just under the bound it is read.
  text.resize((1u << 20) - 1);
  // The cut line is closed with a newline, so the file ends on a whole line.
  text.back() = '\n';
  ASSERT_TRUE(test::WriteFile(big, text));
  EXPECT_TRUE(ParseLimitsFile(big, BuiltInDefinition().channelCount()).ok()) << ParseLimitsFile(big, BuiltInDefinition().channelCount()).error;
}

// A limits file that is no file is never opened: a FIFO nobody writes to
// would keep the program waiting for ever, a device may never end.
TEST(ParseLimitsFile, RefusesWhatIsNoFileWithoutOpeningIt) {
  // MakeSpecialFiles must give four special kinds. The symlink to /dev/zero adds a device reached
  // through a link, so the check must look at what the link points to.
  test::TempDir dir;
  std::vector<test::SpecialFile> special = test::MakeSpecialFiles(dir.path(), ".ini");
  ASSERT_EQ(special.size(), 4u);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  special.push_back({"zero.ini", "a device"});
  for (const test::SpecialFile& f : special) {
    const std::string path = (dir / f.name).string();
    // Within allows the call 10 seconds and gives nullopt if it has not returned; a reader that
    // opened a FIFO would block there.
    const std::optional<std::string> error =
        test::Within<std::string>(std::chrono::seconds(10), [path] { return ParseLimitsFile(path, BuiltInDefinition().channelCount()).error; });
    ASSERT_TRUE(error) << path << " kept the reader waiting";
    // Each kind is named in the message as "is <kind>, not a limits file".
    EXPECT_EQ(*error, path + ": is " + f.kind + ", not a limits file");
  }
}

// --- Classification ------------------------------------------------------------

struct ClassifyCase {
  double value;
  ChannelLimits limits;
  LimitState expected;
};

class ClassifyValue : public testing::TestWithParam<ClassifyCase> {};

// Classify takes one value and one limit set. On failure, the message prints the limits and the
// name of the state it got.
TEST_P(ClassifyValue, GivesTheState) {
  const ClassifyCase& c = GetParam();
  EXPECT_EQ(Classify(c.value, c.limits), c.expected)
      << "value " << c.value << " limits " << c.limits.red_low << " " << c.limits.yellow_low << " "
      << c.limits.yellow_high << " " << c.limits.red_high << ": got "
      << LimitStateName(Classify(c.value, c.limits));
}

// These are shared limit sets: kFull has all four limits, and the others leave sides out with
// kNoLow / kNoHigh or make red and yellow equal.
constexpr ChannelLimits kFull{1, 2, 8, 9};
constexpr ChannelLimits kHighOnly{ChannelLimits::kNoLow, ChannelLimits::kNoLow, 600, 800};
constexpr ChannelLimits kRedOnly{1, ChannelLimits::kNoLow, ChannelLimits::kNoHigh, 9};
constexpr ChannelLimits kYellowOnly{ChannelLimits::kNoLow, 2, 8, ChannelLimits::kNoHigh};
constexpr ChannelLimits kNoYellowBand{1, 1, 9, 9};
// nextafter gives the neighbouring double, so cases land one step to either side of a limit and
// test the edges exactly.
double Below(double x) { return std::nextafter(x, -kInf); }
double Above(double x) { return std::nextafter(x, kInf); }

// Traced with kFull (1, 2, 8, 9): 1 is YELLOW_LOW and Below(1) is RED_LOW; 8 is WITHIN and
// Above(8) is YELLOW_HIGH; 9 is YELLOW_HIGH and Above(9) is RED_HIGH.
INSTANTIATE_TEST_SUITE_P(
    Limits, ClassifyValue,
    testing::Values(
        // Every boundary of a full set: equal is within the band it bounds.
        ClassifyCase{-kInf, kFull, S::kRedLow}, ClassifyCase{0.5, kFull, S::kRedLow},
        ClassifyCase{Below(1), kFull, S::kRedLow}, ClassifyCase{1, kFull, S::kYellowLow},
        ClassifyCase{Above(1), kFull, S::kYellowLow}, ClassifyCase{Below(2), kFull, S::kYellowLow},
        ClassifyCase{2, kFull, S::kWithin}, ClassifyCase{5, kFull, S::kWithin},
        ClassifyCase{8, kFull, S::kWithin}, ClassifyCase{Above(8), kFull, S::kYellowHigh},
        ClassifyCase{9, kFull, S::kYellowHigh}, ClassifyCase{Above(9), kFull, S::kRedHigh},
        ClassifyCase{1e300, kFull, S::kRedHigh}, ClassifyCase{kInf, kFull, S::kRedHigh},
        // NaN compares with nothing: within.
        ClassifyCase{std::nan(""), kFull, S::kWithin},
        // A missing side never trips, however far the value goes.
        ClassifyCase{-kInf, kHighOnly, S::kWithin}, ClassifyCase{600, kHighOnly, S::kWithin},
        ClassifyCase{Above(600), kHighOnly, S::kYellowHigh}, ClassifyCase{800, kHighOnly, S::kYellowHigh},
        ClassifyCase{Above(800), kHighOnly, S::kRedHigh}, ClassifyCase{Below(1), kRedOnly, S::kRedLow},
        ClassifyCase{1, kRedOnly, S::kWithin}, ClassifyCase{9, kRedOnly, S::kWithin},
        ClassifyCase{Above(9), kRedOnly, S::kRedHigh}, ClassifyCase{-1e300, kYellowOnly, S::kYellowLow},
        ClassifyCase{2, kYellowOnly, S::kWithin}, ClassifyCase{1e300, kYellowOnly, S::kYellowHigh},
        // Red and yellow limits equal: straight from within to red.
        ClassifyCase{Below(1), kNoYellowBand, S::kRedLow}, ClassifyCase{1, kNoYellowBand, S::kWithin},
        ClassifyCase{9, kNoYellowBand, S::kWithin}, ClassifyCase{Above(9), kNoYellowBand, S::kRedHigh},
        // No limits at all.
        ClassifyCase{-kInf, ChannelLimits{}, S::kWithin}, ClassifyCase{kInf, ChannelLimits{}, S::kWithin}));

// A limit written in the file is the same double as the decimal a calibrated
// value is compared with: "4.25" in the file leaves 4.25 itself within.
TEST(Classify, ValueEqualToAWrittenLimitIsWithin) {
  // Parsing "4.25" must yield the same double as the literal 4.25, so the comparisons below are
  // exact.
  const LimitsParseResult r = ParseLimits("4 3.30 3.50 4.15 4.25\n", "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(r.ok()) << r.error;
  const ChannelLimits& volts = *r.table->limits(4);
  EXPECT_EQ(Classify(3.30, volts), S::kYellowLow);
  EXPECT_EQ(Classify(3.50, volts), S::kWithin);
  EXPECT_EQ(Classify(4.15, volts), S::kWithin);
  EXPECT_EQ(Classify(4.25, volts), S::kYellowHigh);
  EXPECT_EQ(Classify(Above(4.25), volts), S::kRedHigh);
}

// Each state has its upper-case name. IsRed and IsYellow split the out states into red and yellow
// and are false for WITHIN.
TEST(LimitStateName, NamesEveryState) {
  EXPECT_EQ(LimitStateName(S::kWithin), "WITHIN");
  EXPECT_EQ(LimitStateName(S::kRedLow), "RED_LOW");
  EXPECT_EQ(LimitStateName(S::kYellowLow), "YELLOW_LOW");
  EXPECT_EQ(LimitStateName(S::kYellowHigh), "YELLOW_HIGH");
  EXPECT_EQ(LimitStateName(S::kRedHigh), "RED_HIGH");
  EXPECT_TRUE(IsRed(S::kRedLow) && IsRed(S::kRedHigh) && !IsRed(S::kYellowLow) && !IsRed(S::kWithin));
  EXPECT_TRUE(IsYellow(S::kYellowLow) && IsYellow(S::kYellowHigh) && !IsYellow(S::kRedHigh) &&
              !IsYellow(S::kWithin));
}

// --- A whole record ----------------------------------------------------------

class RecordClassification : public testing::Test {
 protected:
  // The lines are not in channel order. Each limited channel gets a value in a chosen state: 5.2
  // is above channel 0's 4.9, which has no high side, and 5 is below channel 37's red_low of 10,
  // which has no yellow.
  void SetUp() override {
    const LimitsParseResult r = ParseLimits("81 - - 600 800\n"
        "4 3.30 3.50 4.15 4.25\n"
        "33 -10 0 40 50\n"
        "0 4.5 4.9 - -\n"
        "37 10 - - 200\n"
        "14 4.75 4.9 5.1 5.25\n", "limits.ini", BuiltInDefinition().channelCount());
    ASSERT_TRUE(r.ok()) << r.error;
    table_ = *r.table;
    std::fill(values_.begin(), values_.end(), -1e9);          // far below every lower limit, but only limited channels count
    values_[0] = 5.2;            // within
    values_[4] = 3.2;            // red low
    values_[33] = 45;            // yellow high
    values_[81] = 900;           // red high
    values_[37] = 5;             // red low, with no yellow limit on that side
    values_[14] = std::nan("");  // within: not known to be out
  }
  LimitsTable table_;
  std::vector<double> values_ = test::NoValues();
};

// ClassifyRecord overwrites every slot, unlimited channels included, so each stale RED_HIGH from
// another record must be replaced.
TEST_F(RecordClassification, StatesOfEveryChannel) {
  std::vector<LimitState> states = std::vector<LimitState>(test::ChannelSlots());
  std::fill(states.begin(), states.end(), S::kRedHigh);  // left over from another record
  ClassifyRecord(values_, table_, states);
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const LimitState expected = k == 4    ? S::kRedLow
                                : k == 33 ? S::kYellowHigh
                                : k == 37 ? S::kRedLow
                                : k == 81 ? S::kRedHigh
                                          : S::kWithin;
    EXPECT_EQ(states[k], expected) << "channel " << k;
  }
}

TEST_F(RecordClassification, OutOfLimitChannelsAreAppendedInChannelOrder) {
  // AppendOutOfLimits appends without clearing, so the earlier entry stays first. It returns how
  // many it added, 4, not the new size, 5.
  std::vector<LimitViolation> out{{7, S::kYellowLow, 0}};  // from an earlier record, kept
  EXPECT_EQ(AppendOutOfLimits(values_, table_, out), 4u);
  // Entries are appended in channel order 4, 33, 37, 81, though the file listed 81 first, each
  // with the value that tripped it.
  EXPECT_EQ(out, (std::vector<LimitViolation>{{7, S::kYellowLow, 0},
                                              {4, S::kRedLow, 3.2},
                                              {33, S::kYellowHigh, 45},
                                              {37, S::kRedLow, 5},
                                              {81, S::kRedHigh, 900}}));

  // All four move back within: 3.9 lies between 3.50 and 4.15, and 20 between 0 and 40. 0 is fine
  // because channel 81 has no low limit, and 200 equals channel 37's red_high, which counts as
  // within.
  values_[4] = 3.9;
  values_[33] = 20;
  values_[81] = 0;
  values_[37] = 200;
  out.clear();
  EXPECT_EQ(AppendOutOfLimits(values_, table_, out), 0u);
  EXPECT_TRUE(out.empty());
}

// With an empty table no channel can be out: every state becomes WITHIN, even at -1e300, and
// nothing is appended.
TEST(RecordClassificationWithoutLimits, EveryChannelIsWithin) {
  const LimitsTable empty;
  std::vector<double> values = test::NoValues();
  std::fill(values.begin(), values.end(), -1e300);
  std::vector<LimitState> states = std::vector<LimitState>(test::ChannelSlots());
  std::fill(states.begin(), states.end(), S::kRedLow);
  ClassifyRecord(values, empty, states);
  for (LimitState s : states) EXPECT_EQ(s, S::kWithin);
  std::vector<LimitViolation> out;
  EXPECT_EQ(AppendOutOfLimits(values, empty, out), 0u);
}

// A record is checked many channels at a time, in groups of 64: tables of odd
// sizes and of more than 64 channels must give, channel by channel, what
// Classify gives, for values on, inside and beyond every limit.
TEST(RecordClassificationOfLargeTables, AgreesWithClassifyOnEveryChannel) {
  // Fixed seed, so a failing round repeats from run to run.
  std::mt19937_64 rng(11);
  for (int size : {1, 3, 63, 64, 65, 110}) {
    std::string text;
    std::vector<ChannelIndex> channels;
    // Channels are taken from the highest number down until the text has size lines, so 110 covers
    // channels 109 to 0. n = 105, a multiple of 5 and of 7, gives "105 - -1 1 -", while n = 104
    // gives "104 -2 -1 1 2".
    for (int n = BuiltInDefinition().channelCount() - 1; static_cast<int>(channels.size()) < size; n -= 1) {
      const ChannelIndex k = *BuiltInDefinition().FromNumber(n);
      channels.push_back(k);
      // Some sides without limits, so bands reach an infinity.
      text += std::to_string(n) + (n % 5 == 0 ? " -" : " -2") + " -1 1" + (n % 7 == 0 ? " -\n" : " 2\n");
    }
    const LimitsParseResult r = ParseLimits(text, "limits.ini", BuiltInDefinition().channelCount());
    ASSERT_TRUE(r.ok()) << r.error;
    // The candidates hit each limit (-2, -1, 1, 2), fall between and beyond them, and include both
    // infinities and NaN.
    const double candidates[] = {-3, -2, -1.5, -1, 0, 1, 1.5, 2, 3, -kInf, kInf, std::nan("")};
    for (int round = 0; round < 50; ++round) {
      std::vector<double> values = test::NoValues();
      // Every slot is drawn, so channels outside the table get values too and must stay WITHIN.
      for (double& v : values) v = candidates[rng() % std::size(candidates)];
      std::vector<LimitState> states = std::vector<LimitState>(test::ChannelSlots());
      ClassifyRecord(values, *r.table, states);
      std::vector<LimitViolation> out;
      const std::size_t appended = AppendOutOfLimits(values, *r.table, out);
      std::vector<LimitViolation> expected;
      for (ChannelIndex k : BuiltInDefinition().Channels()) {
        const ChannelLimits* limits = r.table->limits(k);
        // The reference is Classify run per channel, with unlimited channels WITHIN; expected
        // collects the out ones in channel order with their values.
        const LimitState want = limits != nullptr ? Classify(values[k], *limits) : S::kWithin;
        ASSERT_EQ(states[k], want) << size << " channels, channel " << k << ", value " << values[k];
        if (want != S::kWithin) expected.push_back({k, want, values[k]});
      }
      EXPECT_EQ(appended, expected.size());
      EXPECT_EQ(out, expected) << size << " channels";
    }
  }
}

}  // namespace
}  // namespace quorvel
