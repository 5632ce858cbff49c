// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/frame_summary.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "tests/input/recording_fixtures.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::Join;
using test::KissRecording;
using test::TestBlock;
using test::TestBlocks;

// What a reader handed on, block by block.
struct Handed {
  std::vector<Bytes> blocks;
  // Captures this, so the Handed must outlive every call of the returned ingest. Each view is
  // copied into an owned Bytes, in the order the reader hands blocks on, and a default
  // IngestResult is returned, so nothing is stored.
  BlockIngest AsBlockIngest() {
    return [this](ByteView b, ReceiveMillis) {
      blocks.emplace_back(b.begin(), b.end());
      return IngestResult{};
    };
  }
};

// Pairs what Finish reported with the blocks the ingest saw, so a test can check both.
struct Read {
  RecordingOutcome result;
  std::vector<Bytes> blocks;
  std::vector<Remark> remarks() const { return Remarks(result); }
};

// Feeds the file to a KISS reader in slices of `chunk` bytes, then calls Finish. Frame lengths are
// kept so tests can see every frame's size, not only the blocks handed on.
Read ReadFile(const Bytes& file, std::size_t chunk = 0) {
  Handed h;
  PduLength length;
  RecordingReader reader(RecordingKind::kKiss, LineEnd::kLf, length, h.AsBlockIngest(),
                         RecordingReader::Options{.keep_frame_lengths = true});
  // A chunk of 0 means one Feed of the whole file. The +1 keeps the chunk above zero for an empty
  // file, whose loop then never runs.
  if (chunk == 0) chunk = file.size() + 1;
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    // The min trims the last slice to what is left: a 1000-byte file with chunk 613 is fed as 613
    // then 387 bytes.
    reader.Feed(ByteView(file).subspan(at, std::min(chunk, file.size() - at)));
  }
  return {reader.Finish(), h.blocks};
}

// Drops the leading FEND, so the previous frame's closing FEND must also open this one.
Bytes WithoutOpeningFend(const Bytes& frame) { return Bytes(frame.begin() + 1, frame.end()); }

TEST(KissRecording, ReadsEveryFrameHoweverTheFendsAreShared) {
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
    // Chunk 1 splits every FEND and escape pair across Feed calls, and 613 ends slices in the
    // middle of frames. Each file must read the same three blocks whatever the split.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{613}}) {
      const Read r = ReadFile(c.file, chunk);
      EXPECT_EQ(r.blocks, b) << c.what << ", chunk " << chunk;
      EXPECT_EQ(r.result.frame_lengths, (std::vector<std::size_t>{600, 600, 600})) << c.what;
      EXPECT_EQ(r.result.kiss.frames, 3u);
      EXPECT_EQ(r.result.blocks_decoded, 3u);
      EXPECT_FALSE(r.result.kiss.ended_inside_frame) << c.what;
      // The ingest stores nothing, so the missing-record remark is the only one expected.
      EXPECT_EQ(r.remarks(), std::vector<Remark>{{RemarkKind::kNoTelemetryRecord}}) << c.what;
    }
  }
}

TEST(KissRecording, CutsLongFramesAndHandsShortOnesToTheSummaryOnly) {
  const Bytes block = TestBlock(5);
  // Gives a 700-byte frame, plus a 582-byte one and a 600-byte block whose first byte is 9.
  Bytes longer = block;
  longer.insert(longer.end(), 100, 0xAB);
  const Bytes shorter(block.begin(), block.begin() + 582);
  Bytes foreign = TestBlock(6);
  foreign[0] = 9;

  const Read r = ReadFile(Join(KissEncode(longer), KissEncode(shorter), KissEncode(foreign)));
  // The lengths are the frames as they came, 700, 582 and 600, even though the blocks handed on
  // differ.
  EXPECT_EQ(r.result.frame_lengths, (std::vector<std::size_t>{700, 582, 600}));
  EXPECT_EQ(r.blocks, (std::vector<Bytes>{block, shorter})) << "cut to 600; short handed on; 9 not";
  EXPECT_EQ(r.result.blocks_decoded, 1u);
  EXPECT_EQ(r.result.short_frames, 1u);
  EXPECT_EQ(r.result.foreign_blocks, 1u);
}

TEST(KissRecording, ReadsALastFrameThatLacksItsClosingFend) {
  const std::vector<Bytes> b = TestBlocks(10, 2);
  Bytes file = KissRecording(b);
  // Removes only the last byte, the closing FEND of the second frame.
  file.pop_back();
  const Read r = ReadFile(file);
  EXPECT_EQ(r.blocks, b);
  EXPECT_TRUE(r.result.kiss.ended_inside_frame);
  EXPECT_EQ(r.remarks().front(), Remark{RemarkKind::kEndsInsideFrame});

  // Cut off inside the data, the frame is listed but too short to decode.
  file.resize(file.size() - 300);
  const Read cut = ReadFile(file);
  ASSERT_EQ(cut.result.frame_lengths.size(), 2u);
  EXPECT_LT(cut.result.frame_lengths[1], 600u);
  EXPECT_EQ(cut.result.blocks_decoded, 1u);
}

