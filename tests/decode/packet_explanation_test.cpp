// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/packet_explanation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/housekeeping.h"
#include "decode/packet_field.h"
#include "decode/session.h"
#include "tests/decode/decode_test_support.h"
#include "tests/decode/hand_packet.h"

namespace quorvel {
namespace {

// getline strips each newline, and a final newline does not add an empty last element, so the size
// counts text lines exactly.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The record the decoder makes of a block whose first frame carries `packet`.
TelemetryRecord DecodedRecord(const std::array<std::uint8_t, kPacketSize>& packet) {
  // Only frame 0 is housekeeping, so decoding yields exactly one record, and that record is record
  // 1 of a fresh store.
  Bytes block = BuildBlock({test::HousekeepingFrame(0), test::OtherFrame(1), test::OtherFrame(2), test::OtherFrame(3)});
  // Overwrites the first frame's packet bytes inside the built block, so the decoder reads
  // `packet` rather than what the frame builder packed.
  std::copy(packet.begin(), packet.end(), block.begin() + 4 + kPacketFirstByte - 1);
  TelemetryStore store;
  const test::SteppingClock clock;
  EXPECT_EQ(DecodeBlock(block, BuiltInDefinition(), store, clock), 1u);
  return store.record(1);
}

TEST(PacketField, ReadsFieldsWorkedOutByHand) {
  const auto packet = test::HandPacket();
  struct Case {
    ChannelIndex channel;
    std::uint32_t bits;
    std::int64_t raw;
  };
  // Unsigned fields read the bits as they stand: 0xABC is 2748. Signed 32-bit fields use two's
  // complement, so 0xFFFFFFFF is -1 and 0x80000001 is -2147483648 + 1 = -2147483647.
  for (const Case& c : std::initializer_list<Case>{
           {test::Channel("Solar array bus (V)"), 0xABC, 2748},              // the first channel
           {test::Channel("Antenna release #0"), 0, 0},                          // one bit
           {test::Channel("Antenna release #1"), 1, 1},
           {test::Channel("Battery #0 (V)"), 0xA5C, 2652},                   // across two byte edges
           {test::Channel("Battery #1 (V)"), 0x800, 2048},                   // only its first bit set
           {test::Channel("Onboard time UTC (s)"), 0xFFFFFFFF, -1},                 // signed 32 bits
           {test::Channel("OBDH uptime (s)"), 0x80000001, -2147483647},
           {test::Channel("Magn coil X polarity"), 0, 0},                        // right after a 32-bit field
           {test::Channel("Free pages"), 0, 0},
           {test::Channel("Desired quatern SC"), 0xBEEF, 48879},                // the last channel
       }) {
    SCOPED_TRACE(BuiltInDefinition().channel(c.channel).caption);
    const FieldReading r = ReadChannelField(packet, BuiltInDefinition().channel(c.channel));
    EXPECT_EQ(r.bits, c.bits);
    EXPECT_EQ(r.raw, c.raw);
  }
}

// The decoder's values come from the same bits as the row-by-row reading.
TEST(PacketField, AgreesWithTheDecoderOnEveryChannel) {
  // The fixed seed makes the 20 random packets repeatable, so any failure can be reproduced.
  std::mt19937_64 rng(7);
  for (int n = 0; n < 20; ++n) {
    const RawValues raw = test::RandomRaw(rng);
    const Bytes packet = PackPacket(raw);
    std::vector<double> values = test::NoValues();
    BuiltInDefinition().DecodeValues(packet, values);
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      const FieldReading r = ReadChannelField(packet, BuiltInDefinition().channel(k));
      ASSERT_EQ(r.raw, raw[k]) << BuiltInDefinition().channel(k).caption;
      ASSERT_EQ(r.raw, BuiltInDefinition().RawValue(packet, k)) << BuiltInDefinition().channel(k).caption;
      // Exact equality holds only if the decoder computes raw times scale plus offset in this same
      // order.
      ASSERT_EQ(static_cast<double>(r.raw) * BuiltInDefinition().channel(k).scale + BuiltInDefinition().channel(k).offset, values[k]);
    }
  }
}

TEST(PacketField, WritesRawBitsInHexAndBinary) {
  struct Case {
    std::uint32_t bits;
    int width;
    const char* hex;
    const char* binary;
  };
  // Hex always has ceil(width / 4) digits and binary exactly width digits, both zero-padded. For
  // example, 0x7 at width 10 gives three hex digits, "007", and ten binary digits.
  for (const Case& c : std::initializer_list<Case>{
           {0, 1, "0", "0"},
           {1, 1, "1", "1"},
           {0x5, 3, "5", "101"},
           {0xA5C, 12, "A5C", "101001011100"},
           {0x7, 10, "007", "0000000111"},            // ceil(10 / 4) digits, leading zeros kept
           {0x7FFF, 15, "7FFF", "111111111111111"},
           {0x80000001, 32, "80000001", "10000000000000000000000000000001"},
       }) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(FieldHexText(c.bits, c.width), c.hex);
    EXPECT_EQ(FieldBinaryText(c.bits, c.width), c.binary);
  }
}

