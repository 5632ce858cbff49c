/*
 * Tests KissFileReader, which takes KISS-encoded bytes through any number of Feed calls, hands
 * each block it finds to a BlockIngest callback, and reports counts and a message from Finish,
 * along with LoadKissFile, which runs the same reading into a TelemetrySession. Handed collects
 * the blocks handed on and ReadFile feeds a file in slices of a chosen size, so each test compares
 * what came out with the blocks it encoded. The cases cover how frames are delimited, long, short
 * and foreign frames, files that end early or hold no frames, and how dropped records are
 * reported.
 */
#include "input/kiss_file_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "decode/session.h"
#include "decode/time_services.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

using test::Join;
using test::KissRecording;
using test::TestBlock;
using test::TestBlocks;

// What a reader handed on, block by block.
struct Handed {
  std::vector<Bytes> blocks;
  // The callback captures this, so the Handed must outlive the reader that calls it; it reports no
  // records added, which these tests do not check.
  BlockIngest ingest() {
    return [this](ByteView b) {
      blocks.emplace_back(b.begin(), b.end());
      return IngestResult{};
    };
  }
};

struct Read {
  KissLoadResult result;
  std::vector<Bytes> blocks;
};

// A chunk of 0 stands for the whole file in one Feed: it becomes size + 1, so the loop runs once,
// or not at all for an empty file, leaving only Finish.
Read ReadFile(const Bytes& file, std::size_t chunk = 0) {
  Handed h;
  KissFileReader reader(h.ingest(), KissFileReader::Options{});
  if (chunk == 0) chunk = file.size() + 1;
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    reader.Feed(ByteView(file).subspan(at, std::min(chunk, file.size() - at)));
  }
  return {reader.Finish(), h.blocks};
}

// Dropping the leading FEND makes the frame share its opening FEND with the closing FEND of the
// frame before it.
Bytes WithoutOpeningFend(const Bytes& frame) { return Bytes(frame.begin() + 1, frame.end()); }

TEST(KissFileReader, ReadsEveryFrameHoweverTheFendsAreShared) {
  const std::vector<Bytes> b = TestBlocks(1, 3);
  const Bytes f0 = KissEncode(b[0]), f1 = KissEncode(b[1]), f2 = KissEncode(b[2]);
  struct Case {
    const char* what;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"own FENDs", Join(f0, f1, f2)},
      {"shared FENDs", Join(f0, WithoutOpeningFend(f1), WithoutOpeningFend(f2))},
      {"double FEND before each frame", Join(Bytes{kFend}, f0, Bytes{kFend}, f1, Bytes{kFend}, f2)},
      {"junk between frames", Join(Bytes{0x12, 0x34}, f0, Bytes{0x99}, Bytes{kFend}, f1, f2)},
  };
  for (const Case& c : cases) {
    // Each layout is read whole, one byte at a time and in slices of 613 bytes, so FENDs and data
    // are cut at many different points between Feed calls.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{613}}) {
      const Read r = ReadFile(c.file, chunk);
      EXPECT_EQ(r.blocks, b) << c.what << ", chunk " << chunk;
      EXPECT_EQ(r.result.frame_lengths, (std::vector<std::size_t>{600, 600, 600})) << c.what;
      EXPECT_EQ(r.result.frames, 3u);
      EXPECT_EQ(r.result.blocks_decoded, 3u);
      EXPECT_FALSE(r.result.ended_inside_frame) << c.what;
      EXPECT_EQ(r.result.message, "") << c.what;
    }
  }
}

// The 700-byte frame is cut to its first 600 and decoded; the 582-byte frame is handed on but not
// counted as decoded; the frame starting with 9 is listed in frame_lengths and skipped_nine but
// never handed on.
TEST(KissFileReader, CutsLongFramesAndHandsShortOnesToTheSummaryOnly) {
  const Bytes block = TestBlock(5);
  Bytes longer = block;
  longer.insert(longer.end(), 100, 0xAB);
  const Bytes shorter(block.begin(), block.begin() + 582);
  Bytes foreign = TestBlock(6);
  foreign[0] = 9;

  const Read r = ReadFile(Join(KissEncode(longer), KissEncode(shorter), KissEncode(foreign)));
  EXPECT_EQ(r.result.frame_lengths, (std::vector<std::size_t>{700, 582, 600}));
  EXPECT_EQ(r.blocks, (std::vector<Bytes>{block, shorter})) << "cut to 600; short handed on; 9 not";
  EXPECT_EQ(r.result.blocks_decoded, 1u);
  EXPECT_EQ(r.result.short_frames, 1u);
  EXPECT_EQ(r.result.skipped_nine, 1u);
}