TEST(KissRecording, EmptyJunkAndOversizeFilesSayWhatHappened) {
  const Remark no_frame{RemarkKind::kNoKissFrame}, no_record{RemarkKind::kNoTelemetryRecord};
  // An empty file yields both remarks, no KISS frame and no telemetry record, in that order.
  EXPECT_EQ(ReadFile({}).remarks(), (std::vector<Remark>{no_frame, no_record}));

  Bytes junk(5000);
  // i % 191 never exceeds 190, below 0xC0 (192), so the junk holds no FEND and no frame can start.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i % 191);  // never C0
  const Read j = ReadFile(junk);
  EXPECT_TRUE(j.blocks.empty());
  EXPECT_EQ(j.remarks(), (std::vector<Remark>{no_frame, no_record}));

  // 5000 bytes of 0x11 need no escapes. The frame is counted as oversize and not handed on, and
  // the block after it still reads normally.
  const Bytes big = KissEncode(Bytes(5000, 0x11));
  const Read o = ReadFile(Join(big, KissEncode(TestBlock(3))));
  EXPECT_EQ(o.blocks, std::vector<Bytes>{TestBlock(3)});
  EXPECT_EQ(o.result.kiss.oversize_frames, 1u);
  EXPECT_EQ(o.remarks(), (std::vector<Remark>{{RemarkKind::kOversizeFrames, 1}, no_record}));
}

TEST(KissRecording, FillsTheSessionAndAppendsTheApidSummary) {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock);
  const std::vector<Bytes> b = TestBlocks(20, 3);
  Bytes foreign = TestBlock(23);
  foreign[0] = 9;
  // Three blocks of four frames give 12 records. The block opening with 9 adds no record and no
  // summary count.
  const Bytes file = Join(KissRecording(b), KissEncode(foreign));

  const RecordingOutcome r = test::LoadKissFile(file, session);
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
    // TestBlock tags frame f of seed s with s*4+f. Record 5 is seed 21, frame 0, so it holds 84,
    // which equals 80 + 5 - 1.
    EXPECT_EQ(session.store().record(n).values[test::kTagChannel], static_cast<double>(20 * 4 + n - 1));
  }
}

TEST(KissRecording, TellsOnceThatOlderRecordsWereDropped) {
  const FixedClock clock(ClockReading{});
  // With room for 10 records, the 16 loaded leave 6 dropped, and one remark reports all six.
  TelemetrySession session(clock, TelemetrySession::Options{.capacity = 10});
  const RecordingOutcome r = test::LoadKissFile(KissRecording(TestBlocks(30, 4)), session);
  EXPECT_EQ(r.records, 16u);
  EXPECT_EQ(r.records_dropped, 6u);
  EXPECT_EQ(Remarks(r), (std::vector<Remark>{{RemarkKind::kRecordsDropped, 6}}));
  // The last record kept is seed 33, frame 3, tagged 33*4+3 = 135 = 30*4+15.
  EXPECT_EQ(session.store().record(10).values[test::kTagChannel], static_cast<double>(30 * 4 + 15));
}

TEST(ClassifyFrame, SaysWhatEachFrameIsToEveryInput) {
  Bytes block = TestBlock(1);
  Bytes foreign = block;
  foreign[0] = 9;
  // Eight bytes count as a timestamp only with command 9. Seven bytes with command 9, or eight
  // with command 0, classify as short frames.
  const Bytes stamp(8, 0x01);
  struct Case {
    const char* what;
    std::uint8_t command;
    Bytes data;
    FrameKind kind;
    bool live_link_takes;
  };
  const std::vector<Case> cases = {
      {"whole block", 0, block, FrameKind::kBlock, true},
      {"longer than a block", 0, Join(block, Bytes(50, 0x11)), FrameKind::kBlock, true},
      {"short frame", 0, Bytes(block.begin(), block.begin() + 599), FrameKind::kShortFrame, false},
      {"block opening with 9", 0, foreign, FrameKind::kForeignBlock, true},
      {"short frame opening with 9", 0, Bytes{9, 1, 2}, FrameKind::kForeignBlock, false},
      {"timestamp", 9, stamp, FrameKind::kTimestamp, false},
      {"command 9 of another length", 9, Bytes(7, 0x01), FrameKind::kShortFrame, false},
      {"8 bytes of data", 0, stamp, FrameKind::kShortFrame, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFrame(c.command, c.data), c.kind) << c.what;
    // The live link takes every frame of at least block length, foreign ones included, and no
    // short frame or timestamp.
    EXPECT_EQ(LiveLinkTakes(Frame{.command = c.command, .data = c.data}), c.live_link_takes) << c.what;
  }
  // The eight bytes are read most significant first.
  EXPECT_EQ(TimestampOf(Bytes{0, 0, 1, 0x8C, 0xBA, 0x4E, 0x6C, 0x00}), 0x018CBA4E6C00u);
}

