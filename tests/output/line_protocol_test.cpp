// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/line_protocol.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Reads the whole test-data file in binary mode, so line endings reach the comparison byte for
// byte. A name that cannot be opened yields an empty string, and the comparison with it then
// fails.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(QUORVEL_OUTPUT_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A record whose values show every form a number takes: a fraction that binary
// cannot hold exactly, a whole number, a negative, a tiny and a huge value,
// and the shortest text for a third.
TelemetryRecord FixtureRecord(double onboard_seconds) {
  TelemetryRecord r;
  // Sizes the values to the built-in definition's channel count and zeroes every channel first, so
  // channels the fixture does not set (index 4 among them) are written as 0 and the expected file
  // stays fixed.
  r.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  for (ChannelIndex k : BuiltInDefinition().Channels()) r.values[static_cast<std::size_t>(k)] = 0;
  r.values[test::Channel("Battery #0 (V)")] = 7.42;
  r.values[test::Channel("Battery #0 (°C)")] = -12.25;
  r.values[0] = 0.1;
  r.values[1] = 5;
  r.values[2] = 1.0 / 3.0;
  r.values[3] = 1e-7;
  r.values[5] = 1e21;
  // The onboard-time channel and obc_time get the same seconds, so the point's field for that
  // channel and its timestamp describe one instant.
  r.values[test::OnboardTimeChannel()] = onboard_seconds;
  r.obc_time = ObcSecondsToInstant(onboard_seconds);
  return r;
}

TEST(LineProtocol, WritesTheHandCheckedPoint) {
  // 2018-02-15 08:53:20 onboard, a station name with a blank, a comma and `=`.
  const LineProtocolWriter writer("Delft roof,2=a");
  std::string out;
  // 572000000.75 onboard seconds plus the 946684800 of the onboard epoch gives 1518684800.75; the
  // fraction is dropped, and the point carries 1518684800, the instant named above.
  ASSERT_TRUE(writer.Append(FixtureRecord(572'000'000.75), out));
  EXPECT_EQ(out, ReadFixture("point.lp"));
}

TEST(LineProtocol, EscapesBlanksCommasAndEqualsOnly) {
  // Only blank, comma and '=' gain a backslash; '#', parentheses and UTF-8 bytes pass through
  // unchanged.
  EXPECT_EQ(EscapeLineProtocolKey("Battery #0 (°C)"), "Battery\\ #0\\ (°C)");
  EXPECT_EQ(EscapeLineProtocolKey("a,b=c d"), "a\\,b\\=c\\ d");
  // A newline does not become an escaped newline: it turns into an escaped blank, so a key can
  // never break the point across lines.
  EXPECT_EQ(EscapeLineProtocolKey("two\nlines"), "two\\ lines");
  EXPECT_EQ(EscapeLineProtocolKey("plain"), "plain");
}

