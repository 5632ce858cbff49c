// SPDX-License-Identifier: GPL-3.0-or-later
// Files the decoder did not write: truncated, random, huge, sparse, full of
// NULs, empty, or gone by the time they are read. Whatever they hold, the
// readers and quorvel-tlm end with a clear message, keep what was valid, do
// not need memory in proportion to the file, and never write to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "decode/housekeeping.h"
#include "decode/session.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"
#include "tests/robustness/heap_usage.h"
#include "tests/tools/tlm_process.h"
#include "tests/recording_loads.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

const FixedClock kClock(ClockReading{{2018, 2, 25, 14, 3, 7}, 125, 0});

// A recording of n blocks with a known number of housekeeping records.
Bytes Recording(unsigned first, std::size_t n) { return KissRecording(TestBlocks(first, n)); }

// Lines of a CSV after its header.
std::size_t CsvRecords(const std::string& csv) {
  std::size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  return lines == 0 ? 0 : lines - 1;
}

bool Sanitized(const std::string& err) {
  return err.find("Sanitizer") == std::string::npos && err.find("runtime error:") == std::string::npos;
}

// ---------------------------------------------------------------------------
// The readers over the bytes of bad files. After each, the session goes on
// taking a good recording as if nothing had happened.

bool HasRemark(const RecordingOutcome& outcome, RemarkKind kind) {
  const std::vector<Remark> remarks = Remarks(outcome);
  return std::any_of(remarks.begin(), remarks.end(), [kind](const Remark& r) { return r.kind == kind; });
}

struct BadContent {
  const char* name;
  Bytes bytes;
  // What reading it as KISS must remark; nothing: records only. As a log, none
  // of these holds a packet, which is remarked too.
  std::optional<RemarkKind> kiss_says;
};

std::vector<BadContent> BadContents() {
  const Bytes good = Recording(1, 3);
  return {
      {"empty", {}, RemarkKind::kNoKissFrame},
      {"truncated", Bytes(good.begin(), good.end() - 250), RemarkKind::kEndsInsideFrame},
      {"random", RandomBytes(200000, 9), std::nullopt},
      {"nul bytes", Bytes(100000, 0), RemarkKind::kNoKissFrame},
      {"only FENDs", Bytes(100000, kFend), RemarkKind::kNoKissFrame},
  };
}

TEST(BadFiles, ReadersEndWithAMessageAndLeaveTheSessionWorking) {
  for (const BadContent& c : BadContents()) {
    SCOPED_TRACE(c.name);
    TelemetrySession session(kClock);
    PduLength length;
    const RecordingOutcome k = test::LoadKissFile(c.bytes, session);
    if (c.kiss_says) {
      EXPECT_TRUE(HasRemark(k, *c.kiss_says));
    }
    EXPECT_EQ(k.blocks_decoded + k.short_frames + k.foreign_blocks + k.timestamps, k.kiss.frames);
    const RecordingOutcome l = test::LoadPduLog(c.bytes, session, length);
    EXPECT_TRUE(HasRemark(l, RemarkKind::kNoPacket));
    EXPECT_EQ(session.RecordCount(), k.records + l.records);

    session.ResetRecords();
    const RecordingOutcome after = test::LoadKissFile(Recording(40, 2), session);
    EXPECT_EQ(after.records, 8u);
    EXPECT_EQ(session.RecordCount(), 8u);
    EXPECT_TRUE(Remarks(after).empty());
  }
}

// A truncated recording keeps every whole frame before the cut.
TEST(BadFiles, TruncatedRecordingKeepsTheWholeFrames) {
  const Bytes good = Recording(1, 5);
  const std::size_t last = KissEncode(TestBlock(5)).size();
  struct Cut {
    std::size_t bytes;
    std::size_t whole_frames;
  };
  // Only the closing FEND gone: the last frame is still whole. Then cut into
  // the last frame, and into the one before it.
  for (const Cut cut : {Cut{1, 5}, Cut{250, 4}, Cut{last + 100, 3}}) {
    SCOPED_TRACE(cut.bytes);
    TelemetrySession session(kClock);
    const RecordingOutcome r = test::LoadKissFile(ByteView(good).first(good.size() - cut.bytes), session);
    EXPECT_EQ(r.blocks_decoded, cut.whole_frames);
    EXPECT_EQ(session.RecordCount(), cut.whole_frames * 4);
    EXPECT_TRUE(r.kiss.ended_inside_frame);
    EXPECT_TRUE(HasRemark(r, RemarkKind::kEndsInsideFrame));
  }
}