TEST(KissRecording, TimestampFramesAreNeitherListedNorIngested) {
  const std::vector<Bytes> b = TestBlocks(40, 2);
  const Bytes stamp{0, 0, 1, 0x8C, 0xBA, 0x4E, 0x6C, 0x00};
  // The stamps are sent with command 9. The reader counts all four frames, but only the two blocks
  // are listed and handed on.
  const Read r = ReadFile(Join(KissEncode(stamp, 9), KissEncode(b[0]), KissEncode(stamp, 9), KissEncode(b[1])));
  EXPECT_EQ(r.blocks, b);
  EXPECT_EQ(r.result.frame_lengths, (std::vector<std::size_t>{600, 600}));
  EXPECT_EQ(r.result.timestamps, 2u);
  EXPECT_EQ(r.result.kiss.frames, 4u) << "the reader saw four frames in the bytes";
}

TEST(ChooseRecordingKind, ByCommandThenNameThenContent) {
  const Bytes kiss = KissEncode(TestBlock(1));
  const std::string log_text = "* MESSAGE DEBUG PRINT PDU VERBOSE *\npdu_length = 600\n";
  const ByteView log = test::AsBytes(log_text);
  const std::string plain = "hello\tworld\r\n";
  const Bytes binary{0x01, 0x02};
  struct Case {
    OpenedBy by;
    const char* path;
    ByteView head;
    RecordingKind kind;
  };
  // The command overrides name and content, and the extension decides regardless of letter case.
  // In these cases, pass.bin and pass with no extension are settled by their head: text with a tab
  // and CRLF reads as a log, the two binary bytes as KISS.
  const std::vector<Case> cases = {
      {OpenedBy::kKissCommand, "pass.txt", log, RecordingKind::kKiss},
      {OpenedBy::kTextCommand, "pass.kss", kiss, RecordingKind::kHexDumpLog},
      {OpenedBy::kName, "pass.KSS", log, RecordingKind::kKiss},
      {OpenedBy::kName, "pass.Txt", kiss, RecordingKind::kHexDumpLog},
      {OpenedBy::kName, "pass.bin", kiss, RecordingKind::kKiss},
      {OpenedBy::kName, "pass.log", log, RecordingKind::kHexDumpLog},
      {OpenedBy::kName, "pass", test::AsBytes(plain), RecordingKind::kHexDumpLog},
      {OpenedBy::kName, "pass", binary, RecordingKind::kKiss},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseRecordingKind(c.by, c.path, c.head), c.kind) << c.path;
}

