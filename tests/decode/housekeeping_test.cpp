// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/housekeeping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode_test_support.h"
#include "tests/decode/bit_text_reference.h"

namespace quorvel {
namespace {

using test::Calibrated;
using test::HousekeepingFrame;
using test::Join;
using test::OtherFrame;

using Values = std::vector<double>;

// Sets packet bit b (from 1): frame byte 13 + (b - 1) div 8, weight
// 2^(7 - (b - 1) mod 8); in the packet that is byte (b - 1) div 8.
void SetPacketBit(Bytes& packet, int b) {
  // Packet bits count from 1 at the most significant bit of byte 0. For b = 12, (b - 1) / 8 = 1
  // and 0x80 >> 3 = 0x10, so bit 12 is weight 16 of packet byte 1. The OR leaves bits set by
  // earlier calls in place.
  packet[(b - 1) / 8] |= static_cast<std::uint8_t>(0x80 >> ((b - 1) % 8));
}

// For each channel alone, all of its bits are set and every other bit is left clear. Every other
// channel must then decode as its calibrated zero, so a field that starts or ends one bit off, or
// that overlaps a neighbour, shows up in some other channel's value.
TEST(DecodePacket, EachFieldSitsAtItsOwnBits) {
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    SCOPED_TRACE("channel " + std::to_string(k));
    Bytes packet(kPacketSize, 0);
    // Bits run from first_bit up to first_bit + bits - 1, numbered from 1 as SetPacketBit expects
    // them.
    for (int b = BuiltInDefinition().channel(k).first_bit; b < BuiltInDefinition().channel(k).first_bit + BuiltInDefinition().channel(k).bits; ++b) {
      SetPacketBit(packet, b);
    }
    // A 32-bit field is read as signed, so all of its bits set is raw -1, as the signed cases
    // below show. A narrower field gives 2^bits - 1; for example, 12 bits give 4095.
    const std::int64_t all_ones =
        BuiltInDefinition().channel(k).bits == 32 ? -1 : (std::int64_t{1} << BuiltInDefinition().channel(k).bits) - 1;
    Values fast = test::NoValues(), reference = test::NoValues();
    BuiltInDefinition().DecodeValues(packet, fast);
    test::DecodePacketValuesViaBitText(packet, reference);
    for (ChannelIndex j : BuiltInDefinition().Channels()) {
      // Expected values go through calibration, so a channel whose bits are all clear need not
      // read 0: battery #0's temperature calibrates raw 0 to -50.
      const double want = Calibrated(j, j == k ? all_ones : 0);
      EXPECT_EQ(fast[j], want) << "channel " << j;
      EXPECT_EQ(reference[j], want) << "channel " << j << " (bit text)";
    }
  }
}

TEST(DecodePacket, FirstChannelsStraddleTheFirstBytes) {
  // The solar array bus voltage is packet byte 1 and the upper nibble of
  // byte 2; the antenna releases and the gyroscope are the bits of weight 8, 4
  // and 2 in byte 2; battery #0's voltage starts at the bit of weight 1.
  Bytes packet(kPacketSize, 0);
  // Traced by hand: 0xAB and the upper nibble C of 0xC9 give 0xABC. The lower nibble 1001 sets
  // weight 8 (release #0) and weight 1, the first battery voltage bit, while weights 4 and 2 stay
  // clear.
  packet[0] = 0xAB;
  packet[1] = 0xC9;  // 1100 1001
  Values v = test::NoValues();
  BuiltInDefinition().DecodeValues(packet, v);
  // RawValue reads the field before calibration, so the expectation is the bit pattern itself
  // rather than volts.
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::Channel("Solar array bus (V)")), 0xABC);
  EXPECT_EQ(v[test::Channel("Antenna release #0")], 1);
  EXPECT_EQ(v[test::Channel("Antenna release #1")], 0);
  EXPECT_EQ(v[test::Channel("Gyroscope #1")], 0);
  // Only the battery field's first bit is set and every later byte is zero, so its raw value is
  // that bit's weight, 0x800, the top bit of a 12-bit field.
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::Channel("Battery #0 (V)")), 0x800);
}