// A log with NUL bytes between its lines and inside one dump line: the packet
// around the damaged line is skipped as incomplete, the others are read.
TEST(BadFiles, NulBytesInALogSpoilOnlyTheirOwnPacket) {
  std::string log = OldStylePacket(TestBlock(1), "\r\n");
  log += std::string(1000, '\0') + "\r\n";
  std::string damaged = OldStylePacket(TestBlock(2), "\r\n");
  damaged[damaged.find("0020: ") + 7] = '\0';
  log += damaged;
  log += OldStylePacket(TestBlock(3), "\r\n");
  TelemetrySession session(kClock);
  PduLength length;
  const RecordingOutcome r = test::LoadPduLog(AsBytes(log), session, length);
  EXPECT_EQ(r.log.packets_decoded, 2u);
  EXPECT_EQ(r.log.skipped_incomplete, 1u);
  EXPECT_EQ(session.RecordCount(), 8u);
  TelemetryStore third;
  DecodeBlock(TestBlock(3), BuiltInDefinition(), third, kClock);
  EXPECT_EQ(session.store().record(5).values, third.record(1).values) << "record 5 is the third packet's";
  EXPECT_EQ(Remarks(r), (std::vector<Remark>{{RemarkKind::kPacketsSkipped, 1}}));
}

// A 10 MB line, fed as quorvel-tlm streams it, is not held: the heap stays
// small while it goes by, and the packet after it is read.
TEST(BadFiles, TenMegabyteLineIsNotHeld) {
  TelemetrySession session(kClock);
  PduLength length;
  RecordingReader reader(RecordingKind::kHexDumpLog, LineEnd::kCrLf, length,
                         [&session](ByteView block, ReceiveMillis) { return session.Ingest(block); }, {});
  const std::string chunk(256 * 1024, 'A');
  const std::size_t baseline = LiveHeapBytes();
  std::size_t peak = baseline;
  for (int i = 0; i < 40; ++i) {
    reader.Feed(AsBytes(chunk));
    peak = std::max(peak, LiveHeapBytes());
  }
  reader.Feed(AsBytes("\r\n" + OldStylePacket(TestBlock(7), "\r\n")));
  const RecordingOutcome r = reader.Finish();
  EXPECT_LT(peak - baseline, 1u << 20);
  EXPECT_EQ(r.log.packets_decoded, 1u);
  EXPECT_EQ(session.RecordCount(), 4u);
}

// ---------------------------------------------------------------------------
// quorvel-tlm decode over bad files on disk.

class TlmBadFiles : public ::testing::Test {
 protected:
  ToolRun Decode(const std::vector<std::string>& files,
                 std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::vector<std::string> args = {"decode"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"--csv", (dir_ / "out.csv").string()});
    ToolRun run = RunTlm(args, dir_.path(), {}, limit);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_TRUE(Sanitized(run.err)) << run.err;
    return run;
  }
  std::string Csv() const { return ReadWholeFile(dir_ / "out.csv"); }

  TempDir dir_;
};

TEST_F(TlmBadFiles, EachBadFileEndsWithAClearWarningAndTheGoodRecordsStay) {
  const Bytes good = Recording(1, 3);
  struct Case {
    const char* file;
    Bytes bytes;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"empty.kss", {}, "empty.kss: no KISS frame found"},
      {"empty.txt", {}, "empty.txt: no packet found"},
      {"truncated.kss", Bytes(good.begin(), good.end() - 250), "truncated.kss: the file ends inside a KISS frame"},
      {"random.kss", RandomBytes(300000, 3), "random.kss: no telemetry record found"},
      {"random.txt", RandomBytes(300000, 4), "random.txt: no telemetry record found"},
      {"random.bin", RandomBytes(300000, 5), "random.bin: no telemetry record found"},
      {"nul.txt", Bytes(300000, 0), "nul.txt: no packet found"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(dir_ / c.file, c.bytes));
    files.push_back((dir_ / c.file).string());
  }
  ASSERT_TRUE(WriteFile(dir_ / "good.kss", good));
  files.push_back((dir_ / "good.kss").string());

  const ToolRun run = Decode(files);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const Case& c : cases) EXPECT_NE(run.err.find(c.says), std::string::npos) << c.file << "\n" << run.err;
  // The good file after all of them: its 12 records, plus the 8 of the two
  // whole frames before the cut.
  EXPECT_EQ(CsvRecords(Csv()), 12u + 8u);
}

