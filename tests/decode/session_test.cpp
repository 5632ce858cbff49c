// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/session.h"

#include <gtest/gtest.h>

#include "decode/block_builder.h"
#include "decode_test_support.h"

namespace quorvel {
namespace {

using test::HousekeepingFrame;
using test::OtherFrame;

// Housekeeping frames sit at positions 0 and 2, with tags first_tag and first_tag + 1, so each
// block yields two records.
Bytes TwoHousekeepingBlock(std::int64_t first_tag) {
  return BuildBlock(
      {HousekeepingFrame(first_tag), OtherFrame(1), HousekeepingFrame(first_tag + 1), OtherFrame(3)});
}

TEST(TelemetrySession, IngestDecodesAndSummarisesTheSameBlock) {
  const test::SteppingClock clock;
  TelemetrySession session(clock);
  // One Ingest both decodes the block and adds its statistics line; the result reports the records
  // added and dropped and carries that line.
  const IngestResult r = session.Ingest(TwoHousekeepingBlock(10));
  EXPECT_EQ(r.records_added, 2u);
  EXPECT_EQ(r.records_dropped, 0u);
  ASSERT_TRUE(r.statistics_line.has_value());
  EXPECT_NE(r.statistics_line->find("|  APID: 1 |"), std::string::npos);
  EXPECT_EQ(session.RecordCount(), 2u);
  // Record 2 holds the second housekeeping frame, whose tag is first_tag + 1 = 11.
  EXPECT_EQ(session.store().record(2).values[test::kTagChannel], 11);
  EXPECT_EQ(session.BlockCount(), 1);
  // Row 0 counts the two housekeeping frames and row 3 the frame built by OtherFrame(3).
  EXPECT_EQ(session.apids().rows[0].count, 2u);
  EXPECT_EQ(session.apids().rows[3].count, 1u);
  ASSERT_EQ(session.statistics_lines().size(), 1u);
  EXPECT_EQ(session.statistics_lines()[0], *r.statistics_line);
  // The session refers to the caller's clock object rather than keeping its own copy.
  EXPECT_EQ(&session.clock(), &clock);
}

TEST(TelemetrySession, ABlockOfAnotherLengthIsSummarisedButNotDecoded) {
  const test::SteppingClock clock;
  TelemetrySession session(clock);
  Bytes block = TwoHousekeepingBlock(1);
  // Padding to another length stops decoding, but the frames' APIDs are still counted and the
  // block still gets its line.
  block.resize(602, 0);
  const IngestResult r = session.Ingest(block);
  EXPECT_EQ(r.records_added, 0u);
  EXPECT_TRUE(r.statistics_line.has_value());
  EXPECT_EQ(session.BlockCount(), 1);
  EXPECT_EQ(session.apids().rows[0].count, 2u);
}

TEST(TelemetrySession, ReportsRecordsDroppedForRoom) {
  const test::SteppingClock clock;
  TelemetrySession session(clock, {.capacity = 3});
  EXPECT_EQ(session.Ingest(TwoHousekeepingBlock(1)).records_dropped, 0u);
  // The capacity is 3: tags 1 and 2, then 3 and 4, overflow by one, so tag 1 is dropped and record
  // 1 becomes tag 2.
  const IngestResult r = session.Ingest(TwoHousekeepingBlock(3));
  EXPECT_EQ(r.records_added, 2u);
  EXPECT_EQ(r.records_dropped, 1u);
  EXPECT_EQ(session.RecordCount(), 3u);
  EXPECT_EQ(session.store().record(1).values[test::kTagChannel], 2);
  EXPECT_EQ(session.store().record(3).values[test::kTagChannel], 4);
}

TEST(TelemetrySession, CountsAndLinesOutliveANewFile) {
  const test::SteppingClock clock;
  TelemetrySession session(clock);
  session.Ingest(TwoHousekeepingBlock(1));
  session.AppendApidSummary();  // end of the first file
  // Only the records are emptied. APID counts, the block count and the statistics lines carry
  // over, so TELEM reads 2 + 2 = 4.
  session.ResetRecords();       // a second file is opened
  EXPECT_EQ(session.RecordCount(), 0u);
  session.Ingest(TwoHousekeepingBlock(5));
  const std::vector<std::string> summary = session.AppendApidSummary();
  ASSERT_EQ(summary.size(), 34u);
  EXPECT_EQ(summary[2], "0 | TELEM:  4");  // both files together
  EXPECT_EQ(summary[3], "1 | ACS:  2");
  EXPECT_EQ(session.RecordCount(), 2u);
  EXPECT_EQ(session.store().record(1).values[test::kTagChannel], 5);
  EXPECT_EQ(session.BlockCount(), 2);
  // line, 34 summary lines, line, 34 summary lines
  const auto& lines = session.statistics_lines();
  // Each file contributes its block line plus the 34-line summary, which begins with a blank line,
  // giving 2 × 35 = 70 lines. Index 35 is the second file's block line.
  ASSERT_EQ(lines.size(), 70u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[36], "");
  EXPECT_NE(lines[35].find("MC:"), std::string::npos);
  EXPECT_EQ(lines.back(), "31 | GPS-TELEM:  0");
}

TEST(TelemetrySession, LinesCanBeReturnedWithoutBeingKept) {
  const test::SteppingClock clock;
  // With a limit of 0, lines are still returned to the caller but none are kept.
  TelemetrySession session(clock, {.max_statistics_lines = 0});
  EXPECT_TRUE(session.Ingest(TwoHousekeepingBlock(1)).statistics_line.has_value());
  EXPECT_EQ(session.AppendApidSummary().size(), 34u);
  EXPECT_TRUE(session.statistics_lines().empty());
  EXPECT_EQ(session.BlockCount(), 1);
}

TEST(TelemetrySession, StatisticsListKeepsTheNewestLinesWithinItsLimit) {
  const test::SteppingClock clock;
  TelemetrySession session(clock, {.max_statistics_lines = 20});
  for (int i = 0; i < 95; ++i) session.Ingest(TwoHousekeepingBlock(i));
  // statistics_lines_added counts every line ever added, not just those still kept.
  EXPECT_EQ(session.statistics_lines_added(), 95u);
  EXPECT_EQ(session.BlockCount(), 95);
  const auto& lines = session.statistics_lines();
  // Trimming can leave fewer lines than the limit, so only a range is asserted.
  ASSERT_GE(lines.size(), 18u);
  ASSERT_LE(lines.size(), 20u);
  // The kept lines are the newest ones, in order: the last is block 95's.
  const IngestResult last = session.Ingest(TwoHousekeepingBlock(95));
  EXPECT_EQ(session.statistics_lines().back(), *last.statistics_line);
  EXPECT_EQ(session.statistics_lines_added(), 96u);
  EXPECT_LE(session.statistics_lines().size(), 20u);
}

}  // namespace
}  // namespace quorvel