// Fields may overlap (a flag inside a word): a bit belongs to the first row
// that holds it.
TEST(PacketField, ABitBelongsToTheFirstRowThatHoldsIt) {
  // Bits are numbered from 1. Word covers bits 1 to 16, Flag bit 5, and Next bits 17 to 20.
  const ChannelDefinition word{.caption = "Word", .unit = "", .first_bit = 1, .bits = 16, .scale = 1, .offset = 0};
  const ChannelDefinition flag{.caption = "Flag", .unit = "", .first_bit = 5, .bits = 1, .scale = 1, .offset = 0};
  const ChannelDefinition next{.caption = "Next", .unit = "", .first_bit = 17, .bits = 4, .scale = 1, .offset = 0};
  const std::array<ChannelDefinition, 3> word_first{word, flag, next};
  const std::array<ChannelDefinition, 3> flag_first{flag, word, next};
  struct Case {
    std::span<const ChannelDefinition> rows;
    int bit;
    std::optional<std::size_t> row;
  };
  // With the word first, bit 5 goes to the word (row 0). With the flag first, bit 5 goes to the
  // flag while bits 4 and 6 still go to the word (row 1). Bit 21 lies past every row and bit 0
  // precedes them all, so neither has a row.
  for (const Case& c : std::initializer_list<Case>{
           {word_first, 1, 0}, {word_first, 5, 0}, {word_first, 16, 0}, {word_first, 17, 2}, {word_first, 20, 2},
           {word_first, 21, std::nullopt}, {word_first, 0, std::nullopt},
           {flag_first, 5, 0}, {flag_first, 4, 1}, {flag_first, 6, 1},
       }) {
    SCOPED_TRACE(c.bit);
    EXPECT_EQ(RowAtBit(c.rows, c.bit), c.row);
  }
  // Today's channels lie side by side: every bit up to 1004 is one channel's,
  // the last four bits nobody's.
  EXPECT_EQ(RowAtBit(BuiltInDefinition().channels(), 1), 0u);
  // Free pages covers bits 974 to 988 and Desired quatern SC bits 989 to 1004. The packet's 126
  // bytes hold 1008 bits, so bits 1005 to 1008 belong to no row.
  EXPECT_EQ(RowAtBit(BuiltInDefinition().channels(), 1004), 109u);
  EXPECT_EQ(RowAtBit(BuiltInDefinition().channels(), 1005), std::nullopt);
}