// The decoder is checked against the bit-text reference on random packets, and the fixed seed
// makes any failing packet number repeat from run to run.
TEST(DecodePacket, FastReadingEqualsBitTextReadingOnRandomPackets) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes packet(kPacketSize);
  for (int n = 0; n < 20000; ++n) {
    // Every byte is redrawn, so each of the 20000 packets sets a fresh mix of bits across all
    // fields.
    for (auto& b : packet) b = static_cast<std::uint8_t>(byte(rng));
    Values fast = test::NoValues(), reference = test::NoValues();
    BuiltInDefinition().DecodeValues(packet, fast);
    test::DecodePacketValuesViaBitText(packet, reference);
    // memcmp compares the doubles bit for bit, which is stricter than ==: == treats -0.0 and 0.0
    // as equal and NaN as unequal to itself. ASSERT stops at the first packet that differs.
    ASSERT_EQ(std::memcmp(fast.data(), reference.data(), fast.size() * sizeof(double)), 0) << "packet " << n;
  }
}

// Each case packs one raw value into an otherwise NoRawValues packet with PackPacket and checks
// the decoded, calibrated value exactly.
TEST(DecodePacket, SignedThirtyTwoBitFieldsAndWideUnsignedOnes) {
  struct Case {
    ChannelIndex k;
    std::int64_t raw;
    double value;
  };
  // Raw INT32_MIN on a 32-bit field decodes to -2147483648, while 65535 on the 16-bit rate field
  // stays 65535, so the 32-bit fields are sign-extended and that 16-bit one is not. The other
  // cases check scale and offset: MFS raw 65535 gives 655350, and battery temperature raw 0 gives
  // -50.
  const Case cases[] = {
      {test::Channel("Onboard time UTC (s)"), -1, -1},
      {test::Channel("Onboard time UTC (s)"), INT32_MIN, -2147483648.0},
      {test::Channel("Onboard time UTC (s)"), INT32_MAX, 2147483647.0},
      {test::Channel("OBDH uptime (s)"), -2, -2},
      {test::Channel("PCU uptime (s)"), INT32_MIN, -2147483648.0},
      {test::Channel("Housekeeping rate (s)"), 65535, 65535},  // 16 bits all set are never -1
      {test::Channel("MFS #0: Vector X (nT)"), 65535, 655350},
      {test::Channel("Battery #0 (°C)"), 4095, 4095 * 0.244140625 - 50},
      {test::Channel("Battery #0 (°C)"), 0, -50},
      {test::Channel("RX TNC quality byte (dB)"), 0, 1.573172},
      {test::Channel("Solar array bus (V)"), 4095, 4095 * 0.001619779146},
      {test::Channel("Free pages"), 32767, 32767},
  };
  for (const Case& c : cases) {
    RawValues raw = NoRawValues(BuiltInDefinition());
    raw[c.k] = c.raw;
    Values v = test::NoValues();
    BuiltInDefinition().DecodeValues(PackPacket(raw), v);
    // EXPECT_EQ on doubles is exact, so an expectation such as 4095 * 0.244140625 - 50 must come
    // out as the very same double the decoder produces.
    EXPECT_EQ(v[c.k], c.value) << "channel " << c.k << " raw " << c.raw;
  }
  RawValues raw = NoRawValues(BuiltInDefinition());
  raw[test::Channel("Solar array bus (V)")] = 4095;
  Values v = test::NoValues();
  BuiltInDefinition().DecodeValues(PackPacket(raw), v);
  // As a check in plain units, 4095 counts times 0.001619779146 V comes to about 6.633 V at full
  // scale.
  EXPECT_NEAR(v[test::Channel("Solar array bus (V)")], 6.633, 0.001);
}

// A packet one byte shorter than kPacketSize is refused with std::invalid_argument by both
// decoders rather than read past its end.
TEST(DecodePacket, RefusesAShortPacket) {
  const Bytes short_packet(kPacketSize - 1, 0);
  Values v = test::NoValues();
  EXPECT_THROW(BuiltInDefinition().DecodeValues(short_packet, v), std::invalid_argument);
  EXPECT_THROW(test::DecodePacketValuesViaBitText(short_packet, v), std::invalid_argument);
}

// The onboard clock field holds signed seconds: -1 lies one second before raw 0, and both ends of
// the 32-bit range still format as full date texts.
TEST(DecodeBlock, OnboardTimeFromTheSignedClockBits) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {-1, "31.12.1999 23:59:59"},        {0, "01.01.2000 00:00:00"},
      {INT32_MIN, "13.12.1931 20:45:52"}, {INT32_MAX, "19.01.2068 03:14:07"},
      {570000000, "23.01.2018 05:20:00"},
  };
  const test::SteppingClock clock;
  for (const Case& c : cases) {
    // All four frames carry the same clock value, and only record 1 is checked.
    FrameFields hk = HousekeepingFrame(1);
    hk.raw[test::OnboardTimeChannel()] = c.seconds;
    TelemetryStore store;
    // DecodeBlock returns how many records it added to the store.
    ASSERT_EQ(DecodeBlock(BuildBlock({hk, hk, hk, hk}), BuiltInDefinition(), store, clock), 4u);
    EXPECT_EQ(OnboardTimeText(store.record(1).obc_time, TimeForm::kOnboard), c.text);
    // The stored value is the signed seconds as a double, so a negative clock stays negative.
    EXPECT_EQ(store.record(1).values[test::OnboardTimeChannel()], static_cast<double>(c.seconds));
  }
}

