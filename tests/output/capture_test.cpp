// Raw captures: what the capture writer puts on disk reads back through the
// recording road as the same frames with the same receive times, and files of
// other tools with timestamp frames give their records those times.
#include "output/capture_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/session.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"
#include "tests/temp_files.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::TestBlocks;

// What the recording road handed on: each block with its receive time.
struct Arrived {
  Bytes block;
  ReceiveMillis receive_ms;
  bool operator==(const Arrived&) const = default;
};

struct ReadBack {
  RecordingOutcome outcome;
  std::vector<Arrived> blocks;
};

ReadBack ReadKiss(const Bytes& file) {
  ReadBack r;
  PduLength length;
  RecordingReader reader(
      RecordingKind::kKiss, LineEnd::kLf, length,
      [&r](ByteView block, ReceiveMillis ms) {
        r.blocks.push_back({Bytes(block.begin(), block.end()), ms});
        return IngestResult{};
      },
      RecordingReader::Options{.keep_frame_lengths = true});
  reader.Feed(file);
  r.outcome = reader.Finish();
  return r;
}

Bytes FileBytes(const std::filesystem::path& path) {
  const std::string s = ReadWholeFile(path);
  return Bytes(s.begin(), s.end());
}

// 2026-03-01 14:03:07.250 UTC, and a stamp whose bytes need escaping
// (0x...C0 and 0x...DB in it).
constexpr std::uint64_t kMs = 1772373787250ULL;
constexpr std::uint64_t kEscapedMs = 0x0000019CC0DBC0DBULL;

TEST(CaptureWriter, EveryFrameReadsBackWithItsReceiveTime) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(10, 3);
  Bytes longer = blocks[2];
  longer.insert(longer.end(), {0xC0, 0xDB, 0x01});  // over 600 bytes: kept whole in the capture
  const Bytes short_frame = {0xC0, 0xDB, 0xDC, 0xDD, 0x00};

  auto writer = CaptureWriter::InFolder((dir / "captures").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "captures")) << "nothing is made before the first frame";
  RawArrival first{.receive_ms = kMs, .bytes = {}, .frames = {}};
  first.Add(0, blocks[0]);
  first.Add(0, short_frame);
  ASSERT_TRUE(writer.Write(first)) << writer.error();
  ASSERT_TRUE(writer.Write(kEscapedMs, 0, blocks[1]));
  ASSERT_TRUE(writer.Write(kMs + 1000, 0, longer));
  const std::string path = writer.path();
  EXPECT_EQ(path, (dir / "captures" / "quorvel4-20260301-140307.kss").string());
  // On its way to the file before the writer is closed.
  const ReadBack open = ReadKiss(FileBytes(path));
  EXPECT_EQ(open.blocks.size(), 4u);
  writer.Close();

  const ReadBack r = ReadKiss(FileBytes(path));
  const std::vector<Arrived> expected = {
      {blocks[0], kMs}, {short_frame, kMs}, {blocks[1], kEscapedMs}, {blocks[2], kMs + 1000}};
  EXPECT_EQ(r.blocks, expected);
  EXPECT_EQ(r.outcome.timestamps, 4u);
  EXPECT_EQ(r.outcome.frame_lengths, (std::vector<std::size_t>{600, 5, 600, 603}));
  EXPECT_FALSE(r.outcome.kiss.ended_inside_frame);
}

// A connection's end closes its capture without waiting for the disk: the
// writer takes nothing more at once, its thread makes the last flush and
// closes the file, and destroying it (moved around meanwhile) waits for that.
TEST(CaptureWriter, ClosingInTheBackgroundKeepsEveryByteAndLeaksNoDescriptor) {
  TempDir dir;
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto before = open_descriptors();
  const std::vector<Bytes> blocks = TestBlocks(20, 7);
  std::vector<std::string> paths;
  {
    std::vector<CaptureWriter> closing;
    for (int i = 0; i < 5; ++i) {
      auto writer = CaptureWriter::InFolder(dir.path().string());
      for (const Bytes& b : blocks) ASSERT_TRUE(writer.Write(kMs + i, 0, b)) << writer.error();
      writer.CloseInBackground();
      EXPECT_FALSE(writer.Write(kMs + i, 0, blocks[0])) << "a closed capture takes nothing more";
      paths.push_back(writer.path());
      closing.push_back(std::move(writer));  // moved while its thread may still run
    }
  }
  EXPECT_EQ(open_descriptors(), before);
  for (const std::string& path : paths) {
    const ReadBack r = ReadKiss(FileBytes(path));
    ASSERT_EQ(r.blocks.size(), blocks.size()) << path;
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(r.blocks[i].block, blocks[i]);
  }
}

