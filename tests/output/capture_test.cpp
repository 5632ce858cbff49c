// SPDX-License-Identifier: GPL-3.0-or-later
// Raw captures: what the capture writer puts on disk reads back through the
// recording road as the same frames with the same receive times, and files of
// other tools with timestamp frames give their records those times.
#include "output/capture_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/session.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"
#include "tests/full_disk.h"
#include "tests/temp_files.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::FullDisk;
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
constexpr UnixMillis kMs{1772373787250ms};
constexpr UnixMillis kEscapedMs{milliseconds(0x0000019CC0DBC0DB)};

TEST(CaptureWriter, EveryFrameReadsBackWithItsReceiveTime) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(10, 3);
  Bytes longer = blocks[2];
  longer.insert(longer.end(), {0xC0, 0xDB, 0x01});  // over 600 bytes: kept whole in the capture
  const Bytes short_frame = {0xC0, 0xDB, 0xDC, 0xDD, 0x00};

  auto writer = CaptureWriter::InFolder((dir / "captures").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "captures")) << "nothing is made before the first frame";
  RawArrival first{.received_at = kMs, .bytes = {}, .frames = {}};
  first.Add(0, blocks[0]);
  first.Add(0, short_frame);
  ASSERT_TRUE(writer.Write(first)) << writer.error();
  ASSERT_TRUE(writer.Write(kEscapedMs, 0, blocks[1]));
  ASSERT_TRUE(writer.Write(kMs + 1000ms, 0, longer));
  const std::string path = writer.path();
  EXPECT_EQ(path, (dir / "captures" / "quorvel4-20260301-140307.kss").string());
  // On its way to the file before the writer is closed.
  const ReadBack open = ReadKiss(FileBytes(path));
  EXPECT_EQ(open.blocks.size(), 4u);
  writer.Close();

  const ReadBack r = ReadKiss(FileBytes(path));
  const std::vector<Arrived> expected = {
      {blocks[0], kMs}, {short_frame, kMs}, {blocks[1], kEscapedMs}, {blocks[2], kMs + 1000ms}};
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
      for (const Bytes& b : blocks) ASSERT_TRUE(writer.Write(kMs + milliseconds(i), 0, b)) << writer.error();
      writer.CloseInBackground();
      EXPECT_FALSE(writer.Write(kMs + milliseconds(i), 0, blocks[0])) << "a closed capture takes nothing more";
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

// A full disk that cuts a write part way leaves the capture ending with its
// last whole frame: the frames of that write that fitted are kept, the cut
// one is taken back, and the capture reads without a broken frame.
TEST(CaptureWriter, AWriteCutByAFullDiskLeavesOnlyWholeFrames) {
  const std::vector<Bytes> blocks = TestBlocks(30, 4);
  std::vector<std::size_t> sizes;  // each frame with its timestamp, as captured
  for (const Bytes& b : blocks) {
    Bytes one;
    AppendCapturedFrame(one, kMs, 0, b);
    sizes.push_back(one.size());
  }
  struct Case {
    const char* what;
    bool one_arrival;       // the last three frames in one arrival, else one Write each
    std::size_t room;       // bytes the disk takes after the first frame
    std::size_t kept;       // whole frames in the capture afterwards
  };
  const Case cases[] = {
      {"one frame cut in half", false, sizes[1] / 2, 1},
      {"an arrival cut in its second frame", true, sizes[1] + sizes[2] / 2, 2},
      {"an arrival cut in its first frame's timestamp", true, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto writer = CaptureWriter::ToFile((dir / "capture.kss").string());
    ASSERT_TRUE(writer.Write(kMs, 0, blocks[0])) << writer.error();
    {
      const FullDisk full(sizes[0] + c.room);
      ASSERT_TRUE(full.set());
      bool written = true;
      if (c.one_arrival) {
        RawArrival arrival{.received_at = kMs, .bytes = {}, .frames = {}};
        for (std::size_t i = 1; i < blocks.size(); ++i) arrival.Add(0, blocks[i]);
        written = writer.Write(arrival);
      } else {
        for (std::size_t i = 1; i < blocks.size() && written; ++i) written = writer.Write(kMs, 0, blocks[i]);
      }
      EXPECT_FALSE(written);
      EXPECT_NE(writer.error().find(std::strerror(EFBIG)), std::string::npos) << writer.error();
    }
    writer.Close();
    std::size_t whole = 0;
    for (std::size_t i = 0; i < c.kept; ++i) whole += sizes[i];
    EXPECT_EQ(std::filesystem::file_size(writer.path()), whole);
    EXPECT_EQ(writer.bytes_written(), whole);
    const ReadBack r = ReadKiss(FileBytes(writer.path()));
    ASSERT_EQ(r.blocks.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(r.blocks[i].block, blocks[i]);
    EXPECT_FALSE(r.outcome.kiss.ended_inside_frame);
    EXPECT_EQ(r.outcome.kiss.oversize_frames, 0u);
  }
}

TEST(CaptureWriter, NamesAreNeverReusedAndAFileIsOnlyAppendedTo) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto writer = CaptureWriter::InFolder(dir.path().string());
    ASSERT_TRUE(writer.Write(kMs + milliseconds(i * 10), 0, TestBlocks(1, 1)[0]));  // the same second
    paths.push_back(writer.path());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{(dir / "quorvel4-20260301-140307.kss").string(),
                                              (dir / "quorvel4-20260301-140307-2.kss").string(),
                                              (dir / "quorvel4-20260301-140307-3.kss").string()}));

  const auto named = dir / "pass.kss";
  ASSERT_TRUE(test::WriteFile(named, Bytes{0xC0, 0x00, 0x01, 0xC0}));
  for (int i = 0; i < 2; ++i) {
    auto writer = CaptureWriter::ToFile(named.string());
    ASSERT_TRUE(writer.Write(kMs + milliseconds(i), 0, TestBlocks(20 + i, 1)[0]));
  }
  const ReadBack r = ReadKiss(FileBytes(named));
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[0].block, Bytes{0x01}) << "what was there is kept";
  EXPECT_EQ(r.blocks[2], (Arrived{TestBlocks(21, 1)[0], kMs + 1ms}));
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
  const Bytes s1 = stamp(StampOf(kMs)), s2 = stamp(StampOf(kEscapedMs));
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