// Each frame's tag lands in kTagChannel. Store records are numbered from 1, so record n holds the
// nth frame.
TEST(DecodeBlock, FourHousekeepingFramesGiveFourRecordsInFrameOrder) {
  TelemetryStore store;
  const test::SteppingClock clock;
  const Bytes block = BuildBlock(
      {HousekeepingFrame(11), HousekeepingFrame(22), HousekeepingFrame(33), HousekeepingFrame(44)});
  ASSERT_EQ(block.size(), kBlockSize);
  EXPECT_EQ(DecodeBlock(block, BuiltInDefinition(), store, clock), 4u);
  ASSERT_EQ(store.RecordCount(), 4u);
  const double tags[] = {11, 22, 33, 44};
  for (std::size_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(store.record(n).values[test::kTagChannel], tags[n - 1]);
    // Each record reads the clock for itself.
    EXPECT_EQ(TimeText(store.record(n).rx_time, TimeForm::kReceive),
              "2018-02-25 14:03:07.00" + std::to_string(n - 1));
  }
}

// How a block is cut into frames decides which records it yields.
TEST(DecodeBlock, FrameCuttingRules) {
  const Bytes marker(kSyncMarker.begin(), kSyncMarker.end());
  // A frame with the marker pattern inside its data (frame bytes 50..53).
  FrameFields hk_with_marker = HousekeepingFrame(2);
  Bytes frame_with_marker = BuildFrame(hk_with_marker);
  // The 4 skips the marker that BuildFrame puts at the start of every frame (the same 4 bytes
  // erased from fake_frame below). The copy therefore lands inside the data, and cutting at
  // markers splits this frame in two.
  std::copy(marker.begin(), marker.end(), frame_with_marker.begin() + 4 + 49);

  // A whole housekeeping frame body without its marker.
  Bytes fake_frame = BuildFrame(HousekeepingFrame(9));
  // Placed in front of a block's first marker, this body can only be the piece before that marker.
  fake_frame.erase(fake_frame.begin(), fake_frame.begin() + 4);

  struct Case {
    const char* what;
    Bytes block;
    std::vector<double> tags;  // tags of the records, in order
  };
  // Pads the joined frames with zeros up to kBlockSize; the padding becomes the tail of the last
  // frame.
  auto block_of = [](Bytes b) {
    b.resize(kBlockSize, 0);
    return b;
  };
  // The second frame argument is the frame length the case names use: four 140-byte frames plus a
  // 20-byte one fill 580 bytes before padding. The cases show that only the first four frames
  // after the first marker yield records, and that a housekeeping frame needs 138 bytes. Any frame
  // under 8 bytes ends the decoding, while an 8-byte frame of another APID is skipped.
  const Case cases[] = {
      {"APIDs 0,1,0,3",
       BuildBlock({HousekeepingFrame(1), OtherFrame(1), HousekeepingFrame(3), OtherFrame(3)}),
       {1, 3}},
      {"no marker at all", Bytes(kBlockSize, 0x55), {}},
      {"two markers are two frames",
       block_of(Join(BuildFrame(HousekeepingFrame(1, 200)), BuildFrame(HousekeepingFrame(2, 200)))),
       {1, 2}},
      {"bytes before the first marker look like a frame but are never decoded",
       block_of(Join(fake_frame, BuildFrame(HousekeepingFrame(1)), BuildFrame(HousekeepingFrame(2)))),
       {1, 2}},
      {"frame 4 ends at a fifth marker",
       block_of(Join(BuildFrame(HousekeepingFrame(1, 140)), BuildFrame(HousekeepingFrame(2, 140)),
                     BuildFrame(HousekeepingFrame(3, 140)), BuildFrame(HousekeepingFrame(4, 140)),
                     BuildFrame(HousekeepingFrame(5, 20)))),
       {1, 2, 3, 4}},
      {"a housekeeping frame in the fifth piece is ignored",
       block_of(Join(BuildFrame(OtherFrame(1, 8)), BuildFrame(OtherFrame(2, 8)), BuildFrame(OtherFrame(3, 8)),
                     BuildFrame(OtherFrame(4, 8)), BuildFrame(HousekeepingFrame(5)))),
       {}},
      {"a marker inside frame 2 cuts it short and ends the decoding",
       block_of(Join(BuildFrame(HousekeepingFrame(1)), frame_with_marker, BuildFrame(HousekeepingFrame(3)))),
       {1}},
      {"a housekeeping frame of 137 bytes leaves no record and ends the decoding",
       block_of(Join(BuildFrame(HousekeepingFrame(1)), BuildFrame(HousekeepingFrame(2, 137)),
                     BuildFrame(HousekeepingFrame(3)), BuildFrame(HousekeepingFrame(4)))),
       {1}},
      {"a housekeeping frame of exactly 138 bytes is decoded",
       block_of(Join(BuildFrame(HousekeepingFrame(1, 138)), BuildFrame(OtherFrame(2)))),
       {1}},
      {"a frame shorter than 8 bytes ends the decoding",
       block_of(Join(BuildFrame(OtherFrame(1, 7)), BuildFrame(HousekeepingFrame(2)))),
       {}},
      {"a short frame of another APID does not end the decoding",
       block_of(Join(BuildFrame(OtherFrame(1, 8)), BuildFrame(HousekeepingFrame(2)))),
       {2}},
  };
  const test::SteppingClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.block.size(), kBlockSize);
    TelemetryStore store;
    // The return value must equal the number of records stored, case by case.
    EXPECT_EQ(DecodeBlock(c.block, BuiltInDefinition(), store, clock), c.tags.size());
    ASSERT_EQ(store.RecordCount(), c.tags.size());
    for (std::size_t n = 1; n <= c.tags.size(); ++n) {
      EXPECT_EQ(store.record(n).values[test::kTagChannel], c.tags[n - 1]) << "record " << n;
    }
  }
}