TEST(PacketExplanation, SpellsOutARecordAndItsPacket) {
  const TelemetryRecord record = DecodedRecord(test::HandPacket());
  EXPECT_EQ(record.packet, test::HandPacket());
  // The record's own packet copy is what gets explained, not a re-read of the block.
  const std::vector<std::string> lines = TextLines(ExplainRecord(BuiltInDefinition(), record));
  // The header, 110 channels, a blank line, eight lines of 16 bytes (the last of 14).
  ASSERT_EQ(lines.size(), 1u + 110u + 1u + 8u);
  EXPECT_EQ(lines[0], "channel;caption;bit;bits;raw_hex;raw;value");
  struct Case {
    std::size_t line;
    const char* text;
  };
  // The raw_hex column has ceil(bits / 4) digits: one for a single bit, four for the 15-bit Free
  // pages. The hex dump's last line starts at 0x70 and holds 14 bytes, so the packet is 112 + 14 =
  // 126 bytes long.
  for (const Case& c : std::initializer_list<Case>{
           {1 + 0, "0;Solar array bus;1;12;ABC;2748;4.451153093208"},
           {1 + 1, "1;Antenna release #0;13;1;0;0;0"},
           {1 + 2, "2;Antenna release #1;14;1;1;1;1"},
           {1 + 4, "4;Battery #0;16;12;A5C;2652;8.94394032276459"},
           {1 + 9, "9;Battery #1;32;12;800;2048;6.90693430656934"},
           {1 + 52, "52;Onboard time UTC;268;32;FFFFFFFF;-1;-1"},
           {1 + 53, "53;OBDH uptime;300;32;80000001;-2147483647;-2147483647"},
           {1 + 108, "108;Free pages;974;15;0000;0;0"},
           {1 + 109, "109;Desired quatern SC;989;16;BEEF;48879;4.8879"},
           {111, ""},
           {112, "0000: AB C5 4B 9F 00 00 00 00 00 00 00 00 00 00 00 00"},
           {114, "0020: 00 1F FF FF FF F0 00 00 00 20 00 00 00 00 00 00"},
           {119, "0070: 00 00 00 00 00 00 00 00 00 00 00 0B EE F5"},
       }) {
    EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
  }
}

// A little-endian word is read with its first byte lowest, a signed field of
// any width as two's complement over it; the explanation, the decoder and the
// block builder agree on both.
TEST(PacketField, LittleEndianAndOddWidthSignedFields) {
  // Fields are given without scale or offset, so those take their member defaults.
  const std::vector<ChannelDefinition> rows{
      {.caption = "Signed five", .first_bit = 2, .bits = 5, .is_signed = true},
      {.caption = "Word", .first_bit = 9, .bits = 16, .little_endian = true},
      {.caption = "Signed triple", .first_bit = 25, .bits = 24, .is_signed = true, .little_endian = true},
  };
  const Definition definition("fields", "1", rows);
  Bytes packet(kPacketSize, 0);
  // Bit 1 is the top bit of byte 0, so 0x7C puts 11111 in bits 2 to 6. As a signed 5-bit value
  // that is -1.
  packet[0] = 0x7C;  // 0 11111 00
  packet[1] = 0x34;
  packet[2] = 0x12;
  packet[3] = 0xFE;
  packet[4] = 0xFF;
  packet[5] = 0xFF;
  struct Case {
    int channel;
    std::uint32_t bits;
    std::int64_t raw;
  };
  // The bits column shows bytes in packet order (0x3412, 0xFEFFFF). The raw value reverses them
  // for little-endian fields: 0x1234, and 0xFFFFFE, which is -2 in 24-bit two's complement.
  for (const Case& c : {Case{0, 0x1F, -1}, Case{1, 0x3412, 0x1234}, Case{2, 0xFEFFFF, -2}}) {
    SCOPED_TRACE(c.channel);
    // FromNumber yields an optional index, and all three numbers exist in the definition built
    // above.
    const ChannelIndex k = *definition.FromNumber(c.channel);
    const FieldReading r = ReadChannelField(packet, definition.channel(k));
    EXPECT_EQ(r.bits, c.bits);
    EXPECT_EQ(r.raw, c.raw);
    EXPECT_EQ(definition.RawValue(packet, k), c.raw);
  }
  // Packing the raw values rebuilds the same bytes, with every bit outside the three fields left
  // zero.
  EXPECT_EQ(PackPacket(definition, std::vector<std::int64_t>{-1, 0x1234, -2}), packet);
}

