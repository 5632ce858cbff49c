// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame_list_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "decode/session.h"
#include "decode/time_services.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

using test::AsBytes;
using test::TestBlock;

// Writes two digits per byte, high nibble first, from the table chosen by upper; for example byte
// 0xC0 gives "C0", or "c0" when upper is false. An empty view gives an empty string.
std::string Hex(ByteView bytes, bool upper = true) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  const char* digits = upper ? kUpper : kLower;
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

using namespace std::chrono_literals;

// 2024-05-01 10:15:02 UTC.
constexpr UnixMillis kMay1{1714558502000ms};

// Each case gives a line and either the time and bytes ParseFrameListLine must produce or nullopt
// for a line it must refuse. Fractions are read as milliseconds, so ".25" becomes 250 ms and
// ".123456" is cut to 123 ms; 2024-02-29 is a real leap day and 2023-02-29 is refused.
TEST(FrameListLine, FitsOrNot) {
  struct Case {
    std::string line;
    std::optional<UnixMillis> at;  // nothing: the line does not fit
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"2024-05-01 10:15:02|C0FFEE", kMay1, {0xC0, 0xFF, 0xEE}},
      {"2024-05-01 10:15:02,c0ffee", kMay1, {0xC0, 0xFF, 0xEE}},
      {"2024-05-01T10:15:02|0a0B", kMay1, {0x0A, 0x0B}},
      {"2024-05-01T10:15:02Z|00", kMay1, {0x00}},
      {"2024-05-01T10:15:02.25Z|00", kMay1 + 250ms, {0x00}},
      {"2024-05-01T10:15:02.123456|00", kMay1 + 123ms, {0x00}},
      {"2024-05-01 10:15:02|00\r", kMay1, {0x00}},
      {"1970-01-01 00:00:00|FF", UnixMillis{}, {0xFF}},
      {"2024-02-29 00:00:00|FF", UnixMillis{1709164800000ms}, {0xFF}},
      // Not fitting:
      {"2024-05-01 10:15:02|C0FFE", std::nullopt, {}},    // odd number of digits
      {"2024-05-01 10:15:02|C0FFEG", std::nullopt, {}},   // not hex
      {"2024-05-01 10:15:02|C0 FF", std::nullopt, {}},    // a blank in the hex
      {"2024-05-01 10:15:02|", std::nullopt, {}},         // no data
      {"2024-05-01 10:15:02 C0FF", std::nullopt, {}},     // no separator
      {"2024-05-01 10:15:02;C0FF", std::nullopt, {}},     // another separator
      {"2024-05-01T10:15:02.Z|00", std::nullopt, {}},     // a point without digits
      {"2024-05-01T10:15:02+02:00|00", std::nullopt, {}}, // offsets other than Z
      {"2023-02-29 00:00:00|FF", std::nullopt, {}},       // no such day
      {"2024-13-01 00:00:00|FF", std::nullopt, {}},
      {"2024-05-01 24:00:00|FF", std::nullopt, {}},
      {"1969-12-31 23:59:59|FF", std::nullopt, {}},       // before 1970: no receive time
      {"24-05-01 10:15:02|FF", std::nullopt, {}},
      {"pdu_length = 600", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // at and data start with values that no case expects, so a parse that leaves either untouched,
    // or appends to data instead of replacing it, fails the comparisons below.
    UnixMillis at{99ms};
    Bytes data{1, 2, 3};
    const bool fits = ParseFrameListLine(c.line, at, data);
    ASSERT_EQ(fits, c.at.has_value()) << c.line;
    // For a refused line the outputs are not compared, so the test sets no rule for what the
    // parser leaves in them.
    if (!fits) continue;
    EXPECT_EQ(at, *c.at) << c.line;
    EXPECT_EQ(data, c.data) << c.line;
  }
}