TEST(KissFileReader, ReadsALastFrameThatLacksItsClosingFend) {
  const std::vector<Bytes> b = TestBlocks(10, 2);
  Bytes file = KissRecording(b);
  // Removing the last byte takes away the closing FEND, yet the second block is still handed on at
  // Finish.
  file.pop_back();
  const Read r = ReadFile(file);
  EXPECT_EQ(r.blocks, b);
  EXPECT_TRUE(r.result.ended_inside_frame);
  EXPECT_EQ(r.result.message, "the file ends inside a frame");

  // Cut off inside the data, the frame is listed but too short to decode.
  file.resize(file.size() - 300);
  const Read cut = ReadFile(file);
  ASSERT_EQ(cut.result.frame_lengths.size(), 2u);
  EXPECT_LT(cut.result.frame_lengths[1], 600u);
  EXPECT_EQ(cut.result.blocks_decoded, 1u);
}

TEST(KissFileReader, EmptyJunkAndOversizeFilesSayWhatHappened) {
  EXPECT_EQ(ReadFile({}).result.message, "no KISS frame found");

  Bytes junk(5000);
  // Taking i modulo 191 keeps every value between 0 and 190, below 0xC0 (192), so no byte can
  // start a frame.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i % 191);  // never C0
  const Read j = ReadFile(junk);
  EXPECT_TRUE(j.blocks.empty());
  EXPECT_EQ(j.result.message, "no KISS frame found");

  // A 5000-byte frame goes over the 4096-byte limit named in the message, so it is discarded and
  // counted, and the frame after it is still read.
  const Bytes big = KissEncode(Bytes(5000, 0x11));
  const Read o = ReadFile(Join(big, KissEncode(TestBlock(3))));
  EXPECT_EQ(o.blocks, std::vector<Bytes>{TestBlock(3)});
  EXPECT_EQ(o.result.oversize_frames, 1u);
  EXPECT_EQ(o.result.message, "1 oversize frame(s) over 4096 bytes discarded");
}

// Three blocks of four records give 12; the block that starts with 9 is read but neither decoded
// nor counted in BlockCount.
TEST(KissFileReader, FillsTheSessionAndAppendsTheApidSummary) {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock);
  const std::vector<Bytes> b = TestBlocks(20, 3);
  Bytes foreign = TestBlock(23);
  foreign[0] = 9;
  const Bytes file = Join(KissRecording(b), KissEncode(foreign));

  const KissLoadResult r = LoadKissFile(file, session);
  EXPECT_EQ(r.records, 12u);
  EXPECT_EQ(session.RecordCount(), 12u);
  EXPECT_EQ(session.BlockCount(), 3) << "the 9-block is not summarised";
  EXPECT_EQ(session.apids().rows[0].count, 12u);
  // Three statistics lines, then the 34 lines of the APID summary.
  ASSERT_EQ(session.statistics_lines().size(), 3u + 34u);
  EXPECT_EQ(session.statistics_lines()[3], "");
  EXPECT_EQ(session.statistics_lines().back(), "31 | GPS-TELEM:  0");

  // Records in file order: the tag channel counts up frame by frame.
  for (std::size_t n = 1; n <= 12; ++n) {
    // Record n holds 20 * 4 + n - 1, for example 80 for record 1 and 91 for record 12, so the
    // records are in file order, starting from TestBlocks' block 20.
    EXPECT_EQ(session.store().record(n).Values[test::kTagChannel], static_cast<double>(20 * 4 + n - 1));
  }
}

TEST(KissFileReader, TellsOnceThatOlderRecordsWereDropped) {
  const FixedClock clock(ClockReading{});
  // With capacity 10, the 16 records from four blocks leave 6 dropped, and the message names the
  // count once; record 10, the newest, holds the tag of the last frame, 30 * 4 + 15 = 135.
  TelemetrySession session(clock, TelemetrySession::Options{.capacity = 10});
  const KissLoadResult r = LoadKissFile(KissRecording(TestBlocks(30, 4)), session);
  EXPECT_EQ(r.records, 16u);
  EXPECT_EQ(r.records_dropped, 6u);
  EXPECT_EQ(r.message, "older records dropped to keep the newest 10 (6 dropped)");
  EXPECT_EQ(session.store().record(10).Values[test::kTagChannel], static_cast<double>(30 * 4 + 15));
}

// A caller that streams blocks through a small store of its own (the command
// line keeps a few records) drops records by design; the reader, which does
// not know that store's size, must not name one.
TEST(KissFileReader, LeavesDropsOfTheCallersOwnStoreUnnamed) {
  const FixedClock clock(ClockReading{});
  // With capacity 4, the 16 records from four blocks leave 12 dropped; records_dropped still
  // counts them, but the message must not mention them.
  TelemetrySession streaming(clock, TelemetrySession::Options{.capacity = 4, .max_statistics_lines = 0});
  KissFileReader reader([&streaming](ByteView block) { return streaming.ingest(block); },
                        KissFileReader::Options{});
  reader.Feed(KissRecording(TestBlocks(30, 4)));
  const KissLoadResult r = reader.Finish();
  EXPECT_EQ(r.records_dropped, 12u);
  EXPECT_EQ(r.message.find("dropped"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace quorvel