TEST_F(TlmBadFiles, TenMegabyteLineNeedsNoMoreMemoryThanAShortLog) {
  const std::string packet = OldStylePacket(TestBlock(7), "\n");
  ASSERT_TRUE(WriteFile(dir_ / "short.txt", packet));
  ASSERT_TRUE(WriteFile(dir_ / "long.txt", std::string(10u << 20, 'x') + "\n" + packet));
  const ToolRun small = Decode({(dir_ / "short.txt").string()});
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const ToolRun large = Decode({(dir_ / "long.txt").string()});
  ASSERT_EQ(large.exit_code, 0) << large.err;
  EXPECT_EQ(CsvRecords(Csv()), 4u);
  EXPECT_LT(large.peak_rss_kb - small.peak_rss_kb, 8 * 1024)
      << "peak RSS " << small.peak_rss_kb << " kB for a short log, " << large.peak_rss_kb
      << " kB with a 10 MB line";
}

// A 1 GB sparse file (it takes no disk) is streamed, as a recording and as a
// log: peak memory stays far below the file's size.
TEST_F(TlmBadFiles, GigabyteSparseFileIsStreamedNotLoaded) {
  constexpr off_t kSize = off_t{1} << 30;
  for (const char* name : {"sparse.kss", "sparse.txt"}) {
    SCOPED_TRACE(name);
    const fs::path p = dir_ / name;
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
    const ToolRun run = Decode({p.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("no telemetry record found"), std::string::npos) << run.err;
    EXPECT_LT(run.peak_rss_kb, 256 * 1024) << "peak RSS in kB for a 1 GB file";
    EXPECT_EQ(fs::file_size(p), static_cast<std::uintmax_t>(kSize));
  }
}

// The file chosen is gone (or is a folder) when it is read: status 1, the
// path and the reason, and no CSV left behind.
TEST_F(TlmBadFiles, AFileThatIsGoneOrAFolderFailsWithItsReason) {
  ASSERT_TRUE(WriteFile(dir_ / "good.kss", Recording(1, 1)));
  const std::string gone = (dir_ / "gone.kss").string();
  const ToolRun a = Decode({(dir_ / "good.kss").string(), gone});
  EXPECT_EQ(a.exit_code, 1);
  EXPECT_NE(a.err.find("cannot open " + gone + ": No such file or directory"), std::string::npos) << a.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));

  fs::create_directory(dir_ / "folder.kss");
  const ToolRun b = Decode({(dir_ / "folder.kss").string()});
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_NE(b.err.find((dir_ / "folder.kss").string()), std::string::npos) << b.err;
  EXPECT_NE(b.err.find("Is a directory"), std::string::npos) << b.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

// ---------------------------------------------------------------------------
// Inputs are only read.

TEST_F(TlmBadFiles, ALogWithoutCrLfIsReadButNeverRewritten) {
  const fs::path log = dir_ / "lf-only.txt";
  ASSERT_TRUE(WriteFile(log, OldStylePacket(TestBlock(1), "\n") + NewStylePacket(TestBlock(2), "\n")));
  const FileState before = StateOf(log);
  const ToolRun run = Decode({log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(CsvRecords(Csv()), 8u);
  EXPECT_TRUE(StateOf(log) == before) << "the log was written to";
}

// Asked to write the CSV over one of its own inputs, quorvel-tlm refuses
// before reading anything, and the input stays as it was.
TEST_F(TlmBadFiles, TheCsvNeverReplacesAnInput) {
  const fs::path input = dir_ / "pass.csv";  // a recording that happens to end in .csv
  ASSERT_TRUE(WriteFile(input, Recording(1, 2)));
  const FileState before = StateOf(input);
  for (const std::string& out : {input.string(), (dir_ / "." / "pass.csv").string()}) {
    const ToolRun run = RunTlm({"decode", input.string(), "--csv", out}, dir_.path());
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find("would replace the input"), std::string::npos) << run.err;
    EXPECT_TRUE(StateOf(input) == before) << "the input was replaced by " << out;
  }
}

}  // namespace
}  // namespace quorvel::test