// What the SatNOGS DB sender writes into its queue and unsent file is read
// back as the frame and time it was: the resend and the reader depend on it.
TEST(FrameListLine, WrittenLinesReadBackAsTheyWere) {
  // Each case pairs a time with the text FrameListLine must write and the time that text must read
  // back as; read_at differs from at only where the written time was held to the range.
  struct Case {
    UnixMillis at;
    Bytes data;
    const char* line;  // as written
    UnixMillis read_at;
  };
  constexpr UnixMillis kLast{253402300799999ms};  // 9999-12-31T23:59:59.999Z
  const std::vector<Case> cases = {
      {kMay1 + 250ms, {0xC0, 0xFF, 0xEE}, "2024-05-01T10:15:02.250Z|C0FFEE\n", kMay1 + 250ms},
      {UnixMillis{}, {0x00, 0x0A}, "1970-01-01T00:00:00.000Z|000A\n", UnixMillis{}},
      {kLast, {0xFF}, "9999-12-31T23:59:59.999Z|FF\n", kLast},
      // Past the year 9999 a time is held at its end, and before 1970 at its
      // start (as a capture would stamp them), so the line still reads.
      {UnixMillis::max(), {0x01}, "9999-12-31T23:59:59.999Z|01\n", kLast},
      {UnixMillis{-1ms}, {0x02}, "1970-01-01T00:00:00.000Z|02\n", UnixMillis{}},
  };
  for (const Case& c : cases) {
    const std::string line = FrameListLine(c.at, c.data);
    EXPECT_EQ(line, c.line);
    UnixMillis at{};
    Bytes data;
    // The written line ends in "\n", which is cut off before parsing, because ParseFrameListLine
    // is given a line without its line end.
    ASSERT_TRUE(ParseFrameListLine(std::string_view(line).substr(0, line.size() - 1), at, data)) << line;
    EXPECT_EQ(at, c.read_at) << line;
    EXPECT_EQ(data, c.data) << line;
  }
  // An arrival's frames share one time text.
  std::string lines;
  // The time is formatted once and AppendFrameListLine joins it to the upper-case hex of each
  // frame, one "\n"-ended line per frame.
  const std::string time = FrameListTimeText(kMay1);
  AppendFrameListLine(lines, time, Bytes{0x01});
  AppendFrameListLine(lines, time, Bytes{0xAB, 0xCD});
  EXPECT_EQ(lines, "2024-05-01T10:15:02.000Z|01\n2024-05-01T10:15:02.000Z|ABCD\n");
}

// The line is split at the first '|' or ',', so a later separator stays in hex ("a|b,c"); with no
// separator the whole line is the time and hex is empty. Nothing is checked, so "time|" splits
// without complaint.
TEST(FrameListLine, SplitsAtTheFirstSeparator) {
  struct Case {
    std::string_view line, time, hex;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T10:15:02.250Z|C0FF", "2024-05-01T10:15:02.250Z", "C0FF"},
      {"2024-05-01 10:15:02,c0ff", "2024-05-01 10:15:02", "c0ff"},
      {"a|b,c", "a", "b,c"},
      {"no separator", "no separator", ""},
      {"time|", "time", ""},
  };
  for (const Case& c : cases) {
    const FrameListLineParts parts = SplitFrameListLine(c.line);
    EXPECT_EQ(parts.time, c.time) << c.line;
    EXPECT_EQ(parts.hex, c.hex) << c.line;
  }
}

// Keeps each frame handed on, and its data copied into Bytes of its own, for comparison after
// reading has finished.
struct Seen {
  std::vector<Frame> frames;
  std::vector<Bytes> data;
};

// Feeds text in slices of chunk bytes, the last one shorter (10 bytes with chunk 4 go in as 4, 4
// and 2), then returns the counts from Finish. chunk must be above zero, or at never advances.
FrameListScan ReadList(const std::string& text, std::size_t chunk, Seen& seen) {
  FrameListReader reader([&seen](const Frame& f) {
    seen.frames.push_back(f);
    seen.data.emplace_back(f.data.begin(), f.data.end());
  });
  const ByteView bytes = AsBytes(text);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) reader.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
  return reader.Finish();
}