// A block of any size other than kBlockSize is rejected whole: nothing is decoded, and the four
// records already in the store stay as they were.
TEST(DecodeBlock, OnlyBlocksOfExactly600BytesAreDecoded) {
  const test::SteppingClock clock;
  const Bytes good =
      BuildBlock({HousekeepingFrame(1), HousekeepingFrame(2), HousekeepingFrame(3), HousekeepingFrame(4)});
  TelemetryStore store;
  ASSERT_EQ(DecodeBlock(good, BuiltInDefinition(), store, clock), 4u);
  for (std::size_t size : {std::size_t{0}, std::size_t{599}, std::size_t{601}, std::size_t{1200}}) {
    Bytes other = good;
    other.resize(size, 0);
    EXPECT_EQ(DecodeBlock(other, BuiltInDefinition(), store, clock), 0u) << size << " bytes";
    EXPECT_EQ(store.RecordCount(), 4u);
  }
  EXPECT_EQ(store.record(4).values[test::kTagChannel], 4);
}

// Cutting at n markers gives n + 1 pieces, and the marker bytes never belong to a piece.
TEST(CutAtSyncMarkers, PiecesAroundNonOverlappingMarkers) {
  const Bytes m(kSyncMarker.begin(), kSyncMarker.end());
  const Bytes bytes = Join(Bytes{0xAA}, m, Bytes{0xBB, 0x1A, 0xCF, 0xFC}, m, Bytes{0x1A}, m);
  const std::vector<ByteView> pieces = CutAtSyncMarkers(bytes);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(Bytes(pieces[0].begin(), pieces[0].end()), (Bytes{0xAA}));
  EXPECT_EQ(Bytes(pieces[1].begin(), pieces[1].end()), (Bytes{0xBB, 0x1A, 0xCF, 0xFC}));  // a partial marker
  EXPECT_EQ(Bytes(pieces[2].begin(), pieces[2].end()), (Bytes{0x1A}));  // 1A before a marker stays data
  EXPECT_TRUE(pieces[3].empty());

  // An empty input still gives one piece. Six markers back to back give seven pieces, so adjacent
  // markers and markers at either end each count.
  EXPECT_EQ(CutAtSyncMarkers(Bytes{}).size(), 1u);
  EXPECT_EQ(CutAtSyncMarkers(m).size(), 2u);
  EXPECT_EQ(CutAtSyncMarkers(Join(m, m, m, m, m, m)).size(), 7u);
}

}  // namespace
}  // namespace quorvel
