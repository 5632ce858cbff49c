// SPDX-License-Identifier: GPL-3.0-or-later
// The sample recordings under samples/: what the generator makes, what the
// two readers make of them, and whether the values look like a satellite.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/session.h"
#include "input/kiss.h"
#include "input/recording.h"
#include "tools/make-sample/hex_dump_log.h"
#include "tools/make-sample/sample_pass.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

// A fixed clock, so both sessions in a test see the same time.
const FixedClock kClock(ClockReading{{2026, 12, 13, 10, 30, 0}, 0, 0});

// Reads the whole file as binary; a file that cannot be opened records a failure and gives an
// empty string.
std::string ReadSample(const char* name) {
  std::ifstream in(std::string(QUORVEL_SAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a view over the string's bytes without copying; the callers pass a temporary from
// ReadSample, which lives until the end of the full expression and so outlives the load call.
ByteView AsBytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(SampleRecording, CommittedFilesAreWhatTheGeneratorWrites) {
  // Default options produce the 300 blocks that the committed samples hold.
  const std::vector<Bytes> blocks = MakeSamplePass({});
  ASSERT_EQ(blocks.size(), 300u);
  Bytes kiss;
  std::string log;
  for (const Bytes& block : blocks) {
    ASSERT_EQ(block.size(), kBlockSize);
    // Both file forms are rebuilt from the same blocks and must match the committed files byte for
    // byte.
    AppendKissFrame(kiss, block);
    AppendHexDumpPacket(log, block);
  }
  EXPECT_TRUE(ReadSample("pass-sample.kss") == std::string(kiss.begin(), kiss.end()))
      << "samples/pass-sample.kss is stale: run make-sample samples";
  EXPECT_TRUE(ReadSample("pass-sample.txt") == log)
      << "samples/pass-sample.txt is stale: run make-sample samples";
  EXPECT_EQ(log.find('\r'), std::string::npos);  // LF line ends, as on Linux
}

TEST(SampleRecording, BothFormatsGiveTheSameRecords) {
  TelemetrySession from_kiss(kClock), from_log(kClock);
  // The same recording is loaded once as KISS and once as a hex-dump log; each record must come
  // out the same both ways.
  const RecordingOutcome k = test::LoadKissFile(AsBytes(ReadSample("pass-sample.kss")), from_kiss);
  PduLength length;
  const RecordingOutcome p = test::LoadPduLog(AsBytes(ReadSample("pass-sample.txt")), from_log, length);

  EXPECT_EQ(k.blocks_decoded, 300u);
  EXPECT_EQ(k.statistics_lines, 300u);
  EXPECT_EQ(p.log.packets_decoded, 300u);
  EXPECT_EQ(p.log.packets_skipped, 0u);
  EXPECT_EQ(p.statistics_lines, 300u);
  // One to four housekeeping frames per block.
  ASSERT_GE(from_kiss.RecordCount(), 300u);
  ASSERT_LE(from_kiss.RecordCount(), 1200u);
  ASSERT_EQ(from_log.RecordCount(), from_kiss.RecordCount());
  for (std::size_t n = 1; n <= from_kiss.RecordCount(); ++n) {
    ASSERT_EQ(from_log.store().record(n).values, from_kiss.store().record(n).values) << n;
  }
  // Frames of every APID the satellite sends.
  for (int apid : {0, 1, 2, 3, 30, 31}) EXPECT_GT(from_kiss.apids().rows[apid].count, 0u) << apid;
  std::uint64_t frames = 0;
  for (const auto& row : from_kiss.apids().rows) frames += row.count;
  // Every block carries four frames of some APID, whether or not each one becomes a record, so the
  // APID table totals 1200.
  EXPECT_EQ(frames, 4u * 300u);
}

TEST(SampleRecording, ValuesLookLikeTheSatellite) {
  TelemetrySession session(kClock);
  test::LoadKissFile(AsBytes(ReadSample("pass-sample.kss")), session);
  const TelemetryStore& store = session.store();
  ASSERT_GT(store.RecordCount(), 0u);
  EXPECT_EQ(OnboardTimeText(store.record(1).obc_time, TimeForm::kOnboard), "13.12.2026 10:00:00");

  bool saw_shadow = false, saw_sun = false;
  for (std::size_t n = 1; n <= store.RecordCount(); ++n) {
    SCOPED_TRACE(n);
    const auto& v = store.record(n).values;
    // Record n must be at the start time plus n-1 steps; record 3, for example, is two steps after
    // the start.
    EXPECT_EQ(v[test::Channel("Onboard time UTC (s)")], double(kSampleStartSeconds + kSampleStepSeconds * std::int64_t(n - 1)));
    EXPECT_NEAR(v[test::Channel("Solar array bus (V)")], 5.5, 0.6);  // solar array bus
    EXPECT_NEAR(v[test::Channel("Battery #0 (V)")], 4.0, 0.12);      // batteries
    EXPECT_NEAR(v[test::Channel("Battery #1 (V)")], 4.0, 0.12);
    EXPECT_NEAR(v[test::Channel("5V bus (V)")], 5.0, 0.05);      // 5V bus
    EXPECT_NEAR(v[test::Channel("3V3 bus (V)")], 3.3, 0.03);     // 3V3 bus
    EXPECT_NEAR(v[test::Channel("Battery #0 (°C)")], 18, 10);  // battery temperatures
    EXPECT_NEAR(v[test::Channel("Battery #1 (°C)")], 18, 10);
    EXPECT_NEAR(v[test::Channel("Wheel drive electronic (mA)")], 150, 60);  // wheel drive current, mA
    for (int k : {test::Channel("Wheel speed X (rpm)"), test::Channel("Wheel speed Y (rpm)"), test::Channel("Wheel speed Z (rpm)")})
      EXPECT_NEAR(v[k], 3000, 800);  // wheel speeds
    const double norm = std::sqrt(
        v[test::Channel("ACS quaternion X")] * v[test::Channel("ACS quaternion X")] + v[test::Channel("ACS quaternion Y")] * v[test::Channel("ACS quaternion Y")] +
        v[test::Channel("ACS quaternion Z")] * v[test::Channel("ACS quaternion Z")] + v[test::Channel("ACS quaternion SC")] * v[test::Channel("ACS quaternion SC")]);
    EXPECT_NEAR(norm, 1.0, 0.001);        // a unit quaternion
    EXPECT_EQ(v[test::Channel("Com system mode")], 5);  // TRX1
    EXPECT_EQ(v[test::Channel("Satellite mode")], 3);  // ACT
    const double radius =
        std::sqrt(v[test::Channel("X Position ECI (km)")] * v[test::Channel("X Position ECI (km)")] + v[test::Channel("Y Position ECI (km)")] * v[test::Channel("Y Position ECI (km)")] +
                  v[test::Channel("Z Position ECI (km)")] * v[test::Channel("Z Position ECI (km)")]);
    // 6878 km is Earth's mean radius of about 6378 km plus the 500 km altitude.
    EXPECT_NEAR(radius, 6878, 3);  // km, a 500 km orbit
    // Each record from the second on is compared with the one before it.
    if (n > 1) {
      const auto& before = store.record(n - 1).values;
      EXPECT_GT(v[test::Channel("OBDH uptime (s)")], before[test::Channel("OBDH uptime (s)")]);  // uptimes rise
      EXPECT_GT(v[test::Channel("PCU uptime (s)")], before[test::Channel("PCU uptime (s)")]);
      EXPECT_GE(v[test::Channel("Ctr immediate TC")], before[test::Channel("Ctr immediate TC")]);  // command counters never fall
    }
    (v[test::Channel("Shadow flag")] != 0 ? saw_shadow : saw_sun) = true;
  }
  EXPECT_TRUE(saw_shadow);
  EXPECT_TRUE(saw_sun);
}

TEST(SampleRecording, SameSeedSameBlocksOtherSeedOthers) {
  // Identical options must give identical blocks, while changing only the second value must give
  // different ones; larger options must still give blocks of the fixed size.
  EXPECT_EQ(MakeSamplePass({20, 7}), MakeSamplePass({20, 7}));
  EXPECT_NE(MakeSamplePass({20, 7}), MakeSamplePass({20, 8}));
  for (const Bytes& block : MakeSamplePass({200, 99})) {
    ASSERT_EQ(block.size(), kBlockSize);
  }
}

}  // namespace
}  // namespace quorvel