// Blank lines count as lines but are neither frames nor skipped; the comment and the odd-length
// hex line are skipped and named by number; the last line has no line end and is still read by
// Finish. Slices of the whole text, 1 byte and 7 bytes split lines across Feed calls.
TEST(FrameListReader, HandsOnFramesWithLineNumbersAndTimesInAnySlices) {
  const Bytes block = TestBlock(3);
  const std::string text = "2024-05-01 10:15:02|" + Hex(block) + "\r\n" +  // 1
                           "\r\n" +                                        // 2: blank
                           "2024-05-01T10:15:03.5Z," + Hex(block, false) + "\r\n" +
                           "# a comment\r\n" +                             // 4: skipped
                           "2024-05-01 10:15:04|ABC\r\n" +                 // 5: skipped
                           "   \n" +                                       // 6: blank
                           "2024-05-01 10:15:05|0102";                     // 7: no line end
  for (std::size_t chunk : {text.size(), std::size_t{1}, std::size_t{7}}) {
    Seen seen;
    const FrameListScan scan = ReadList(text, chunk, seen);
    EXPECT_EQ(scan.lines, 7u);
    EXPECT_EQ(scan.frames, 3u);
    EXPECT_EQ(scan.lines_skipped, 2u);
    EXPECT_EQ(scan.skipped_lines, (std::vector<std::uint64_t>{4, 5}));
    ASSERT_EQ(seen.frames.size(), 3u) << chunk;
    EXPECT_EQ(seen.data[0], block);
    EXPECT_EQ(seen.data[1], block);
    EXPECT_EQ(seen.data[2], (Bytes{0x01, 0x02}));
    // A frame's position is its line number in the text, counting blank and skipped lines.
    EXPECT_EQ(seen.frames[0].position, 1u);
    EXPECT_EQ(seen.frames[1].position, 3u);
    EXPECT_EQ(seen.frames[2].position, 7u);
    EXPECT_EQ(seen.frames[0].received_at, kMay1);
    EXPECT_EQ(seen.frames[1].received_at, kMay1 + 1500ms);
    // Frames read from a list carry command 0.
    EXPECT_EQ(seen.frames[2].command, 0u);
  }
}

TEST(FrameListReader, AnOverlongLineIsSkippedNotKept) {
  const std::string text = "2024-05-01 10:15:02|" + std::string(FrameListReader::kMaxLineLength + 2, 'A') +
                           "\n2024-05-01 10:15:02|00\n";
  Seen seen;
  const FrameListScan scan = ReadList(text, 4096, seen);
  EXPECT_EQ(scan.skipped_lines, (std::vector<std::uint64_t>{1}));
  ASSERT_EQ(seen.frames.size(), 1u);
  EXPECT_EQ(seen.frames[0].position, 2u);
}

TEST(FrameListReader, SaysWhichLinesWereSkipped) {
  FrameListScan scan;
  scan.lines_skipped = 1;
  scan.skipped_lines = {4};
  // The count comes from lines_skipped, and the singular "line" is used only for a count of 1.
  EXPECT_EQ(SkippedLinesText(scan), "1 line skipped (line 4)");
  scan.lines_skipped = 5;
  scan.skipped_lines = {2, 3, 5, 8, 13};
  EXPECT_EQ(SkippedLinesText(scan), "5 lines skipped (lines 2, 3, 5, 8, 13)");
  scan.lines_skipped = 9;
  // At most five line numbers are shown; once lines_skipped is larger than the numbers listed,
  // "..." follows them.
  EXPECT_EQ(SkippedLinesText(scan), "9 lines skipped (lines 2, 3, 5, 8, 13, ...)");

  Seen seen;
  std::string text;
  for (int i = 0; i < 8; ++i) text += "junk\n";
  const FrameListScan read = ReadList(text, text.size(), seen);
  // Eight junk lines show that the reader keeps only the first five line numbers while still
  // counting all eight.
  EXPECT_EQ(SkippedLinesText(read), "8 lines skipped (lines 1, 2, 3, 4, 5, ...)");
}

// kKissCommand picks KISS whatever the content, and under kName a .kss name does the same; under
// kTextCommand, and for other names, the content decides. So .kss list content opened as text is a
// frame list, and KISS bytes named .txt, being no frame list, fall to kHexDumpLog.
TEST(FrameListRecording, IsChosenByContentForTextAndUnknownNames) {
  const std::string list = "\n\n2024-05-01 10:15:02|C0FFEE\n";
  const std::string log = "* MESSAGE DEBUG PRINT PDU VERBOSE *\npdu_length = 600\n";
  const Bytes kiss = test::KissRecording({TestBlock(1)});
  struct Case {
    OpenedBy by;
    const char* path;
    ByteView head;
    RecordingKind kind;
  };
  const std::vector<Case> cases = {
      {OpenedBy::kTextCommand, "frames.kss", AsBytes(list), RecordingKind::kFrameList},
      {OpenedBy::kTextCommand, "pass.txt", AsBytes(log), RecordingKind::kHexDumpLog},
      {OpenedBy::kName, "frames.TXT", AsBytes(list), RecordingKind::kFrameList},
      {OpenedBy::kName, "frames.csv", AsBytes(list), RecordingKind::kFrameList},
      {OpenedBy::kName, "frames.txt", kiss, RecordingKind::kHexDumpLog},
      {OpenedBy::kKissCommand, "frames.txt", AsBytes(list), RecordingKind::kKiss},
      {OpenedBy::kName, "frames.kss", AsBytes(list), RecordingKind::kKiss},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseRecordingKind(c.by, c.path, c.head), c.kind) << c.path;
}

