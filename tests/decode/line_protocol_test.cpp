/*
 * Checks how one telemetry record becomes one line-protocol point: the station name and channel
 * captions are escaped as keys, each finite value is written so that it parses back to the same
 * double, and the onboard time becomes a whole-second timestamp at the end of the line. One test
 * compares the whole point with a hand-checked fixture file. The others probe key escaping, the
 * timestamp arithmetic, the dropping of non-finite values and the default station name.
 */
#include "decode/line_protocol.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "decode/channel_names.h"
#include "decode/channel_table.h"

namespace quorvel {
namespace {

std::string ReadFixture(const char* name) {
  // The directory comes from QUORVEL_DECODE_TEST_DATA. Binary mode keeps the fixture's line
  // endings byte for byte, so the comparison with the writer's output is exact.
  std::ifstream in(std::string(QUORVEL_DECODE_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A record whose values show every form a number takes: a fraction that binary
// cannot hold exactly, a whole number, a negative, a tiny and a huge value,
// and the shortest text for a third.
TelemetryRecord FixtureRecord(double onboard_seconds) {
  TelemetryRecord r;
  // Every channel starts at zero, so the fixture's text depends only on the values set below;
  // channel 4 and channels from 6 up stay 0.
  for (ChannelIndex k = 0; k < kChannelCount; ++k) r.Values[static_cast<std::size_t>(k)] = 0;
  r.Values[ch::kBattery0Voltage] = 7.42;
  r.Values[ch::kBattery0Temperature] = -12.25;
  r.Values[0] = 0.1;
  r.Values[1] = 5;
  r.Values[2] = 1.0 / 3.0;
  r.Values[3] = 1e-7;
  r.Values[5] = 1e21;
  r.Values[kOnboardTimeChannel] = onboard_seconds;
  return r;
}

TEST(LineProtocol, WritesTheHandCheckedPoint) {
  // 2018-02-15 08:53:20 onboard, a station name with a blank, a comma and `=`.
  const LineProtocolWriter writer("Delft roof,2=a");
  std::string out;
  // The .75 fraction must not appear in the timestamp, which keeps only the whole onboard second.
  ASSERT_TRUE(writer.Append(FixtureRecord(572'000'000.75), out));
  EXPECT_EQ(out, ReadFixture("point.lp"));
}

TEST(LineProtocol, EscapesBlanksCommasAndEqualsOnly) {
  // Only blank, comma and `=` get a backslash. The degree sign passes through unchanged, and a
  // newline is turned into an escaped blank rather than kept.
  EXPECT_EQ(EscapeLineProtocolKey("Battery #0 (°C)"), "Battery\\ #0\\ (°C)");
  EXPECT_EQ(EscapeLineProtocolKey("a,b=c d"), "a\\,b\\=c\\ d");
  EXPECT_EQ(EscapeLineProtocolKey("two\nlines"), "two\\ lines");
  EXPECT_EQ(EscapeLineProtocolKey("plain"), "plain");
}

TEST(LineProtocol, TimestampIsTheOnboardSecondSince1970) {
  // The timestamp is the onboard seconds plus 946684800, rounded down. For example, 1.999 gives
  // 946684801.999, which becomes 946684801, and -0.5 gives 946684799. The lowest signed 32-bit
  // onboard value, -2147483648, maps to -1200798848.
  EXPECT_EQ(LineProtocolTimestamp(0), 946684800);
  EXPECT_EQ(LineProtocolTimestamp(1.999), 946684801);
  EXPECT_EQ(LineProtocolTimestamp(-0.5), 946684799) << "a fraction falls in the second it began";
  EXPECT_EQ(LineProtocolTimestamp(-946684800), 0);
  EXPECT_EQ(LineProtocolTimestamp(-946684801), -1) << "onboard times before 1970 give negative timestamps";
  EXPECT_EQ(LineProtocolTimestamp(-2147483648.0), -1200798848);
  EXPECT_EQ(LineProtocolTimestamp(std::nan("")), std::nullopt);
  EXPECT_EQ(LineProtocolTimestamp(std::numeric_limits<double>::infinity()), std::nullopt);

  const LineProtocolWriter writer("s");
  std::string out;
  // A negative timestamp is written with its minus sign as the last field of the point.
  ASSERT_TRUE(writer.Append(FixtureRecord(-946684801), out));
  EXPECT_EQ(out.substr(out.size() - 4), " -1\n");
  // A record without a timestamp adds nothing to `out`: the buffer still holds exactly one line
  // and still ends in that line's newline.
  EXPECT_FALSE(writer.Append(FixtureRecord(std::nan("")), out)) << "no timestamp, no point";
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST(LineProtocol, EveryFieldReadsBackToTheSameDoubleAndNonFiniteOnesAreLeftOut) {
  TelemetryRecord r = FixtureRecord(100);
  r.Values[7] = std::numeric_limits<double>::infinity();
  r.Values[8] = std::nan("");
  r.Values[9] = 0.30000000000000004;
  const LineProtocolWriter writer("s");
  std::string out;
  ASSERT_TRUE(writer.Append(r, out));
  // Each channel's field is found by its escaped caption. Channel 0 follows the blank after the
  // station, and every later channel follows a comma. Both prefixes have the same length, so `at
  // += key.size()` lands on the value either way.
  for (ChannelIndex k = 0; k < kChannelCount; ++k) {
    const std::string key = " " + EscapeLineProtocolKey(ChannelName(k)) + "=";
    const std::string comma_key = "," + EscapeLineProtocolKey(ChannelName(k)) + "=";
    std::size_t at = out.find(k == 0 ? key : comma_key);
    if (k == 7 || k == 8) {
      EXPECT_EQ(at, std::string::npos) << ChannelName(k);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << ChannelName(k);
    at += key.size();
    // A value ends at the next comma, or at the blank before the timestamp.
    const std::size_t end = out.find_first_of(", ", at);
    // Exact `==` on doubles: the written text must round-trip to the identical double, not merely
    // a close one.
    EXPECT_EQ(std::stod(out.substr(at, end - at)), r.Values[static_cast<std::size_t>(k)]) << ChannelName(k);
  }
  // This value needs all 17 significant digits to read back exactly, so a shorter rounding would
  // fail here.
  EXPECT_NE(out.find("=0.30000000000000004,"), std::string::npos);
}

TEST(LineProtocol, StationDefaultsToTheHostName) {
  const std::string name = DefaultStationName();
  EXPECT_FALSE(name.empty());
  char host[256] = {};
  // Passing one byte less than the zeroed buffer leaves a terminating zero even if the host name
  // is cut short.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(name, host);
}

}  // namespace
}  // namespace quorvel