// A source that gives its bytes in small slices and fails after `fail_after`
// of them, as a file on a failing disk does.
class FailingSource final : public ByteSource {
 public:
  // Only views the bytes, so they must outlive the source.
  FailingSource(ByteView bytes, std::size_t fail_after) : bytes_(bytes), fail_after_(fail_after) {}
  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override {
    // Once at_ reaches fail_after_, every Read fails. With fail_after 700, the first 700-byte
    // slice arrives and the next Read fails. A fail_after of 0 fails on the first Read.
    if (at_ >= fail_after_) return std::nullopt;
    // A slice is at most 700 bytes, and never more than the buffer or what is left.
    const std::size_t n = std::min({size, std::size_t{700}, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  bool Rewind() override {
    // Rewinding resets the position, so reads succeed again up to fail_after_.
    at_ = 0;
    return true;
  }
  // This text is expected back unchanged as the outcome's read_error.
  std::string error() const override { return "Input/output error"; }

 private:
  ByteView bytes_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
};

TEST(ReadRecording, ASourceFailingPartWayKeepsWhatCameBefore) {
  const Bytes file = KissRecording(TestBlocks(50, 3));
  FailingSource source(file, 700);  // one slice of 700 bytes: the first frame and part of the second
  std::size_t blocks = 0;
  bool started = false;
  PduLength length;
  const RecordingOutcome r = ReadRecording(
      source, ReadOptions{.path = "cut.kss", .on_start = [&](RecordingKind) { started = true; }}, length,
      [&](ByteView block, ReceiveMillis) {
        // Counts only handed views of exactly kBlockSize, adding the bool as 0 or 1.
        blocks += block.size() == kBlockSize;
        return IngestResult{};
      });
  EXPECT_TRUE(started);
  EXPECT_EQ(r.end, RecordingOutcome::End::kStoppedEarly);
  EXPECT_EQ(r.read_error, "Input/output error");
  EXPECT_EQ(blocks, 1u);
  // The failure came partway through the second frame, which the reader still closes at the end.
  EXPECT_TRUE(r.kiss.ended_inside_frame) << "the cut frame is still ended";

  // A log whose line ends cannot be read is not started at all: the caller's
  // store stays as it was.
  const std::string log = test::MixedStyleLog(TestBlocks(60, 3));
  // The same PduLength is reused from the KISS read above.
  FailingSource log_source(test::AsBytes(log), 700);
  started = false;
  const RecordingOutcome l = ReadRecording(
      log_source, ReadOptions{.path = "pass.txt", .on_start = [&](RecordingKind) { started = true; }}, length,
      [](ByteView, ReceiveMillis) { return IngestResult{}; });
  EXPECT_FALSE(started);
  EXPECT_EQ(l.end, RecordingOutcome::End::kNotStarted);
  EXPECT_EQ(l.kind, RecordingKind::kHexDumpLog);
}

// The road ends a KISS file's statistics with the APID summary itself, also
// when the file is cut short; a log's statistics have none; nothing is
// appended without a session to append to; a file never started gets none.
TEST(ReadRecording, TheRoadAppendsTheApidSummaryWhereTheKindEndsWithOne) {
  const std::vector<Bytes> blocks = TestBlocks(80, 3);
  const Bytes kss = KissRecording(blocks);
  const std::string log = test::MixedStyleLog(blocks);
  struct Case {
    const char* name;
    std::string path;
    Bytes bytes;
    // A FailingSource with fail_after 0 would fail at once, so 0 selects the MemorySource below
    // instead.
    std::size_t fail_after;  // 0: never
    bool with_session;
    std::size_t summary_lines;
  };
  const Case cases[] = {
      {"kiss", "pass.kss", kss, 0, true, 34},
      {"kiss cut short", "pass.kss", kss, 700, true, 34},
      {"log", "pass.txt", Bytes(log.begin(), log.end()), 0, true, 0},
      {"log never started", "pass.txt", Bytes(log.begin(), log.end()), 700, true, 0},
      {"kiss without a session", "pass.kss", kss, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelemetrySession session;
    PduLength length;
    MemorySource whole(c.bytes);
    FailingSource cut(c.bytes, c.fail_after);
    ByteSource& source = c.fail_after == 0 ? static_cast<ByteSource&>(whole) : cut;
    const RecordingOutcome r =
        ReadRecording(source, ReadOptions{.path = c.path, .session = c.with_session ? &session : nullptr}, length,
                      [&session](ByteView block, ReceiveMillis ms) { return session.Ingest(block, ms); });
    // Asserted first because the tail comparison below steps back from lines.end() by the
    // summary's size.
    ASSERT_EQ(r.apid_summary.size(), c.summary_lines);
    const std::vector<std::string>& lines = session.statistics_lines();
    ASSERT_GE(lines.size(), r.apid_summary.size());
    // The returned summary must equal the last lines of the statistics, not merely appear
    // somewhere among them.
    EXPECT_TRUE(std::equal(r.apid_summary.begin(), r.apid_summary.end(), lines.end() - r.apid_summary.size()))
        << "the summary closes the statistics lines";
    // Each nonempty summary is checked against the lines rebuilt from the session's APID counts.
    if (c.summary_lines > 0) EXPECT_EQ(r.apid_summary, ApidSummaryLines(session.apids()));
  }
}

TEST(ReadRecording, ReadsLogsAndKissFilesFromASourceLikeFromMemory) {
  const std::vector<Bytes> b = TestBlocks(70, 5);
  const std::string log = test::MixedStyleLog(b);
  // The same five blocks are read as a KISS file and as a mixed-style log, and both must hand on
  // identical blocks.
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, Bytes>>{
           {"pass.kss", KissRecording(b)}, {"pass.txt", Bytes(log.begin(), log.end())}}) {
    MemorySource source(bytes);
    Handed h;
    PduLength length;
    std::uint64_t last_progress = 0;
    const RecordingOutcome r =
        ReadRecording(source, ReadOptions{.path = path, .progress = [&](std::uint64_t done, std::size_t) {
                                             last_progress = done;
                                           }},
                      length, h.AsBlockIngest());
    EXPECT_EQ(h.blocks, b) << path;
    EXPECT_EQ(r.end, RecordingOutcome::End::kComplete) << path;
    EXPECT_EQ(last_progress, bytes.size()) << path;
  }
}

}  // namespace
}  // namespace quorvel