// Whatever stands on line 1 (a header, a comment, a damaged line), a frame
// list is told by its lines: it is read, and line 1 is skipped and named like
// any other line that does not fit.
TEST(FrameListRecording, IsToldByItsLinesWhateverStandsFirst) {
  const std::vector<Bytes> blocks = test::TestBlocks(900, 3);
  const std::string list = test::FrameList(blocks, kMay1);
  for (const std::string first : {"timestamp|frame", "# frames of 2024-05-01", "2024-05-01 10:15:02|C0FFE",
                                  "2024-13-01 10:15:02|C0FF", "2024-05-01 10:15:02|"}) {
    const std::string text = first + "\n\n" + list;
    for (const auto& [by, path] : {std::pair{OpenedBy::kName, "frames.txt"}, std::pair{OpenedBy::kName, "frames"},
                                   std::pair{OpenedBy::kTextCommand, "frames.dat"}}) {
      MemorySource source(AsBytes(text));
      PduLength length;
      const RecordingOutcome r = ReadRecording(source, ReadOptions{.opened_by = by, .path = path}, length,
                                               [](ByteView, ReceiveMillis) { return IngestResult{.records_added = 4}; });
      ASSERT_EQ(r.kind, RecordingKind::kFrameList) << first << " in " << path;
      EXPECT_EQ(r.frame_list.frames, blocks.size()) << first;
      EXPECT_EQ(r.frame_list.skipped_lines, (std::vector<std::uint64_t>{1})) << first;
    }
  }
  // A hex-dump log stays a log, even with a line that happens to fit.
  std::string log = "2024-05-01 10:15:02|C0FF\n";
  for (const Bytes& b : blocks) log += test::OldStylePacket(b);
  // A single line that fits does not turn a hex-dump log into a frame list, whether checked as
  // text or by content alone.
  EXPECT_EQ(TextKindByContent(AsBytes(log)), RecordingKind::kHexDumpLog);
  EXPECT_EQ(KindByContent(AsBytes(log)), RecordingKind::kHexDumpLog);
  // With no line that fits, text falls back to kHexDumpLog.
  EXPECT_EQ(TextKindByContent(AsBytes("# nothing but a comment\n")), RecordingKind::kHexDumpLog);
}

