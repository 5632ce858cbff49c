// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "decode_test_support.h"

namespace quorvel {
namespace {

// Rounding goes by the exact binary value of each double, not its decimal spelling: -12.345 is
// stored just past the half and becomes -12.35, while 1.005 is stored just below and becomes 1.00.
// A result that rounds to zero, including -0.0 and -0.004999, prints with no minus sign.
TEST(TwoDecimalsText, RoundsToTwoDecimalsWithTheSeparatorPassedIn) {
  struct Case {
    double v;
    char sep;
    const char* text;
  };
  const Case cases[] = {
      {0, '.', "0.00"},         {0, ',', "0,00"},
      {6.6330, ',', "6,63"},    {0.6, '.', "0.60"},
      {-0.5, '.', "-0.50"},     {1234567.891, '.', "1234567.89"},  // no grouping
      {-50, ',', "-50,00"},     {0.996, '.', "1.00"},
      {-12.345, '.', "-12.35"},  // the double lies just beyond the half
      {1.005, '.', "1.00"},      // ... and this one just below it
      {-0.001, '.', "0.00"},     // rounds to zero: no minus sign
      {-0.004999, ',', "0,00"}, {-0.005001, '.', "-0.01"},
      {-0.0, '.', "0.00"},
  };
  // Streaming c.v puts the input into the failure message, so a failed case names its value.
  for (const Case& c : cases) EXPECT_EQ(TwoDecimalsText(c.v, c.sep), c.text) << c.v;
}

// Exact halves round to the even neighbour, so 0.5 gives 0, 1.5 and 2.5 give 2, and 3.5 gives 4.
// Values past 32 bits, up to 1e20, print every digit with no exponent form.
TEST(WholeNumberText, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {2.5, "2"},
      {3.5, "4"},
      {-2.5, "-2"},
      {2.49, "2"},
      {0.5, "0"},
      {1.5, "2"},
      {0.6, "1"},
      {-0.4, "0"},
      {-0.6, "-1"},
      {655350, "655350"},
      {-2147483648.0, "-2147483648"},
      {4294967295.0, "4294967295"},
      {1e20, "100000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumberText(c.v), c.text) << c.v;
}

// Every nonzero value reads "True", including -1 and 0.5; only 0 reads "False".
TEST(NamedForms, SwitchRateAndModes) {
  EXPECT_EQ(SwitchText(0), "False");
  EXPECT_EQ(SwitchText(1), "True");
  EXPECT_EQ(SwitchText(-1), "True");
  EXPECT_EQ(SwitchText(0.5), "True");
  // The transmit rate and the two mode channels show the texts of their
  // state lists in the built-in definition.
  const Definition& built_in = BuiltInDefinition();
  const ChannelIndex rate = test::Channel("TX baudrate (bps)");
  EXPECT_EQ(built_in.DisplayText(rate, 0, ','), "4800");
  EXPECT_EQ(built_in.DisplayText(rate, 1, ','), "9600");
  // A value of 7 shows "9600", as 1 does; only 0 shows "4800".
  EXPECT_EQ(built_in.DisplayText(rate, 7, ','), "9600");

  const ChannelIndex communication = test::Channel("Com system mode");
  const ChannelIndex satellite = test::Channel("Satellite mode");
  const char* comm[] = {"PAUSE0", "PAUSE1", "LIST0", "LIST01", "TRX0", "TRX1", "BEAC0", "BEAC1"};
  // Each value from 0 to 7 is checked against the name at the same position of comm.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(built_in.DisplayText(communication, v, ','), comm[v]);
  const char* sat[] = {"SAFE", "STB", "LEOP", "ACT"};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(built_in.DisplayText(satellite, v, ','), sat[v]);
  // A value without a name shows its number rather than an older text.
  EXPECT_EQ(built_in.DisplayText(communication, 9, ','), "9");
  EXPECT_EQ(built_in.DisplayText(communication, 15, ','), "15");
  // The state names are matched exactly, so 2.5 gets no name, and its number text rounds the half
  // to even, giving "2".
  EXPECT_EQ(built_in.DisplayText(communication, 2.5, ','), "2");  // compared exactly: 2.5 is no name
  EXPECT_EQ(built_in.DisplayText(satellite, 4, ','), "4");
  EXPECT_EQ(built_in.DisplayText(satellite, 255, ','), "255");
  EXPECT_EQ(built_in.DisplayText(satellite, -1, ','), "-1");
}

// Each channel's display form picks the text; the ',' separator passed in shows only in the
// two-decimal forms, as in "0,60" and "-50,00".
TEST(DisplayText, EachChannelInItsOwnForm) {
  struct Case {
    ChannelIndex k;
    double v;
    const char* text;
  };
  const Case cases[] = {
      {test::Channel("TNC #1"), 1, "1"},                 // "TNC #1" is a whole number ...
      {test::Channel("TNC #0"), 1, "True"},              // ... while "TNC #0" is a switch
      {test::Channel("Sun vector X"), 0.6, "1"},         // sun vector: whole number
      {test::Channel("ACS quaternion X"), 0.6, "0,60"},  // quaternion: two decimals
      {test::Channel("Desired quatern SC"), -0.6, "-0,60"},
      {test::Channel("TX baudrate (bps)"), 1, "9600"},
      {test::Channel("TX baudrate (bps)"), 0, "4800"},
      {test::Channel("Onboard time UTC (s)"), 0, "01.01.2000 00:00:00"},
      {test::Channel("Onboard time UTC (s)"), 570000000, "23.01.2018 05:20:00"},
      {test::Channel("Com system mode"), 9, "9"},
      {test::Channel("Com system mode"), 3, "LIST01"},
      {test::Channel("Satellite mode"), 4, "4"},
      {test::Channel("Satellite mode"), 2, "LEOP"},
      {test::Channel("Battery #0 (°C)"), -50, "-50,00"},
      {test::Channel("MFS #0: Vector X (nT)"), 655350, "655350"},
      {test::Channel("OBDH uptime (s)"), -1, "-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuiltInDefinition().DisplayText(c.k, c.v, ','), c.text) << "channel " << c.k;
  }
}

// Every channel is read at zero, but only decimal and switch displays are checked in this loop;
// named and date channels are checked by name below.
TEST(DisplayText, AnEmptyRecordShowsZerosFalseAndTheFirstNames) {
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const std::string text = BuiltInDefinition().DisplayText(k, 0, ',');
    const ChannelDefinition& c = BuiltInDefinition().channel(k);
    switch (c.display) {
      case ValueDisplay::kDecimals:
        // A channel with zero decimals shows "0"; any other channel in this loop is expected to
        // show two decimals, "0,00".
        EXPECT_EQ(text, c.decimals == 0 ? "0" : "0,00") << k;
        break;
      case ValueDisplay::kSwitch:
        EXPECT_EQ(text, "False") << k;
        break;
      default:
        break;
    }
  }
  const auto text_of_zero = [](std::string_view name) {
    return BuiltInDefinition().DisplayText(test::Channel(name), 0, ',');
  };
  EXPECT_EQ(text_of_zero("TX baudrate (bps)"), "4800");
  EXPECT_EQ(text_of_zero("Onboard time UTC (s)"), "01.01.2000 00:00:00");
  EXPECT_EQ(text_of_zero("Com system mode"), "PAUSE0");
  EXPECT_EQ(text_of_zero("Satellite mode"), "SAFE");
}

// Digits are cut to at most 15 significant and trailing zeros are dropped. The exponent form, with
// an upper-case E and at least two exponent digits, appears from 1e-5 down and from 1e15 up. So
// 999999999999999.9 rounds up to sixteen digits and becomes 1E+15.
TEST(GeneralNumberText, AsManyDigitsAsNeededUpToFifteen) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-50, "-50"},
      {655350, "655350"},
      {-2147483648.0, "-2147483648"},
      {1e-5, "1E-05"},
      {0.0001, "0.0001"},
      {0.00009999, "9.999E-05"},
      {1.5e20, "1.5E+20"},
      {1e15, "1E+15"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E+15"},  // rounds up into the next decade
      {123456789012345.6, "123456789012346"},
      {4095 * 0.001619779146, "6.63299560287"},
      {1e100, "1E+100"},
      {-1.25e-300, "-1.25E-300"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(GeneralNumberText(c.v, '.'), c.text) << c.text;
  EXPECT_EQ(GeneralNumberText(-12.5, ','), "-12,5");
  EXPECT_EQ(GeneralNumberText(1.5e-7, ','), "1,5E-07");

  // AppendGeneralNumber adds to what the string already holds rather than replacing it, and a
  // whole number such as 3 gets no separator.
  std::string out = "x;";
  AppendGeneralNumber(out, 0.25, ',');
  out += ';';
  AppendGeneralNumber(out, 3, ',');
  EXPECT_EQ(out, "x;0,25;3");
}

// printf's "%.15G" with the decimal point swapped for the separator.
std::string Printf15G(double v, char sep) {
  char buf[64];
  // 64 bytes hold the longest "%.15G" text, a sign, 15 digits, a point and a three-digit exponent.
  std::snprintf(buf, sizeof buf, "%.15G", v);
  // "%.15G" writes at most one decimal point, so swapping every '.' swaps only that one.
  for (char* p = buf; *p; ++p) {
    if (*p == '.') *p = sep;
  }
  return buf;
}

TEST(GeneralNumberText, AgreesWithPrintfOnALargeSample) {
  // The fixed seed gives the same sample on every run, so a mismatch can be reproduced.
  std::mt19937_64 rng(7);
  std::vector<double> sample;
  // Every channel's calibrated values over random raw values.
  for (int n = 0; n < 2000; ++n) {
    const RawValues raw = test::RandomRaw(rng);
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      sample.push_back(test::Calibrated(k, raw[k]));
    }
  }
  // Arbitrary bit patterns: every magnitude from subnormals to the largest.
  for (int n = 0; n < 100000; ++n) {
    double v;
    const std::uint64_t bits = rng();
    // Random 64-bit patterns become doubles of every exponent; non-finite ones are dropped, and
    // INF and NAN are covered by the fixed cases.
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) sample.push_back(v);
  }
  // Integers, and magnitudes around the edges of the fixed form.
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int n = 0; n < 20000; ++n) {
    // Shifting by a random 0 to 63 bits spreads the integers over every bit length, and the sign
    // alternates with n.
    sample.push_back(static_cast<double>(static_cast<std::int64_t>(rng() >> (rng() % 64))) *
                     (n % 2 ? 1 : -1));
    // These scales sit on both sides of where "%.15G" switches between fixed and exponent form.
    for (double scale : {1e-5, 1e-4, 1e-3, 1e14, 1e15, 1e16}) sample.push_back(unit(rng) * scale);
  }
  // Values whose shortest digits are 16 and end in 5: seeming ties that the
  // exact binary value decides.
  for (int n = 0; n < 20000; ++n) {
    // A 16-digit mantissa drops its last digit and gains a 5. For example, 1234567890123456
    // becomes the text "1234567890123455" with an exponent from -30 to 9.
    const std::uint64_t mantissa = 1000000000000000ull + rng() % 9000000000000000ull;
    char text[64];
    std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(mantissa / 10),
                  static_cast<int>(rng() % 40) - 30);
    sample.push_back(std::strtod(text, nullptr));
  }
  // Exact binary ties at the 16th digit (12345678901234.5), which round to
  // the even neighbour, and dyadic fractions with more than 15 digits.
  for (int n = 0; n < 20000; ++n) {
    const double whole = static_cast<double>(10000000000000ull + rng() % 90000000000000ull);
    sample.push_back(whole + 0.5);
    // Dividing by 1024, a power of two, keeps the value exact while its decimal expansion grows
    // past 15 digits.
    sample.push_back((whole + 0.25) / 1024);
    // A random 53-bit integer scaled down by 0 to 69 bits gives exact dyadic fractions.
    sample.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 70)));
  }
  sample.push_back(0.5);
  sample.push_back(std::numeric_limits<double>::max());
  sample.push_back(std::numeric_limits<double>::denorm_min());
  sample.push_back(std::numeric_limits<double>::min());
  for (int n = 0; n < 2000; ++n)
    sample.push_back(std::ldexp(unit(rng), -1030 - static_cast<int>(rng() % 40)));

  int mismatches = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const double v = sample[i];
    // "%.15G" writes negative zero as "-0", while GeneralNumberText writes "0", so such values are
    // left out.
    if (v == 0 && std::signbit(v)) continue;  // printf writes "-0"; a zero here has no sign
    // The separator alternates with the index, so the whole sample exercises both ',' and '.'.
    const char sep = (i % 2) ? ',' : '.';
    const std::string want = Printf15G(v, sep);
    const std::string got = GeneralNumberText(v, sep);
    // Only the first ten mismatches are reported in detail, but the counter keeps counting all of
    // them.
    if (got != want && ++mismatches <= 10) ADD_FAILURE() << "%.15G gives " << want << ", we give " << got;
  }
  // The message gives the sample size, so the number of mismatches can be read as a share of it.
  EXPECT_EQ(mismatches, 0) << "of " << sample.size();
}

}  // namespace
}  // namespace quorvel
