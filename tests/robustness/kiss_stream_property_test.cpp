// SPDX-License-Identifier: GPL-3.0-or-later
// Property tests of the KISS deframer: whatever a valid stream looks like and
// however it is cut into arrivals, every telemetry frame comes out exactly
// once, in order, and nothing else passes for one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "input/kiss.h"
#include "tests/robustness/stream_fixtures.h"

namespace quorvel::test {
namespace {

std::vector<Bytes> DeframeArrivals(const std::vector<Bytes>& arrivals, std::size_t* junk_frames) {
  std::vector<Bytes> blocks;
  KissDeframer deframer;
  for (const Bytes& a : arrivals) {
    deframer.Feed(a, [&](ByteView data) {
      if (data.size() == kBlockSize) {
        blocks.emplace_back(data.begin(), data.end());
      } else {
        // Only noise gives other frames, and noise is short.
        EXPECT_LT(data.size(), kMaxNoise);
        ++*junk_frames;
      }
    });
  }
  EXPECT_FALSE(deframer.InFrame()) << "the stream ends with a closing FEND";
  return blocks;
}

TEST(KissStreamProperty, EveryFrameOnceInOrderHoweverTheStreamIsShapedAndCut) {
  std::size_t junk = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const TaggedStream s = RandomTaggedStream(seed, 40);
    // Arrivals from single bytes up to several frames at once.
    for (const std::size_t max_arrival : {1u, 7u, 700u, 5000u}) {
      const std::vector<Bytes> got =
          DeframeArrivals(RandomArrivals(s.bytes, seed * 31 + max_arrival, max_arrival), &junk);
      ASSERT_EQ(got.size(), s.blocks.size()) << "seed " << seed << ", arrivals up to " << max_arrival;
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], s.blocks[i])
            << "frame " << i << ", seed " << seed << ", arrivals up to " << max_arrival;
    }
  }
  EXPECT_GT(junk, 0u) << "the streams should have held noise frames";
}

// A KISS frame escapes every byte between its FENDs. A command byte of C0 or
// DB sent bare would end the frame early or escape the first data byte.
TEST(KissStreamProperty, EveryCommandByteSurvivesEncoding) {
  const Bytes data = {0xDC, 0x01, kFend, kFesc, 0xDD};
  for (int command = 0; command < 256; ++command) {
    std::vector<Bytes> frames;
    KissDeframer deframer;
    deframer.Feed(KissEncode(data, static_cast<std::uint8_t>(command)),
                  [&](ByteView d) { frames.emplace_back(d.begin(), d.end()); });
    ASSERT_EQ(frames, std::vector<Bytes>{data}) << "command byte " << command;
  }
}

}  // namespace
}  // namespace quorvel::test
