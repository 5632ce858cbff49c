// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry definition: fields cut from the packet's bits (across byte
// edges, signed odd widths, little-endian words, the packet's last bits),
// each calibration and display, the checks a definition must pass, and the
// built-in definition against the compiled-in channel table.
#include "decode/definition.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/housekeeping.h"
#include "decode/packet_field.h"
#include "decode/session.h"
#include "decode/value_text.h"
#include "tests/decode/bit_text_reference.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using Packet = std::array<std::uint8_t, kPacketSize>;

// The field read bit by bit, as the bits are numbered: bit 1 is the most
// significant bit of byte 0. Independent of the decoder's loads and shifts.
std::int64_t BitByBitField(const Packet& p, int first_bit, int bits, bool is_signed) {
  // Bits are shifted in from the most significant end. For first_bit 3 and 5 bits, b runs from 2
  // to 6, so the field takes byte 0's third to seventh bits from the top (shift 7 - b % 8).
  std::uint64_t raw = 0;
  for (int b = first_bit - 1; b < first_bit - 1 + bits; ++b) {
    raw = (raw << 1) | ((p[static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1u);
  }
  // This is two's complement. When the field's top bit is set, subtracting 2^bits gives the
  // negative value: 5 bits of 0b10000 = 16 become -16.
  if (is_signed && (raw >> (bits - 1)) & 1u)
    return static_cast<std::int64_t>(raw) - (std::int64_t{1} << bits);
  return static_cast<std::int64_t>(raw);
}

// Writes value's low `bits` bits into the field, most significant first.
void SetField(Packet& p, int first_bit, int bits, std::uint64_t value) {
  // Each bit is set or cleared one at a time, so bits outside the field keep whatever background
  // the packet already had.
  for (int i = 0; i < bits; ++i) {
    const int b = first_bit - 1 + i;
    const bool one = (value >> (bits - 1 - i)) & 1u;
    auto& byte = p[static_cast<std::size_t>(b / 8)];
    // The mask for the b-th bit counts from the top of its byte: b = 9 gives byte 1 and mask 0x40.
    const auto bit = static_cast<std::uint8_t>(0x80u >> (b % 8));
    byte = static_cast<std::uint8_t>(one ? byte | bit : byte & ~bit);
  }
}

// Every field is captioned "Field". Tests that put several in one definition rename them, because
// repeated names are refused.
ChannelDefinition Field(int first_bit, int bits, bool is_signed = false, bool little_endian = false) {
  ChannelDefinition c;
  c.caption = "Field";
  c.first_bit = first_bit;
  c.bits = bits;
  c.is_signed = is_signed;
  c.little_endian = little_endian;
  return c;
}

// The Definition constructor runs the same checks as CheckDefinition and throws
// std::invalid_argument on a failure, as the checks test below shows.
Definition OneChannel(ChannelDefinition c) { return Definition("test", "1", {std::move(c)}); }

// Each byte takes the low 8 bits of one 64-bit draw.
Packet RandomPacket(std::mt19937_64& rng) {
  Packet p;
  for (auto& b : p) b = static_cast<std::uint8_t>(rng());
  return p;
}

TEST(DefinitionFields, EveryWidthAndPlaceReadsAsTheBitsSay) {
  // Every width at the first 17 places (all offsets into a byte, across one
  // and two byte edges) and at the places that end the packet, on random
  // packets, signed and unsigned, against a bit-by-bit reading. The raw
  // value is also the calibrated one (scale 1, offset 0).
  std::mt19937_64 rng(20180225);
  for (int bits = 1; bits <= 32; ++bits) {
    std::vector<ChannelDefinition> channels;
    // Starting places 1 to 17 cover all eight offsets into a byte, and for most widths also a
    // field crossing one and two byte edges.
    for (int first = 1; first <= 17; ++first) {
      channels.push_back(Field(first, bits, false));
      channels.push_back(Field(first, bits, true));
    }
    // These nine signed fields end at bit 1008 and at each of the eight bits before it, so the
    // packet's end is read at every offset.
    for (int back = 0; back < 9; ++back) channels.push_back(Field(kPacketBits - bits + 1 - back, bits, true));
    // Distinct captions are needed, since a definition refuses two channels of the same name.
    for (std::size_t i = 0; i < channels.size(); ++i) channels[i].caption = "Field " + std::to_string(i);
    const Definition def("test", "1", channels);
    std::vector<double> values(channels.size());
    for (int round = 0; round < 50; ++round) {
      const Packet p = RandomPacket(rng);
      // All channels are decoded in one call, and each is then checked against the bit-by-bit
      // reading.
      def.DecodeValues(p, values);
      for (ChannelIndex k : def.Channels()) {
        const ChannelDefinition& c = def.channel(k);
        const std::int64_t expected = BitByBitField(p, c.first_bit, c.bits, c.is_signed);
        // ASSERT stops at the first wrong field, so the message names one field rather than
        // flooding the output.
        ASSERT_EQ(def.RawValue(p, k), expected) << "bit " << c.first_bit << ", " << c.bits << " bits";
        ASSERT_EQ(values[k], static_cast<double>(expected))
            << "bit " << c.first_bit << ", " << c.bits << " bits";
      }
    }
  }
}

TEST(DefinitionFields, SignedOddWidthsAndTheLastBits) {
  struct Case {
    int first_bit, bits;
    bool is_signed;
    std::uint64_t written;
    std::int64_t raw;
  };
  // The values sit at the sign boundaries. A signed one-bit field holds only 0 and -1, and 0x1000
  // in 13 signed bits is the lowest value, -4096. The last three cases reach bit 1008.
  const Case cases[] = {
      {3, 5, true, 0b10000, -16},
      {3, 5, true, 0b01111, 15},
      {3, 5, false, 0b10000, 16},
      {10, 13, true, 0x1FFF, -1},
      {10, 13, true, 0x1000, -4096},
      {7, 31, true, 0x40000000, -(std::int64_t{1} << 30)},
      {7, 31, true, 0x3FFFFFFF, (std::int64_t{1} << 30) - 1},
      {1, 32, true, 0x80000000, INT32_MIN},
      {1, 32, false, 0xFFFFFFFF, 4294967295},
      {1, 1, true, 1, -1},
      {1008, 1, false, 1, 1},                  // the packet's very last bit
      {1008 - 31, 32, true, 0xFFFFFFFE, -2},   // a word ending at bit 1008
      {1008 - 12, 13, false, 0x1ABC, 0x1ABC},  // across the last byte edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bit " + std::to_string(c.first_bit) + ", " + std::to_string(c.bits) + " bits");
    // Each field is written over all-zero and all-one backgrounds, so a reader that picks up a
    // neighbouring bit fails one of the two.
    for (std::uint8_t background : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      Packet p;
      p.fill(background);
      SetField(p, c.first_bit, c.bits, c.written);
      EXPECT_EQ(OneChannel(Field(c.first_bit, c.bits, c.is_signed)).RawValue(p, 0), c.raw);
    }
  }
}

TEST(DefinitionFields, LittleEndianWords) {
  struct Case {
    int byte;  // 0-based
    int bits;
    bool is_signed;
    std::int64_t raw;
  };
  // Bytes 12 34 56 78 from the field's first byte.
  const Case cases[] = {
      {10, 16, false, 0x3412},     {10, 24, false, 0x563412},
      {10, 32, false, 0x78563412}, {122, 32, false, 0x78563412},  // the packet's last four bytes
      {124, 16, false, 0x3412},    {0, 24, false, 0x563412},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte) + ", " + std::to_string(c.bits) + " bits");
    // The 0xA5 filler around the copied bytes would show up in the raw value if the reader went
    // past the field's bits / 8 bytes.
    Packet p;
    p.fill(0xA5);
    const std::uint8_t word[] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(p.data() + c.byte, word, static_cast<std::size_t>(c.bits / 8));
    // first_bit = byte * 8 + 1 is byte-aligned, as little_endian requires: byte 10 gives bit 81.
    const Definition def = OneChannel(Field(c.byte * 8 + 1, c.bits, c.is_signed, true));
    EXPECT_EQ(def.RawValue(p, 0), c.raw);
    std::array<double, 1> v{};
    def.DecodeValues(p, v);
    // DecodeValues must agree with RawValue for little-endian fields too.
    EXPECT_EQ(v[0], static_cast<double>(c.raw));
  }
  // Signed: the sign is the last byte's top bit.
  Packet p{};
  // Bit 161 is the first bit of byte 20. Little-endian FE FF is 0xFFFE; the last byte's top bit is
  // set, so the value is -2.
  p[20] = 0xFE;
  p[21] = 0xFF;
  EXPECT_EQ(OneChannel(Field(161, 16, true, true)).RawValue(p, 0), -2);
  // FF 7F is 0x7FFF, the largest signed 16-bit value.
  p[20] = 0xFF;
  p[21] = 0x7F;
  EXPECT_EQ(OneChannel(Field(161, 16, true, true)).RawValue(p, 0), 32767);
  p[20] = 0x00;
  p[21] = 0x00;
  // 00 00 80 is 0x800000, the lowest signed 24-bit value.
  p[22] = 0x80;
  EXPECT_EQ(OneChannel(Field(161, 24, true, true)).RawValue(p, 0), -(std::int64_t{1} << 23));
}

