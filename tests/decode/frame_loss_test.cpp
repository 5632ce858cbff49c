// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/frame_loss.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

// Checks FrameLoss, which takes master channel counts one at a time or four at a time as a block,
// and keeps a tally of gaps and of the frames missing from them. Each case feeds a fresh object,
// so no last count carries over from one case to the next. The second test shows that Reset clears
// both the totals and the last count.
TEST(FrameLoss, TellsGapsAndLostFramesFromTheMasterChannelCount) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> counts;
    std::uint64_t gaps;
    std::uint64_t lost;
  };
  // Counts wrap at 256, so a step is the difference mod 256: 253 to 2 is a step of 5, which is one
  // gap with 4 frames lost. 0 to 127 counts 126 lost. A step of 128 or more, such as 23 back to
  // 16, is taken as a late frame and counts nothing, and a step of 0 counts as a repeat.
  const std::vector<Case> cases = {
      {"steps of one", {0, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
      {"wrap from 255 to 0", {252, 253, 254, 255, 0, 1, 2, 3}, 0, 0},
      {"gap across the wrap", {250, 251, 252, 253, 2, 3, 4, 5}, 1, 4},
      {"0 to 3 lost after 255", {252, 253, 254, 255, 4, 5}, 1, 4},
      {"repeated frame", {5, 6, 6, 7}, 0, 0},
      {"repeated block", {8, 9, 10, 11, 8, 9, 10, 11, 12, 13}, 0, 0},
      {"gap at a block's edge", {0, 1, 2, 3, 8, 9, 10, 11}, 1, 4},
      {"gap inside a block", {0, 1, 2, 3, 4, 5, 7, 8}, 1, 1},
      {"two gaps", {0, 1, 3, 4, 10}, 2, 6},
      {"largest step taken as a loss", {0, 127}, 1, 126},
      {"a step of 128 looks like a late frame", {0, 128}, 0, 0},
      {"a block received late", {20, 21, 22, 23, 16, 17, 18, 19}, 0, 0},
      {"one count alone", {200}, 0, 0},
      {"nothing", {}, 0, 0},
  };
  for (const Case& c : cases) {
    FrameLoss loss;
    for (const std::uint8_t mc : c.counts) loss.Note(mc);
    EXPECT_EQ(loss.gaps(), c.gaps) << c.what;
    EXPECT_EQ(loss.frames_lost(), c.lost) << c.what;
  }
}

TEST(FrameLoss, TakesABlockInFrameOrderAndStartsAfreshAfterReset) {
  FrameLoss loss;
  loss.Note(MasterChannelCounts{252, 253, 254, 255});
  // 255 to 1 is a step of 2, so the four counts of a block are stepped in order just as single
  // notes are.
  loss.Note(MasterChannelCounts{1, 2, 3, 4});  // 0 never came
  EXPECT_EQ(loss.gaps(), 1u);
  EXPECT_EQ(loss.frames_lost(), 1u);

  // A new connection: its first count is no step from the last one before.
  loss.Reset();
  EXPECT_EQ(loss.frames_lost(), 0u);
  // After Reset, 100 is not measured against the 4 noted before it, so it makes no gap.
  loss.Note(MasterChannelCounts{100, 101, 102, 103});
  EXPECT_EQ(loss.gaps(), 0u);
  // 104 to 106 skips only 105.
  loss.Note(MasterChannelCounts{104, 106, 107, 108});
  EXPECT_EQ(loss.gaps(), 1u);
  EXPECT_EQ(loss.frames_lost(), 1u);
}

}  // namespace
}  // namespace quorvel