// Rows and values come in together, so that another set of channels explains
// a packet the same way.
TEST(PacketExplanation, TakesTheRowsItIsGiven) {
  const ChannelDefinition word{.caption = "Word", .unit = "V", .first_bit = 9, .bits = 16, .scale = 0.5, .offset = 1};
  const ChannelDefinition flag{.caption = "Flag", .unit = "", .first_bit = 12, .bits = 1, .scale = 1, .offset = 0};
  const std::array<ChannelDefinition, 2> rows{word, flag};
  // Word reads bytes 1 and 2 (0x12, 0x34) as 0x1234 = 4660. Flag's bit 12 is the fourth bit of
  // 0x12, which is 1. Byte 0 is covered by no row, so it appears nowhere in the table.
  const std::array<std::uint8_t, 3> packet{0xFF, 0x12, 0x34};
  const std::array<double, 2> values{0x1234 * 0.5 + 1, 1};
  std::string out;
  AppendPacketTable(out, rows, packet, values);
  // The value column prints the supplied values (4660 × 0.5 + 1 = 2331), and the caption appears
  // without its unit.
  EXPECT_EQ(out, "channel;caption;bit;bits;raw_hex;raw;value\n0;Word;9;16;1234;4660;2331\n1;Flag;12;1;1;1;1\n");
  const std::array<double, 1> too_few{1};
  // There must be one value per row; fewer values throw.
  EXPECT_THROW(AppendPacketTable(out, rows, packet, too_few), std::invalid_argument);
}

TEST(PacketExplanation, DumpsAnyLengthSixteenBytesALine) {
  std::vector<std::uint8_t> bytes(17);
  // With i × 15, byte 16 is 240 = 0xF0, so it opens a second line at offset 0010.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 15);
  std::string out;
  AppendHexDump(out, bytes);
  EXPECT_EQ(out,
            "0000: 00 0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1\n"
            "0010: F0\n");
  out.clear();
  // Empty input writes nothing at all, not even an offset.
  AppendHexDump(out, {});
  EXPECT_EQ(out, "");
}

// Every record keeps the packet it was decoded from, also once the store is
// full and reuses its oldest places.
TEST(PacketExplanation, EveryRecordKeepsItsOwnPacket) {
  const test::SteppingClock clock;
  // Capacity 3 against eight housekeeping frames forces the store to reuse places. A statistics
  // limit of 0 keeps no lines, which this test does not need.
  TelemetrySession session(clock, {.capacity = 3, .max_statistics_lines = 0});
  std::mt19937_64 rng(11);
  std::vector<Bytes> packets;
  for (int b = 0; b < 2; ++b) {
    std::array<FrameFields, 4> frames{};
    for (auto& f : frames) {
      // Each frame's tag is its packet's position in `packets`, so every packet is distinct.
      f = test::HousekeepingFrame(static_cast<std::int64_t>(packets.size()));
      f.raw = test::RandomRaw(rng);
      packets.push_back(PackPacket(f.raw));
    }
    session.Ingest(BuildBlock(frames));
  }
  ASSERT_EQ(session.RecordCount(), 3u);
  for (std::size_t n = 1; n <= 3; ++n) {
    const TelemetryRecord& r = session.store().record(n);
    // The store keeps the last three of the eight packets: record n matches packets[5 + n - 1], so
    // record 1 is packets[5].
    const Bytes& expected = packets[packets.size() - 3 + (n - 1)];
    EXPECT_TRUE(std::equal(r.packet.begin(), r.packet.end(), expected.begin(), expected.end())) << "record " << n;
  }
}

}  // namespace
}  // namespace quorvel
