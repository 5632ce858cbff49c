// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/block_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decode/housekeeping.h"
#include "decode_test_support.h"

namespace quorvel {
namespace {

// Seed 99 makes the 2000 random raw sets the same on every run. Each packed packet must give back
// its raw values and the calibrated values test::Calibrated expects, and ASSERT ends the test at
// the first mismatch.
TEST(PackPacket, RandomRawValuesComeBackFromTheDecoder) {
  std::mt19937_64 rng(99);
  for (int n = 0; n < 2000; ++n) {
    const RawValues raw = test::RandomRaw(rng);
    const Bytes packet = PackPacket(raw);
    ASSERT_EQ(packet.size(), kPacketSize);
    std::vector<double> values = test::NoValues();
    BuiltInDefinition().DecodeValues(packet, values);
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      ASSERT_EQ(BuiltInDefinition().RawValue(packet, k), raw[k]) << "channel " << k;
      ASSERT_EQ(values[k], test::Calibrated(k, raw[k]));
    }
  }
}

// 0x1FFF has 13 ones, so the 12-bit field keeps 0xFFF; reading both antenna channels shows that
// the cut bits neither survive nor spill into the neighbouring one-bit field.
TEST(PackPacket, ValuesAreCutToTheirFieldWidth) {
  RawValues raw = NoRawValues(BuiltInDefinition());
  raw[test::Channel("Antenna release #0")] = 3;            // one bit: only the low bit stays
  raw[test::Channel("Solar array bus (V)")] = 0x1FFF;  // 12 bits
  const Bytes packet = PackPacket(raw);
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::Channel("Solar array bus (V)")), 0xFFF);
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::Channel("Antenna release #0")), 1);
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::Channel("Antenna release #1")), 0);  // the neighbour is untouched
}

TEST(RawForValue, NearestRawStepWithinTheFieldsRange) {
  struct Case {
    ChannelIndex k;
    double value;
    std::int64_t raw;
  };
  // Worked cases: 25.1 °C gives (25.1 + 50) / 0.244140625 ≈ 307.6, rounded to 308, and 14 nT over
  // scale 10 is 1.4, giving 1. Values past a field's range clamp to its ends: 4095 and 0 for the
  // 12-bit unsigned bus field, INT32_MIN and INT32_MAX for the signed 32-bit ones. NaN gives 0.
  const Case cases[] = {
      {test::Channel("Solar array bus (V)"), 6.633, 4095},
      {test::Channel("Solar array bus (V)"), 100, 4095},
      {test::Channel("Solar array bus (V)"), -5, 0},
      {test::Channel("Battery #0 (°C)"), -50, 0},
      {test::Channel("Battery #0 (°C)"), 25.1, 308},
      {test::Channel("RX TNC quality byte (dB)"), 1.573172, 0},
      {test::Channel("MFS #0: Vector X (nT)"), 655350, 65535},
      {test::Channel("MFS #0: Vector X (nT)"), 14, 1},
      {test::Channel("Onboard time UTC (s)"), -1, -1},
      {test::Channel("Onboard time UTC (s)"), -3e9, INT32_MIN},
      {test::Channel("PCU uptime (s)"), 3e9, INT32_MAX},
      {test::Channel("Antenna release #0"), 0.7, 1},
      {test::Channel("Solar array bus (V)"), std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RawForValue(BuiltInDefinition(), c.k, c.value), c.raw) << c.k << " " << c.value;

  // Every raw value's calibrated value leads back to it.
  std::mt19937_64 rng(5);
  // Seed 5 fixes 200 raw sets; calibrating each raw and converting it back must land exactly on
  // that raw, over every channel's width, scale and offset.
  for (int n = 0; n < 200; ++n) {
    const RawValues raw = test::RandomRaw(rng);
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      ASSERT_EQ(RawForValue(BuiltInDefinition(), k, test::Calibrated(k, raw[k])), raw[k]) << "channel " << k;
    }
  }
}

TEST(BuildFrame, HeaderFieldsPacketAndErrorAtTheirBytes) {
  FrameFields fields = test::HousekeepingFrame(77);
  fields.mc = 3;
  fields.vc = 4;
  fields.err = {1, 2, 3, 4};
  const Bytes frame = BuildFrame(fields);
  ASSERT_EQ(frame.size(), 4u + 146u);
  EXPECT_TRUE(std::equal(kSyncMarker.begin(), kSyncMarker.end(), frame.begin()));
  // Frame byte p is frame[3 + p].
  EXPECT_EQ(frame[3 + 3], 3);
  EXPECT_EQ(frame[3 + 4], 4);
  EXPECT_EQ(frame[3 + 8], 0);
  // Bytes 142 and 145 are the first and last of the 146 frame bytes' final four, where the four
  // err bytes land in order.
  EXPECT_EQ(frame[3 + 142], 1);
  EXPECT_EQ(frame[3 + 145], 4);
  const ByteView packet = ByteView(frame).subspan(3 + kPacketFirstByte, kPacketSize);
  // Reading the tag 77 from the slice that starts at kPacketFirstByte shows that the packet sits
  // at its place inside the frame.
  EXPECT_EQ(BuiltInDefinition().RawValue(packet, test::kTagChannel), 77);

  // A short frame leaves out what does not fit; another APID has no packet.
  FrameFields other = test::OtherFrame(5, 10);
  other.raw[test::Channel("Solar array bus (V)")] = 4095;
  other.err = {9, 9, 9, 9};
  const Bytes short_frame = BuildFrame(other);
  ASSERT_EQ(short_frame.size(), 14u);
  EXPECT_EQ(short_frame[3 + 8], 5);
  // Bytes 4 to 13 are ten bytes, nine of them zero, and byte 11 holds the 5, so neither the 4095
  // nor any of err's 9s reached the short frame.
  EXPECT_EQ(std::count(short_frame.begin() + 4, short_frame.end(), 0), 9);
}

TEST(BuildBlock, ExactlySixHundredBytes) {
  const auto f = test::HousekeepingFrame(1);
  EXPECT_EQ(BuildBlock({f, f, f, f}).size(), kBlockSize);
  const auto small = test::OtherFrame(1, 20);
  const Bytes padded = BuildBlock({small, small, small, small});
  ASSERT_EQ(padded.size(), kBlockSize);
  EXPECT_EQ(padded[4 * 24], 0);
  const auto big = test::OtherFrame(1, 200);
  const Bytes cut = BuildBlock({big, big, big, big});
  ASSERT_EQ(cut.size(), kBlockSize);
  EXPECT_EQ(CutAtSyncMarkers(cut).size(), 4u);  // the fourth frame's marker falls away
}

}  // namespace
}  // namespace quorvel