// A line longer than any frame can be, however long, is skipped and named
// like any other line that does not fit, and the kind is told by the lines
// that fit behind it: a first line of a megabyte does not make the good
// lines after it a log's (with nothing of them read).
TEST(FrameListRecording, OverLongLinesFirstAreSkippedAndTheLinesBehindThemRead) {
  const std::vector<Bytes> blocks = test::TestBlocks(900, 3);
  const std::string list = test::FrameList(blocks, kMay1);
  // The data is 200 KiB, written as 400 KiB of hex: the line has a frame list's shape but is
  // longer than any frame can be.
  const std::string over_long_frame = "2024-05-01 10:15:01|" + Hex(Bytes(200 * 1024, 0xC0)) + "\n";
  struct Case {
    const char* what;
    std::string head;                      // before the frame list
    std::vector<std::uint64_t> skipped;    // the lines named
  };
  // Each head ends in a line end, so its lines are numbered from 1 ahead of the list, and only
  // those head lines are named.
  const std::vector<Case> cases = {
      {"300 KiB of text", std::string(300 * 1024, 'x') + "\n", {1}},
      {"a line that fits but for its length", over_long_frame, {1}},
      {"a megabyte without a line end, then two long lines",
       std::string(1024 * 1024, 'y') + "\n" + over_long_frame + over_long_frame, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const std::string text = c.head + list;
    for (const auto& [by, path] : {std::pair{OpenedBy::kName, "frames.txt"}, std::pair{OpenedBy::kName, "frames"},
                                   std::pair{OpenedBy::kTextCommand, "frames.dat"}}) {
      // Labels every failure in this inner loop with the case and the path.
      SCOPED_TRACE(std::string(c.what) + " in " + path);
      MemorySource source(AsBytes(text));
      PduLength length;
      std::vector<ReceiveMillis> received;
      const RecordingOutcome r =
          ReadRecording(source, ReadOptions{.opened_by = by, .path = path}, length,
                        [&received](ByteView, ReceiveMillis ms) {
                          received.push_back(ms);
                          return IngestResult{.records_added = 4};
                        });
      ASSERT_EQ(r.kind, RecordingKind::kFrameList);
      EXPECT_EQ(r.frame_list.frames, blocks.size());
      EXPECT_EQ(r.records, 4 * blocks.size());
      EXPECT_EQ(r.frame_list.skipped_lines, c.skipped);
      ASSERT_EQ(received.size(), blocks.size());
      // The first time received is the list's first line, so the good lines after the long head
      // are read and not lost while the kind is being decided.
      EXPECT_EQ(received.front(), kMay1) << "every good line read, the first one too";
    }
  }
  // A log stays a log behind an over-long line.
  std::string log = std::string(300 * 1024, 'x') + "\n";
  for (const Bytes& b : blocks) log += test::OldStylePacket(b);
  MemorySource source(AsBytes(log));
  PduLength length;
  const RecordingOutcome r = ReadRecording(source, ReadOptions{.opened_by = OpenedBy::kName, .path = "pass.txt"},
                                           length, [](ByteView) { return IngestResult{}; });
  EXPECT_EQ(r.kind, RecordingKind::kHexDumpLog);
  EXPECT_EQ(r.log.packets_decoded, blocks.size());
}

// The list holds a full block, a junk line, a 300-byte half block, a block marked as foreign, and
// a 601-byte frame cut to 600. Only the full block and the cut frame decode (2 blocks, 8 records),
// and the receive times come from the list's own times, not from the clock.
TEST(FrameListRecording, IsReadAsAKissFilesFramesWithItsTimesAsReceiveTimes) {
  const Bytes block = TestBlock(5);
  Bytes foreign = TestBlock(6);
  foreign[0] = kForeignBlockMark;
  Bytes longer = TestBlock(7);
  longer.push_back(0xAA);  // beyond 600 bytes: the block is the first 600
  const Bytes short_frame(block.begin(), block.begin() + 300);
  const std::string text = "2024-05-01 10:15:02|" + Hex(block) + "\n" + "not a frame\n" +
                           "2024-05-01T10:15:03.042Z|" + Hex(short_frame) + "\n" +
                           "2024-05-01T10:15:04Z|" + Hex(foreign) + "\n" + "2024-05-01 10:15:05|" + Hex(longer) + "\n";

  const FixedClock clock(UnixMillis{});
  TelemetrySession session(clock);
  MemorySource source(AsBytes(text));
  PduLength length;
  const RecordingOutcome r =
      ReadRecording(source, ReadOptions{.opened_by = OpenedBy::kTextCommand, .keep_frame_lengths = true}, length,
                    [&session](ByteView b, ReceiveMillis at) { return session.Ingest(b, at); });
  ASSERT_EQ(r.kind, RecordingKind::kFrameList);
  // With keep_frame_lengths set, lengths are recorded as they were given, 601 included, not as
  // cut.
  EXPECT_EQ(r.frame_lengths, (std::vector<std::size_t>{600, 300, 600, 601}));
  EXPECT_EQ(r.blocks_decoded, 2u);
  EXPECT_EQ(r.short_frames, 1u);
  EXPECT_EQ(r.foreign_blocks, 1u);
  EXPECT_EQ(r.frame_list.skipped_lines, (std::vector<std::uint64_t>{2}));
  // Of the outcome's counts, only the skipped line turns into a remark; the short and foreign
  // frames do not.
  EXPECT_EQ(Remarks(r), (std::vector<Remark>{{RemarkKind::kLinesSkipped, 1}}));
  EXPECT_TRUE(EndsWithApidSummary(r.kind));

  // Two whole blocks of four housekeeping frames each; the short frame's
  // half block holds no whole frame the decoder takes.
  ASSERT_EQ(session.RecordCount(), 8u);
  EXPECT_EQ(TimeText(session.store().record(1).rx_time, TimeForm::kReceive), "2024-05-01 10:15:02.000");
  EXPECT_EQ(TimeText(session.store().record(8).rx_time, TimeForm::kReceive), "2024-05-01 10:15:05.000");
}

}  // namespace
}  // namespace quorvel