TEST(LineProtocol, TimestampIsTheOnboardSecondSince1970) {
  // Onboard seconds count from 946684800, which is 2000-01-01 in Unix seconds; the result is the
  // floor of the sum, so 1.999 gives 946684801 and -0.5 gives 946684799.
  EXPECT_EQ(LineProtocolTimestamp(0), 946684800);
  EXPECT_EQ(LineProtocolTimestamp(1.999), 946684801);
  EXPECT_EQ(LineProtocolTimestamp(-0.5), 946684799) << "a fraction falls in the second it began";
  EXPECT_EQ(LineProtocolTimestamp(-946684800), 0);
  EXPECT_EQ(LineProtocolTimestamp(-946684801), -1) << "onboard times before 1970 give negative timestamps";
  // The most negative 32-bit onboard value, -2147483648, still converts: 946684800 - 2147483648 =
  // -1200798848.
  EXPECT_EQ(LineProtocolTimestamp(-2147483648.0), -1200798848);
  EXPECT_EQ(LineProtocolTimestamp(std::nan("")), std::nullopt);
  EXPECT_EQ(LineProtocolTimestamp(std::numeric_limits<double>::infinity()), std::nullopt);

  const LineProtocolWriter writer("s");
  std::string out;
  // -946684801 onboard is one second before 1970, so the point ends in " -1\n".
  ASSERT_TRUE(writer.Append(FixtureRecord(-946684801), out));
  EXPECT_EQ(out.substr(out.size() - 4), " -1\n");
  // A failed Append must leave `out` as it was. The single newline and the last character still
  // being '\n' show that no partial point was added.
  EXPECT_FALSE(writer.Append(FixtureRecord(std::nan("")), out)) << "no timestamp, no point";
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// precision=ms, us or ns in the URL: the same second, in that unit, so the
// server stores the onboard time and not a time in 1970.
TEST(LineProtocol, TimestampIsScaledToThePrecisionTheServerIsTold) {
  struct Case {
    TimestampPrecision precision;
    double onboard;
    std::optional<long long> stamp;
  };
  // Each case multiplies the floored Unix second by 1, 1000, 10^6 or 10^9. With nanoseconds, Unix
  // second 9223372035 gives 9223372035000000000, which fits in 64 bits, while 9223372037 does not
  // and yields nullopt. With 1e15 onboard the Unix second is 1000000946684800: times 10^6 it
  // overflows, times 1000 it fits.
  const std::vector<Case> cases = {
      {TimestampPrecision::kSeconds, 1.999, 946684801LL},
      {TimestampPrecision::kMilliseconds, 1.999, 946684801000LL},
      {TimestampPrecision::kMicroseconds, 1.999, 946684801000000LL},
      {TimestampPrecision::kNanoseconds, 1.999, 946684801000000000LL},
      {TimestampPrecision::kNanoseconds, -946684801, -1000000000LL},
      // 2262-04-11 is as far as nanoseconds reach in 64 bits.
      {TimestampPrecision::kNanoseconds, 9223372036.0 - 946684800 - 1, 9223372035000000000LL},
      {TimestampPrecision::kNanoseconds, 9223372037.0 - 946684800, std::nullopt},
      {TimestampPrecision::kMicroseconds, 1.0e15, std::nullopt},
      {TimestampPrecision::kMilliseconds, 1.0e15, 1000000946684800000LL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineProtocolTimestamp(c.onboard, c.precision), c.stamp) << c.onboard;
  }
  const LineProtocolWriter writer("s", nullptr, TimestampPrecision::kNanoseconds);
  std::string out;
  // 572000000.75 onboard becomes Unix second 1518684800, and times 10^9 that gives the stamp the
  // point must end in.
  ASSERT_TRUE(writer.Append(FixtureRecord(572'000'000.75), out));
  EXPECT_TRUE(out.ends_with(" 1518684800000000000\n")) << out.substr(out.size() - 30);
  // Both "us" and "u" map to microseconds and "n" to nanoseconds. Matching is case-sensitive, so
  // "US" is refused.
  EXPECT_EQ(ParseTimestampPrecision("us"), TimestampPrecision::kMicroseconds);
  EXPECT_EQ(ParseTimestampPrecision("u"), TimestampPrecision::kMicroseconds) << "InfluxDB 1.x's spelling";
  EXPECT_EQ(ParseTimestampPrecision("n"), TimestampPrecision::kNanoseconds);
  EXPECT_EQ(ParseTimestampPrecision("m"), std::nullopt) << "minutes would cut the seconds off";
  EXPECT_EQ(ParseTimestampPrecision("US"), std::nullopt);
}

TEST(LineProtocol, StationNamesTheProtocolCannotCarryAreTold) {
  // A backslash in the middle of a name is accepted, and so are UTF-8 bytes.
  for (const char* fine : {"Delft roof", "a,b=c", "back\\slash", "\xc3\xa9t\xc3\xa9", "x"}) {
    EXPECT_EQ(StationNameProblem(fine), std::nullopt) << fine;
  }
  struct Case {
    std::string name;
    std::string why;
  };
  // Each refusal returns the reason text, and the test compares it exactly. The NUL case is built
  // with an explicit length of 4, because a plain literal would end the name before the NUL.
  const std::vector<Case> refused = {
      {"", "it is empty"},
      {"roof\\", "it ends in a backslash"},
      {"roof\\ top", "it holds a backslash before a blank, comma or '='"},
      {"a\\,b", "it holds a backslash before a blank, comma or '='"},
      {"a\\=b", "it holds a backslash before a blank, comma or '='"},
      {"two\nlines", "it holds a control character"},
      {"tab\there", "it holds a control character"},
      {std::string("nul\0", 4), "it holds a control character"},
  };
  for (const Case& c : refused) EXPECT_EQ(StationNameProblem(c.name), c.why) << c.name;
}

TEST(LineProtocol, EveryFieldReadsBackToTheSameDoubleAndNonFiniteOnesAreLeftOut) {
  // Channel 7 is set to infinity and channel 8 to NaN, and both must be missing from the point.
  // Channel 9's 0.30000000000000004 needs 17 significant digits to read back as the same double.
  TelemetryRecord r = FixtureRecord(100);
  r.values[7] = std::numeric_limits<double>::infinity();
  r.values[8] = std::nan("");
  r.values[9] = 0.30000000000000004;
  const LineProtocolWriter writer("s");
  std::string out;
  ASSERT_TRUE(writer.Append(r, out));
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const std::string key = " " + EscapeLineProtocolKey(BuiltInDefinition().ChannelName(k)) + "=";
    const std::string comma_key = "," + EscapeLineProtocolKey(BuiltInDefinition().ChannelName(k)) + "=";
    // The first field follows the blank after the tags, and every later field follows a comma, so
    // channel 0 is searched with the blank prefix. Both prefixes are one character long, so adding
    // key.size() at the next step also works for the comma form.
    std::size_t at = out.find(k == 0 ? key : comma_key);
    if (k == 7 || k == 8) {
      EXPECT_EQ(at, std::string::npos) << BuiltInDefinition().ChannelName(k);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << BuiltInDefinition().ChannelName(k);
    at += key.size();
    // A value ends at the next comma, or at the blank before the timestamp.
    const std::size_t end = out.find_first_of(", ", at);
    // The comparison is exact equality, so every written value must read back through stod to the
    // identical double.
    EXPECT_EQ(std::stod(out.substr(at, end - at)), r.values[static_cast<std::size_t>(k)]) << BuiltInDefinition().ChannelName(k);
  }
  // The trailing comma shows this value was written with all its digits and is not the last field.
  EXPECT_NE(out.find("=0.30000000000000004,"), std::string::npos);
}

TEST(LineProtocol, StationDefaultsToTheHostName) {
  const std::string name = DefaultStationName();
  EXPECT_FALSE(name.empty());
  // The zero-filled buffer and the size minus one keep the host name NUL-terminated even if
  // gethostname truncates it.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(name, host);
}

// An unsent file says nothing of its precision but the size of its
// timestamps: onboard times from 1973 on tell the unit apart.
TEST(LineProtocol, APointsPrecisionIsToldByTheSizeOfItsTimestamp) {
  struct Case {
    const char* line;
    std::optional<TimestampPrecision> precision;
  };
  // Only the last blank-separated token counts, after any trailing \r\n. Ten or eleven digits mean
  // seconds, thirteen milliseconds, sixteen microseconds and nineteen nanoseconds. Twelve digits
  // (100000000000, which is 1973 in milliseconds) already count as milliseconds. A small number, a
  // missing timestamp, twenty digits and a negative value all yield nullopt.
  for (const Case& c : {
           Case{"quorvel4_hk,station=s f=1 1772373787\n", TimestampPrecision::kSeconds},
           Case{"quorvel4_hk,station=s f=1 1772373787000", TimestampPrecision::kMilliseconds},
           Case{"quorvel4_hk,station=s f=1 1772373787000000\r\n", TimestampPrecision::kMicroseconds},
           Case{"quorvel4_hk,station=s f=1 1772373787000000000", TimestampPrecision::kNanoseconds},
           Case{"m f=1 946684800", TimestampPrecision::kSeconds},         // an onboard clock reset to 2000
           Case{"m f=1 99999999999", TimestampPrecision::kSeconds},       // 11 digits: still seconds
           Case{"m f=1 100000000000", TimestampPrecision::kMilliseconds},  // 12: 1973 in ms
           Case{"m f=1 12345", std::nullopt},                             // 1970: no unit tells
           Case{"m,station=a\\ b f=1", std::nullopt},                    // no timestamp
           Case{"m f=1 17723737870000000000", std::nullopt},              // 20 digits: no 64-bit time
           Case{"m f=1 -1772373787", std::nullopt},
       }) {
    EXPECT_EQ(TimestampPrecisionOfPoint(c.line), c.precision) << c.line;
  }
}

}  // namespace
}  // namespace quorvel