// A packet one byte short of kPacketSize is refused with invalid_argument rather than read, and so
// is an output span with fewer places than channels.
TEST(DefinitionFields, RefusesAShortPacketOrTooFewPlaces) {
  const Definition def = OneChannel(Field(1, 8));
  const std::vector<std::uint8_t> short_packet(kPacketSize - 1);
  std::array<double, 1> values{};
  EXPECT_THROW(def.DecodeValues(short_packet, values), std::invalid_argument);
  EXPECT_THROW(def.RawValue(short_packet, 0), std::invalid_argument);
  const Packet p{};
  EXPECT_THROW(def.DecodeValues(p, std::span<double>()), std::invalid_argument);
}

TEST(DefinitionCalibration, LinearAndPolynomial) {
  ChannelDefinition linear = Field(1, 12);
  linear.scale = 0.244140625;
  linear.offset = -50;
  ChannelDefinition cubic = Field(1, 12);
  cubic.poly = {1.5, -2, 0.25, 0.125};  // 1.5 - 2x + x^2/4 + x^3/8
  ChannelDefinition constant = Field(1, 12);
  constant.poly = {7};
  ChannelDefinition signed_poly = Field(1, 12, true);
  signed_poly.poly = {0, 0, 1};  // x^2: the sign must reach the polynomial
  struct Case {
    const char* what;
    ChannelDefinition channel;
    std::uint64_t field;
    double value;
  };
  // The scale 0.244140625 is 125/512, exact in binary, so 2048 * scale - 50 is exactly 450 and
  // doubles can be compared with EXPECT_EQ. In 12 signed bits, 0xFFD is -3.
  const Case cases[] = {
      {"linear", linear, 0x800, 2048 * 0.244140625 - 50},
      {"linear at 0", linear, 0, -50},
      {"cubic", cubic, 4, 1.5 - 8 + 4 + 8},
      {"cubic at 0", cubic, 0, 1.5},
      {"cubic at 10", cubic, 10, 1.5 - 20 + 25 + 125},
      {"constant", constant, 0xFFF, 7},
      {"square of -3", signed_poly, 0xFFD, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Packet p{};
    SetField(p, 1, 12, c.field);
    const Definition def = OneChannel(c.channel);
    std::array<double, 1> v{};
    def.DecodeValues(p, v);
    // DecodeValues and Calibrate applied to RawValue must give the same double, so both paths
    // share one calibration.
    EXPECT_EQ(v[0], c.value);
    EXPECT_EQ(def.Calibrate(0, def.RawValue(p, 0)), c.value);
  }
}

TEST(DefinitionCalibration, MixedChannelsEachKeepTheirOwn) {
  // Plain, little-endian and polynomial channels side by side in one packet:
  // the slow ones must not disturb the plain ones' values or order.
  ChannelDefinition a = Field(1, 16);
  a.caption = "A";
  a.scale = 0.5;
  ChannelDefinition b = Field(1, 16, false, true);
  b.caption = "B";
  ChannelDefinition c = Field(17, 8);
  c.caption = "C";
  c.poly = {1, 1, 1};
  ChannelDefinition d = Field(25, 8, true);
  d.caption = "D";
  d.offset = 100;
  // Channels a and b read the same 16 bits: a big-endian as 0x0102, b little-endian as 0x0201.
  const Definition def("test", "1", {a, b, c, d});
  Packet p{};
  p[0] = 0x01;
  p[1] = 0x02;
  p[2] = 3;
  p[3] = 0xFF;
  std::array<double, 4> v{};
  def.DecodeValues(p, v);
  // 258 * 0.5 = 129 for a. For c, 1 + 3 + 9 = 13 from raw 3. For d, 0xFF signed is -1, plus 100
  // gives 99.
  EXPECT_EQ(v[0], 0x0102 * 0.5);
  EXPECT_EQ(v[1], 0x0201);
  EXPECT_EQ(v[2], 1 + 3 + 9);
  EXPECT_EQ(v[3], 99);
}

ChannelDefinition Shown(ValueDisplay display, int decimals = 2) {
  ChannelDefinition c = Field(1, 8);
  c.display = display;
  c.decimals = decimals;
  return c;
}

// A states channel with the given states and an optional "*" text.
ChannelDefinition WithStates(std::vector<StateText> states, std::optional<std::string> other) {
  ChannelDefinition c = Shown(ValueDisplay::kStates);
  c.states = std::move(states);
  c.other_state = std::move(other);
  return c;
}

TEST(DefinitionDisplay, EachFormWritesItsText) {
  const ChannelDefinition modes = WithStates({{0, "SAFE"}, {1, "STB"}, {3, "ACT"}}, std::nullopt);
  const ChannelDefinition rate = WithStates({{0, "4800"}}, "9600");
  const ChannelDefinition negative = WithStates({{-1, "minus one"}, {5, "five"}}, "other");
  struct Case {
    ChannelDefinition channel;
    double value;
    char separator;
    const char* text;
  };
  // Decimals round half to even, and a value that rounds to zero loses its minus sign (-0.001
  // gives "0,00"). Switch is "True" for any non-zero value. Onboard time counts seconds from
  // 01.01.2000 00:00:00. A states value is rounded to a whole number and only a whole value picks
  // a text. A value with no text falls back to "*", or else to the rounded number.
  const Case cases[] = {
      {Shown(ValueDisplay::kDecimals, 2), 3.14159, '.', "3.14"},
      {Shown(ValueDisplay::kDecimals, 2), -0.001, ',', "0,00"},
      {Shown(ValueDisplay::kDecimals, 2), -0.5, ',', "-0,50"},
      {Shown(ValueDisplay::kDecimals, 1), 2.25, '.', "2.2"},  // 2.25 is exact: a half to even
      {Shown(ValueDisplay::kDecimals, 1), -7, ',', "-7,0"},
      {Shown(ValueDisplay::kDecimals, 9), 0.1, '.', "0.100000000"},
      {Shown(ValueDisplay::kDecimals, 9), -1e-10, '.', "0.000000000"},
      {Shown(ValueDisplay::kDecimals, 9), 1.0000000016, ',', "1,000000002"},
      {Shown(ValueDisplay::kDecimals, 0), 2.5, ',', "2"},
      {Shown(ValueDisplay::kDecimals, 0), 3.5, ',', "4"},
      {Shown(ValueDisplay::kDecimals, 0), -0.4, ',', "0"},
      {Shown(ValueDisplay::kDecimals, 0), std::numeric_limits<double>::quiet_NaN(), ',', "NAN"},
      {Shown(ValueDisplay::kDecimals, 2), -std::numeric_limits<double>::infinity(), ',', "-INF"},
      {Shown(ValueDisplay::kSwitch), 0, '.', "False"},
      {Shown(ValueDisplay::kSwitch), 1, '.', "True"},
      {Shown(ValueDisplay::kSwitch), -0.5, '.', "True"},
      {Shown(ValueDisplay::kOnboardTime), 0, '.', "01.01.2000 00:00:00"},
      {Shown(ValueDisplay::kOnboardTime), -1, '.', "31.12.1999 23:59:59"},
      {Shown(ValueDisplay::kOnboardTime), 599142896, ',', "26.12.2018 12:34:56"},
      {modes, 0, '.', "SAFE"},
      {modes, 3, '.', "ACT"},
      {modes, 2, '.', "2"},    // no text, no "*": the whole number
      {modes, 0.5, ',', "0"},  // between two states: not a neighbour's text
      {modes, 1.5, ',', "2"},  // and the half to even
      {rate, 0, '.', "4800"},
      {rate, 1, '.', "9600"},
      {rate, std::numeric_limits<double>::quiet_NaN(), '.', "9600"},
      {negative, -1, '.', "minus one"},
      {negative, 5, '.', "five"},
      {negative, 4, '.', "other"},
  };
  for (const Case& c : cases) {
    const Definition def = OneChannel(c.channel);
    // Each case gets its own one-channel definition, and the separator matters only where a
    // decimal point is written.
    EXPECT_EQ(def.DisplayText(0, c.value, c.separator), c.text) << c.value;
  }
}

TEST(DefinitionNames, NamesLookupsAndRanges) {
  ChannelDefinition volts = Field(1, 12);
  volts.caption = "Battery #0";
  volts.unit = "V";
  ChannelDefinition degrees = Field(13, 12);
  degrees.caption = "Battery #0";
  degrees.unit = "°C";
  ChannelDefinition clock = Field(25, 32, true);
  clock.caption = "Clock";
  clock.display = ValueDisplay::kOnboardTime;
  const Definition def("Sister", "3", {volts, degrees, clock});
  EXPECT_EQ(def.name(), "Sister");
  EXPECT_EQ(def.version(), "3");
  EXPECT_EQ(def.channelCount(), 3);
  // ChannelName adds " (unit)" to the caption when a unit is set, so two channels with the same
  // caption differ by unit.
  EXPECT_EQ(def.ChannelName(0), "Battery #0 (V)");
  EXPECT_EQ(def.ChannelName(1), "Battery #0 (°C)");
  EXPECT_EQ(def.ChannelName(2), "Clock");
  EXPECT_EQ(def.ChannelNames().size(), 3u);
  EXPECT_EQ(def.FindByName("Battery #0 (°C)"), ChannelIndex(1));
  // FindByName matches the whole name only, so the bare caption finds nothing.
  EXPECT_EQ(def.FindByName("Battery #0"), std::nullopt);
  EXPECT_EQ(def.FindByName("Clock"), ChannelIndex(2));
  EXPECT_EQ(def.onboardTimeChannel(), ChannelIndex(2));

  // FromNumber checks against this definition's channel count: a negative number, the count itself
  // and numbers past 32 bits all give nullopt.
  EXPECT_EQ(def.FromNumber(0), ChannelIndex(0));
  EXPECT_EQ(def.FromNumber(2), ChannelIndex(2));
  EXPECT_EQ(def.FromNumber(3), std::nullopt);
  EXPECT_EQ(def.FromNumber(-1), std::nullopt);
  EXPECT_EQ(def.FromNumber(std::int64_t{1} << 32), std::nullopt);
  EXPECT_EQ(ChannelIndex::FromNumber(999, 1000), ChannelIndex(999));
  EXPECT_EQ(ChannelIndex::FromNumber(1000, 5000), std::nullopt);  // never past kMaxChannels
  EXPECT_EQ(ChannelIndex::FromNumber(4294967296u, 1000), std::nullopt);

  std::vector<int> seen;
  for (ChannelIndex k : def.Channels()) seen.push_back(k.number());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  // ChannelRange gives no channels for a negative count and caps any larger count at kMaxChannels.
  EXPECT_EQ(ChannelRange(-5).size(), 0);
  EXPECT_EQ(ChannelRange(5000).size(), kMaxChannels);

  // A definition with no onboard-time channel reports none.
  EXPECT_EQ(OneChannel(Field(1, 1)).onboardTimeChannel(), std::nullopt);
}

// A valid channel with every feature a check looks at, changed by each case.
ChannelDefinition GoodChannel() {
  // A 16-bit field from bit 9 to bit 24, with states and a "*" text, so the checks on states
  // apply.
  ChannelDefinition c = Field(9, 16);
  c.caption = "Mode";
  c.display = ValueDisplay::kStates;
  c.states = {{0, "A"}, {1, "B"}};
  c.other_state = "?";
  return c;
}

// Each case breaks one thing in a good channel placed as channel 1, behind a valid clock at
// channel 0. The message names the channel by number and quotes its caption as it stands, even
// with a line break or a byte that is not UTF-8.
TEST(DefinitionChecks, EveryRefusalSaysWhatAndWhere) {
  struct Case {
    const char* what;
    void (*change)(ChannelDefinition&);
    const char* message;
  };
  // States must already be in ascending order; the checks do not sort them. A "*" text alone
  // counts as a states table, so it is refused on a switch. A first bit of 1000 with 16 bits ends
  // at 1015.
  const Case cases[] = {
      {"empty caption", [](ChannelDefinition& c) { c.caption.clear(); },
       R"(channel 1 (""): the caption is empty)"},
      {"line break in caption", [](ChannelDefinition& c) { c.caption = "Mo\nde"; },
       "channel 1 (\"Mo\nde\"): the caption holds a line break or control character"},
      {"caption not UTF-8", [](ChannelDefinition& c) { c.caption = "Mode \xFF"; },
       "channel 1 (\"Mode \xFF\"): the caption is not UTF-8"},
      {"overlong UTF-8 in unit", [](ChannelDefinition& c) { c.unit = "\xC0\xAF"; },
       R"(channel 1 ("Mode"): the unit is not UTF-8)"},
      {"cut UTF-8 in a state", [](ChannelDefinition& c) { c.states[0].text = "\xE2\x82"; },
       R"(channel 1 ("Mode"): the text of state 0 is not UTF-8)"},
      {"surrogate in *", [](ChannelDefinition& c) { c.other_state = "\xED\xA0\x80"; },
       R"(channel 1 ("Mode"): the text of state "*" is not UTF-8)"},
      {"tab in unit", [](ChannelDefinition& c) { c.unit = "m\ts"; },
       R"(channel 1 ("Mode"): the unit holds a line break or control character)"},
      {"no bits", [](ChannelDefinition& c) { c.bits = 0; },
       R"(channel 1 ("Mode"): bits must be 1..32, not 0)"},
      {"33 bits", [](ChannelDefinition& c) { c.bits = 33; },
       R"(channel 1 ("Mode"): bits must be 1..32, not 33)"},
      {"bit 0", [](ChannelDefinition& c) { c.first_bit = 0; },
       R"(channel 1 ("Mode"): bit must be 1..1008, not 0)"},
      {"bit 1009", [](ChannelDefinition& c) { c.first_bit = 1009; },
       R"(channel 1 ("Mode"): bit must be 1..1008, not 1009)"},
      {"past the end", [](ChannelDefinition& c) { c.first_bit = 1000; },
       R"(channel 1 ("Mode"): the field ends at bit 1015, past the packet's 1008 bits)"},
      {"little-endian unaligned", [](ChannelDefinition& c) { c.little_endian = true, c.first_bit = 10; },
       R"(channel 1 ("Mode"): little_endian needs a byte-aligned field of 16, 24 or 32 bits (the field starts at bit 10 with 16 bits))"},
      {"little-endian 12 bits", [](ChannelDefinition& c) { c.little_endian = true, c.bits = 12; },
       R"(channel 1 ("Mode"): little_endian needs a byte-aligned field of 16, 24 or 32 bits (the field starts at bit 9 with 12 bits))"},
      {"infinite scale", [](ChannelDefinition& c) { c.scale = std::numeric_limits<double>::infinity(); },
       R"(channel 1 ("Mode"): scale is not a finite number)"},
      {"NaN offset", [](ChannelDefinition& c) { c.offset = std::numeric_limits<double>::quiet_NaN(); },
       R"(channel 1 ("Mode"): offset is not a finite number)"},
      {"NaN in poly",
       [](ChannelDefinition& c) {
         c.poly = {1, std::numeric_limits<double>::quiet_NaN()};
       },
       R"(channel 1 ("Mode"): poly holds a number that is not finite)"},
      {"poly and scale",
       [](ChannelDefinition& c) {
         c.poly = {1, 2}, c.scale = 2;
       },
       R"(channel 1 ("Mode"): poly replaces scale and offset; give one or the other)"},
      {"poly and offset",
       [](ChannelDefinition& c) {
         c.poly = {1, 2}, c.offset = -1;
       },
       R"(channel 1 ("Mode"): poly replaces scale and offset; give one or the other)"},
      {"decimals -1", [](ChannelDefinition& c) { c.decimals = -1; },
       R"(channel 1 ("Mode"): decimals must be 0..9, not -1)"},
      {"decimals 10", [](ChannelDefinition& c) { c.decimals = 10; },
       R"(channel 1 ("Mode"): decimals must be 0..9, not 10)"},
      {"states without states", [](ChannelDefinition& c) { c.states.clear(), c.other_state.reset(); },
       R"(channel 1 ("Mode"): display "states" needs a states table)"},
      {"states on decimals", [](ChannelDefinition& c) { c.display = ValueDisplay::kDecimals; },
       R"(channel 1 ("Mode"): states are shown only with display = "states")"},
      {"only * on a switch",
       [](ChannelDefinition& c) { c.states.clear(), c.display = ValueDisplay::kSwitch; },
       R"(channel 1 ("Mode"): states are shown only with display = "states")"},
      {"empty state text", [](ChannelDefinition& c) { c.states[1].text.clear(); },
       R"(channel 1 ("Mode"): the text of state 1 is empty)"},
      {"empty * text", [](ChannelDefinition& c) { c.other_state = ""; },
       R"(channel 1 ("Mode"): the text of state "*" is empty)"},
      {"line break in a state", [](ChannelDefinition& c) { c.states[0].text = "A\r"; },
       R"(channel 1 ("Mode"): the text of state 0 holds a line break or control character)"},
      {"repeated state", [](ChannelDefinition& c) { c.states[1].value = 0; },
       R"(channel 1 ("Mode"): state 0 is given twice)"},
      {"states out of order", [](ChannelDefinition& c) { c.states[1].value = -1; },
       R"(channel 1 ("Mode"): the states are not in ascending order of their values)"},
      {"a second onboard time",
       [](ChannelDefinition& c) {
         c.display = ValueDisplay::kOnboardTime, c.states.clear(), c.other_state.reset();
       },
       R"(channel 1 ("Mode"): a second onboard-time channel (channel 0 is the onboard time))"},
      {"repeated name", [](ChannelDefinition& c) { c.caption = "Clock"; },
       R"(channel 1 ("Clock"): its name "Clock" is channel 0's too)"},
  };
  // The clock covers bits 1 to 32 and overlaps the good channel's bits 9 to 24. The pair still
  // passes, so overlapping fields are allowed.
  ChannelDefinition clock = Field(1, 32, true);
  clock.caption = "Clock";
  clock.display = ValueDisplay::kOnboardTime;
  // With the unchanged pair passing, each case's message can only come from its own change.
  ASSERT_EQ(CheckDefinition(std::vector{clock, GoodChannel()}), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelDefinition bad = GoodChannel();
    // The change is applied to a fresh copy, so the cases do not affect one another.
    c.change(bad);
    const std::vector<ChannelDefinition> channels{clock, bad};
    EXPECT_EQ(CheckDefinition(channels), c.message);
    // The constructor must throw the same message that CheckDefinition returns. ADD_FAILURE fires
    // if it returns normally.
    try {
      Definition("test", "1", channels);
      ADD_FAILURE() << "a definition was made";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(DefinitionChecks, DefinitionTextIsUtf8WithoutControls) {
  // Empty text and well-formed multi-byte UTF-8 sequences are accepted.
  for (const char* good : {"", "Battery #0", "°C", "\xE2\x82\xAC", "\xF0\x9F\x9B\xB0", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsDefinitionText(good)) << good;
  }
  // A tab, a line break and DEL are refused as controls, and the remaining strings as byte
  // sequences that break UTF-8's rules.
  for (const char* bad : {"\t", "a\nb", "\x7F", "\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xC3", "\xE2\x82", "\xC3\x28"}) {
    EXPECT_FALSE(IsDefinitionText(bad)) << bad;
  }
}

TEST(DefinitionChecks, CountsAndNamesThatDifferOnlyByUnit) {
  // A definition needs at least one channel.
  EXPECT_EQ(CheckDefinition({}), "a definition needs at least one channel");
  // Exactly kMaxChannels channels with distinct captions pass, and one more is refused with both
  // counts in the message.
  std::vector<ChannelDefinition> many(kMaxChannels, Field(1, 8));
  for (std::size_t i = 0; i < many.size(); ++i) many[i].caption = "C" + std::to_string(i);
  EXPECT_EQ(CheckDefinition(many), "");
  many.push_back(Field(1, 8));
  many.back().caption = "one more";
  EXPECT_EQ(CheckDefinition(many), "a definition holds at most 1000 channels, not 1001");

  // The same caption with different units makes different names; the same
  // caption and unit do not.
  ChannelDefinition a = Field(1, 8);
  a.caption = "Battery";
  a.unit = "V";
  ChannelDefinition b = a;
  b.unit = "A";
  // The same caption with different units gives distinct names, so it passes.
  EXPECT_EQ(CheckDefinition(std::vector{a, b}), "");
  b.unit = "V";
  EXPECT_EQ(CheckDefinition(std::vector{a, b}),
            R"x(channel 1 ("Battery"): its name "Battery (V)" is channel 0's too)x");
  // A caption that reads as another's name: "X (V)" without unit and "X" in V.
  ChannelDefinition c = Field(1, 8);
  // A caption that already reads "Battery (V)" collides with "Battery" in V, because names are
  // compared as whole texts.
  c.caption = "Battery (V)";
  EXPECT_EQ(CheckDefinition(std::vector{a, c}),
            R"x(channel 1 ("Battery (V)"): its name "Battery (V)" is channel 0's too)x");
}

// The built-in definition against readers of its own rows that share nothing
// with its field plans: the bit text of the packet and the row-by-row field
// reader, for random packets.
TEST(BuiltInDefinition, DecodesAsItsRowsReadBitByBit) {
  const Definition& def = BuiltInDefinition();
  ASSERT_EQ(def.channelCount(), 110);
  EXPECT_EQ(def.name(), "QUORVEL-4 housekeeping");
  EXPECT_EQ(def.version(), "2018-02-25");
  EXPECT_EQ(def.onboardTimeChannel(), def.FindByName("Onboard time UTC (s)"));

  // Another fixed seed, so the 2000 packets are the same on every run.
  std::mt19937_64 rng(42);
  std::vector<double> expected(110);
  std::vector<double> values(110);
  for (int round = 0; round < 2000; ++round) {
    Packet p = RandomPacket(rng);
    // In every odd round each byte is masked with a random subset of 0x11. This leaves sparse bit
    // patterns and values near zero alongside the dense random ones.
    if (round % 2) {
      for (auto& b : p) b &= static_cast<std::uint8_t>(rng() & 0x11);
    }
    // The expected values come from the bit text of the packet, a path that does not use the
    // definition's field plans.
    test::DecodePacketValuesViaBitText(p, expected);
    def.DecodeValues(p, values);
    for (ChannelIndex k : def.Channels()) {
      // memcmp compares the doubles' bytes, so the two paths must give the very same bits,
      // including a zero's sign, not merely values that compare equal.
      ASSERT_EQ(std::memcmp(&values[k], &expected[k], sizeof(double)), 0) << "channel " << k.number();
      // RawValue must also agree with ReadChannelField reading the channel's row field by field.
      ASSERT_EQ(def.RawValue(p, k), ReadChannelField(p, def.channel(k)).raw) << "channel " << k.number();
    }
  }
}

// A few values of the sample pass, pinned as the panel shows them: they must
// stay whatever becomes of the code the definition replaced.
TEST(BuiltInDefinition, KnownValuesOfTheSamplePass) {
  std::ifstream in(std::string(QUORVEL_SAMPLES_DIR) + "/pass-sample.kss", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TelemetrySession session;
  // LoadKissFile feeds the sample's bytes into the session, which keeps the decoded records in its
  // store.
  test::LoadKissFile(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), session);
  // Records are numbered from 1, so at least 300 are needed for record 300 to exist.
  ASSERT_GE(session.RecordCount(), 300u);
  const Definition& def = BuiltInDefinition();
  struct Pin {
    std::size_t record;
    int channel;
    const char* text;
  };
  const Pin pins[] = {
      {1, 0, "5.90"},                    // Solar array bus (V)
      {1, 4, "4.02"},                    // Battery #0 (V)
      {1, 33, "19.34"},                  // Battery #0 (°C)
      {1, 40, "9600"},                   // TX baudrate (bps)
      {1, 52, "13.12.2026 10:00:00"},    // Onboard time UTC (s)
      {1, 53, "1234567"},                // OBDH uptime (s)
      {1, 60, "TRX1"},                   // Com system mode
      {1, 62, "ACT"},                    // Satellite mode
      {1, 74, "0.04"},                   // ACS quaternion X
      {1, 81, "37230"},                  // MFS #0: Vector X (nT)
      {1, 100, "6335"},                  // X Position ECI (km)
      {100, 0, "5.65"},                  // Solar array bus (V)
      {100, 33, "20.56"},                // Battery #0 (°C)
      {100, 52, "13.12.2026 10:16:30"},  // Onboard time UTC (s)
      {100, 74, "0.10"},                 // ACS quaternion X
      {100, 81, "1230"},                 // MFS #0: Vector X (nT)
      {300, 4, "3.89"},                  // Battery #0 (V)
      {300, 52, "13.12.2026 10:49:50"},  // Onboard time UTC (s)
      {300, 100, "5848"},                // X Position ECI (km)
  };
  std::vector<double> values(static_cast<std::size_t>(def.channelCount()));
  for (const Pin& pin : pins) {
    const TelemetryRecord& r = session.store().record(pin.record);
    // Values are decoded afresh from each record's stored packet, so these pins test the
    // definition's decoding and display.
    def.DecodeValues(r.packet, values);
    const ChannelIndex k = *def.FromNumber(pin.channel);
    // The text is compared with '.' as the separator, as the panel shows it.
    EXPECT_EQ(def.DisplayText(k, values[k], '.'), pin.text)
        << "record " << pin.record << ", " << def.ChannelName(k);
  }
}

TEST(BuiltInDefinition, CarriesTheShippedFileByteForByte) {
  std::ifstream in(std::string(QUORVEL_SAMPLES_DIR) + "/../definitions/quorvel4.toml", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The compiled-in text must equal the shipped definitions/quorvel4.toml byte for byte, so
  // editing one without the other fails here.
  EXPECT_EQ(BuiltInDefinitionText(), shipped);
}

}  // namespace
}  // namespace quorvel