TEST(CaptureWriter, NamesAreNeverReusedAndAFileIsOnlyAppendedTo) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto writer = CaptureWriter::InFolder(dir.path().string());
    ASSERT_TRUE(writer.Write(kMs + i * 10, 0, TestBlocks(1, 1)[0]));  // the same second
    paths.push_back(writer.path());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{(dir / "quorvel4-20260301-140307.kss").string(),
                                              (dir / "quorvel4-20260301-140307-2.kss").string(),
                                              (dir / "quorvel4-20260301-140307-3.kss").string()}));

  const auto named = dir / "pass.kss";
  ASSERT_TRUE(test::WriteFile(named, Bytes{0xC0, 0x00, 0x01, 0xC0}));
  for (int i = 0; i < 2; ++i) {
    auto writer = CaptureWriter::ToFile(named.string());
    ASSERT_TRUE(writer.Write(kMs + i, 0, TestBlocks(20 + i, 1)[0]));
  }
  const ReadBack r = ReadKiss(FileBytes(named));
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[0].block, Bytes{0x01}) << "what was there is kept";
  EXPECT_EQ(r.blocks[2], (Arrived{TestBlocks(21, 1)[0], kMs + 1}));
}

TEST(CaptureWriter, AFolderThatCannotBeMadeIsReported) {
  TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir / "plain", "x"));
  auto writer = CaptureWriter::InFolder((dir / "plain" / "captures").string());
  EXPECT_FALSE(writer.Write(kMs, 0, TestBlocks(1, 1)[0]));
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(writer.error().rfind("could not write " + (dir / "plain" / "captures").string() + ": ", 0), 0u)
      << writer.error();
  EXPECT_FALSE(writer.Write(kMs, 0, TestBlocks(1, 1)[0])) << "a failed writer stays failed";
}

// Another tool's capture, written out here byte by byte: a timestamp sets the
// receive time of every frame after it up to the next one; frames before the
// first timestamp take the time of reading.
TEST(ReceiveTimes, TimestampFramesOfAnyToolGiveTheRecordsTheirReceiveTimes) {
  const std::vector<Bytes> blocks = TestBlocks(30, 4);
  const auto stamp = [](std::uint64_t ms) {
    Bytes out = {0xC0, 0x09};
    for (int shift = 56; shift >= 0; shift -= 8) {
      const auto b = std::uint8_t(ms >> shift);
      if (b == 0xC0) {
        out.insert(out.end(), {0xDB, 0xDC});
      } else if (b == 0xDB) {
        out.insert(out.end(), {0xDB, 0xDD});
      } else {
        out.push_back(b);
      }
    }
    out.push_back(0xC0);
    return out;
  };
  Bytes file;
  AppendKissFrame(file, blocks[0]);  // before any timestamp
  const Bytes s1 = stamp(kMs), s2 = stamp(kEscapedMs);
  file.insert(file.end(), s1.begin(), s1.end());
  AppendKissFrame(file, blocks[1]);
  AppendKissFrame(file, blocks[2]);
  file.insert(file.end(), s2.begin(), s2.end());
  AppendKissFrame(file, blocks[3]);

  ClockReading now;
  now.local = DateTime{2030, 5, 6, 7, 8, 9};
  now.millisecond = 10;
  now.utc_offset_minutes = 120;
  const FixedClock clock(now);
  TelemetrySession session(clock);
  const RecordingOutcome outcome = test::LoadKissFile(file, session);
  EXPECT_EQ(outcome.timestamps, 2u);
  ASSERT_EQ(session.RecordCount(), 16u);
  const std::vector<std::string> expected = {"2030-05-06 05:08:09.010", "2026-03-01 14:03:07.250",
                                             "2026-03-01 14:03:07.250", "2026-03-06 01:55:53.179"};
  for (std::size_t n = 1; n <= 16; ++n) {
    EXPECT_EQ(TimeText(session.store().record(n).rx_time, TimeForm::kReceive), expected[(n - 1) / 4])
        << "record " << n;
  }
}

}  // namespace
}  // namespace quorvel
