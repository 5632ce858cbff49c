// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/frame_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/block_builder.h"
#include "decode_test_support.h"

namespace quorvel {
namespace {

using test::Join;
using test::OtherFrame;

// Tests SummarizeBlock, which reads one block of four sync-marked frames. It returns a line of
// header bytes, each frame's MC, VC and APID, and the last frame's error field. For each accepted
// block it adds one to the block count and one to the APID table row of each frame. A block
// without exactly four marked, well-formed frames gives no line and changes no count. Test blocks
// are put together with BuildFrame and Join, and Frame sets MC and VC on top of OtherFrame.
// ApidSummaryLines prints the table.
FrameFields Frame(std::uint8_t mc, std::uint8_t vc, std::uint8_t apid, std::size_t length = 146) {
  FrameFields f = OtherFrame(apid, length);
  f.mc = mc;
  f.vc = vc;
  return f;
}

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(SummarizeBlock, StatisticsLineToTheCharacter) {
  // 16 bytes before the first marker put "HEADER" at block positions 10..15.
  FrameFields last = Frame(10, 3, 31, 148);
  last.err = {0x0A, 0x1B, 0xC0, 0xFF};
  // The block holds 16 + 3 × 140 + 148 bytes, which the assertion needs to be exactly one block.
  // "HEADER" is at offsets 9 to 14 counted from zero.
  const Bytes block =
      Join(AsBytes("QUORVEL4-HEADER:"), BuildFrame(Frame(7, 200, 0, 140)), BuildFrame(Frame(8, 201, 1, 140)),
           BuildFrame(Frame(255, 0, 30, 140)), BuildFrame(last));
  ASSERT_EQ(block.size(), kBlockSize);
  ApidTable apids;
  std::int64_t blocks = 0;
  const auto line = SummarizeBlock(block, apids, blocks);
  ASSERT_TRUE(line.has_value());
  // Each frame adds "MC", "VC" and "APID" pieces split by " | ". The line ends with an empty piece
  // and then the error bytes in uppercase hex.
  EXPECT_EQ(
      *line,
      "HEADER |  MC: 7 |  VC: 200 |  APID: 0 |  MC: 8 |  VC: 201 |  APID: 1 |  MC: 255 |  VC: 0 |  APID: 30 "
      "|  MC: 10 |  VC: 3 |  APID: 31 |  |  ERR: 0A1BC0FF");
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(apids.rows[0].count, 1u);
  EXPECT_EQ(apids.rows[1].count, 1u);
  EXPECT_EQ(apids.rows[30].count, 1u);
  EXPECT_EQ(apids.rows[31].count, 1u);
  EXPECT_EQ(apids.rows[2].count, 0u);
  // The counts the line shows as "MC: m", for telling frames lost.
  EXPECT_EQ(MasterChannelCountsOf(block, ScanSyncMarkers(block)), (MasterChannelCounts{7, 8, 255, 10}));
}

TEST(SummarizeBlock, HeaderBytesAreReturnedRawAndFourthFrameOf145Bytes) {
  // The block opens with a marker: positions 10..15 are frame-1 bytes 6..11,
  // the APID byte (0) among them. The fourth frame has exactly 145 bytes, so
  // its error field is its last four bytes.
  FrameFields f1 = Frame(1, 2, 0);
  FrameFields f4 = Frame(4, 5, 2, 145);
  f4.err = {0xDE, 0xAD, 0xBE, 0xEF};
  const Bytes block =
      Join(BuildFrame(f1), BuildFrame(Frame(0, 0, 0)), BuildFrame(Frame(0, 0, 0)), BuildFrame(f4));
  ApidTable apids;
  std::int64_t blocks = 0;
  const auto line = SummarizeBlock(block, apids, blocks);
  ASSERT_TRUE(line.has_value());
  // Position 10 counted from one is offset 9. These six bytes are NULs, and they must appear in
  // the line raw, not escaped.
  const std::string header(reinterpret_cast<const char*>(block.data()) + 9, 6);
  EXPECT_EQ(header, std::string("\0\0\0\0\0\0", 6));
  // The six header bytes plus " | " make up the first nine characters.
  EXPECT_EQ(line->substr(0, 9), header + " | ");
  EXPECT_EQ(line->substr(line->size() - 16), "|  ERR: DEADBEEF");
  // Frames 1 to 3 all carry APID 0, so row 0 reaches three.
  EXPECT_EQ(apids.rows[0].count, 3u);
  EXPECT_EQ(apids.rows[2].count, 1u);
}

TEST(SummarizeBlock, ADamagedBlockIsNotCountedAtAll) {
  const Bytes good = BuildBlock({Frame(1, 1, 0), Frame(2, 2, 0), Frame(3, 3, 0), Frame(4, 4, 0)});
  const Bytes m(kSyncMarker.begin(), kSyncMarker.end());
  struct Case {
    const char* what;
    Bytes block;
  };
  // Each case breaks one rule: a marker count other than four, an APID of 32 or 255, or a frame
  // too short. A last frame of 144 bytes is refused where 145 passes.
  const Case cases[] = {
      {"three markers",
       Join(BuildFrame(Frame(1, 1, 0)), BuildFrame(Frame(2, 2, 1)), BuildFrame(Frame(3, 3, 0)))},
      {"five markers", Join(BuildFrame(Frame(1, 1, 0, 100)), BuildFrame(Frame(2, 2, 1, 100)),
                            BuildFrame(Frame(3, 3, 0, 100)), BuildFrame(Frame(4, 4, 0, 150)), m)},
      {"no marker", Bytes(kBlockSize, 0)},
      {"APID 32 in frame 3", BuildBlock({Frame(1, 1, 0), Frame(2, 2, 1), Frame(3, 3, 32), Frame(4, 4, 0)})},
      {"APID 255 in frame 4", BuildBlock({Frame(1, 1, 0), Frame(2, 2, 1), Frame(3, 3, 3), Frame(4, 4, 255)})},
      {"frame 2 of 7 bytes", Join(BuildFrame(Frame(1, 1, 0)), BuildFrame(Frame(2, 2, 1, 7)),
                                  BuildFrame(Frame(3, 3, 0)), BuildFrame(Frame(4, 4, 0)))},
      {"frame 4 of 144 bytes", Join(BuildFrame(Frame(1, 1, 0)), BuildFrame(Frame(2, 2, 1)),
                                    BuildFrame(Frame(3, 3, 0)), BuildFrame(Frame(4, 4, 0, 144)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ApidTable apids;
    // Preset totals show that a bad block leaves earlier counts as they were and does not clear
    // them.
    apids.rows[0].count = 5;
    std::int64_t blocks = 7;
    EXPECT_FALSE(SummarizeBlock(c.block, apids, blocks).has_value());
    EXPECT_FALSE(MasterChannelCountsOf(c.block, ScanSyncMarkers(c.block)).has_value());
    EXPECT_EQ(blocks, 7);
    for (int a = 0; a < kApidCount; ++a) EXPECT_EQ(apids.rows[a].count, a == 0 ? 5u : 0u) << "APID " << a;
    // The next block is summarised as usual.
    EXPECT_TRUE(SummarizeBlock(good, apids, blocks).has_value());
    EXPECT_EQ(blocks, 8);
    EXPECT_EQ(apids.rows[0].count, 9u);
  }
}

TEST(SummarizeBlock, CountsGoOnPast32767) {
  const Bytes block = BuildBlock({Frame(1, 1, 0), Frame(2, 2, 0), Frame(3, 3, 5), Frame(4, 4, 0)});
  ApidTable apids;
  apids.rows[0].count = 32766;
  std::int64_t blocks = 32767;
  ASSERT_TRUE(SummarizeBlock(block, apids, blocks).has_value());
  // Frames 1, 2 and 4 add three to 32766, and frame 3 goes to row 5. Blocks pass 32767, so neither
  // count stops at a signed 16-bit limit.
  EXPECT_EQ(apids.rows[0].count, 32769u);
  EXPECT_EQ(apids.rows[5].count, 1u);
  EXPECT_EQ(blocks, 32768);
}

TEST(ApidSummaryLines, ThirtyFourLinesWithNamesAndCounts) {
  ApidTable apids;
  apids.rows[0].count = 70000;
  apids.rows[3].count = 2;
  apids.rows[17].count = 4;
  const std::vector<std::string> lines = ApidSummaryLines(apids);
  // A blank line, a rule of 71 dashes, then one "n | name:  count" row for each APID from 0 to 31
  // make 34 lines. An APID without a name shows nothing before its colon.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(71, '-'));
  const char* expected[] = {
      "0 | TELEM:  70000", "1 | ACS:  0", "2 | EPS-TCS-OBC:  0", "3 | ACS_TM_EXT:  2", "4 | :  0",
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[2 + i], expected[i]);
  EXPECT_EQ(lines[2 + 17], "17 | :  4");
  EXPECT_EQ(lines[2 + 29], "29 | :  0");
  EXPECT_EQ(lines[2 + 30], "30 | PDH-TELEM:  0");
  EXPECT_EQ(lines[2 + 31], "31 | GPS-TELEM:  0");
}

}  // namespace
}  // namespace quorvel
