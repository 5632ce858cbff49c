// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/recording_kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/kiss.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

using test::AsBytes;
using test::TestBlock;

// Every kind has exactly one row, and exactly one row takes the text no row
// claims: otherwise a kind could not be read, or a text would have two.
TEST(RecordingKinds, EveryKindHasOneRow) {
  std::multiset<RecordingKind> kinds;
  int fallbacks = 0;
  for (const RecordingKindRow& row : RecordingKinds()) {
    kinds.insert(row.kind);
    if (row.fallback) ++fallbacks;
    for (const std::string_view extension : row.extensions) {
      EXPECT_TRUE(extension.starts_with('.')) << extension;
      EXPECT_EQ(std::string(extension).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
          << extension;
    }
  }
  for (const RecordingKind kind :
       {RecordingKind::kKiss, RecordingKind::kHexDumpLog, RecordingKind::kFrameList}) {
    EXPECT_EQ(kinds.count(kind), 1u);
    EXPECT_EQ(RowOf(kind).kind, kind);
  }
  EXPECT_EQ(fallbacks, 1);
}

TEST(RecordingKinds, TheCommandOrTheNameSaysWhichRowsAreAsked) {
  using K = RecordingKind;
  struct Case {
    OpenedBy by;
    const char* path;
    std::vector<K> kinds;  // in the order they are asked
  };
  const std::vector<Case> cases = {
      {OpenedBy::kName, "pass.KSS", {K::kKiss}},
      {OpenedBy::kName, "pass.Txt", {K::kFrameList, K::kHexDumpLog}},
      {OpenedBy::kName, "pass.bin", {K::kFrameList, K::kHexDumpLog, K::kKiss}},
      {OpenedBy::kName, "kss", {K::kFrameList, K::kHexDumpLog, K::kKiss}},
      {OpenedBy::kKissCommand, "pass.txt", {K::kKiss}},
      {OpenedBy::kTextCommand, "pass.kss", {K::kFrameList, K::kHexDumpLog}},
  };
  for (const Case& c : cases) {
    std::vector<K> kinds;
    for (const RecordingKindRow* row : RowsNamedBy(c.by, c.path)) kinds.push_back(row->kind);
    EXPECT_EQ(kinds, c.kinds) << c.path;
    EXPECT_EQ(HasRecordingExtension(c.path), c.kinds.size() < 3) << c.path;
  }
  EXPECT_FALSE(HasRecordingExtension("quorvel-unsent-20261213-101502.lp"));
}

// submit takes the frames themselves: every frame but a timestamp frame, with
// the receive time the recording gives it, whatever it is, and no block need
// be decoded for that.
TEST(RecordingRoad, HandsEveryFrameOnWithItsReceiveTime) {
  const auto stamp = [](std::uint64_t ms) {
    Bytes data(kTimestampSize);
    for (std::size_t i = 0; i < kTimestampSize; ++i) data[i] = static_cast<std::uint8_t>(ms >> (8 * (7 - i)));
    return KissEncode(data, kTimestampCommand);
  };
  const Bytes block = TestBlock(1);
  Bytes foreign = TestBlock(2);
  foreign[0] = kForeignBlockMark;
  const Bytes short_frame(block.begin(), block.begin() + 100);
  Bytes kss;
  for (const Bytes& part : {KissEncode(short_frame), stamp(1000), KissEncode(block), KissEncode(foreign),
                            KissEncode(Bytes{1, 2, 3}, 0x05), stamp(2000), KissEncode(short_frame)}) {
    kss.insert(kss.end(), part.begin(), part.end());
  }
  const std::string list = "2024-05-01 10:15:02|0A0B\nnot a frame\n2024-05-01T10:15:03.5Z|0C\n";

  struct Seen {
    std::size_t size;
    std::uint8_t command;
    std::optional<std::uint64_t> ms;  // the receive time as its stamp
    bool operator==(const Seen&) const = default;
  };
  struct Case {
    const char* path;
    ByteView bytes;
    std::vector<Seen> seen;
  };
  const std::vector<Case> cases = {
      {"pass.kss",
       kss,
       {{100, 0, std::nullopt}, {600, 0, 1000}, {600, 0, 1000}, {3, 0x05, 1000}, {100, 0, 2000}}},
      {"frames.txt", AsBytes(list), {{2, 0, 1714558502000}, {1, 0, 1714558503500}}},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    PduLength length;
    std::vector<Seen> seen;
    ReadOptions read{.path = c.path};
    read.on_frame = [&seen](const Frame& f, ReceiveMillis ms) {
      seen.push_back({f.data.size(), f.command, ms ? std::optional(StampOf(*ms)) : std::nullopt});
    };
    const RecordingOutcome r = ReadRecording(source, read, length, BlockIngest());
    EXPECT_EQ(r.end, RecordingOutcome::End::kComplete) << c.path;
    EXPECT_EQ(seen, c.seen) << c.path;
    EXPECT_EQ(r.records, 0u) << "nothing ingested";
  }
}

// A kind the caller does not take is left unread: the store is not touched
// and no block goes anywhere.
TEST(RecordingRoad, LeavesAKindTheCallerDoesNotTakeUnread) {
  std::string log;
  for (const Bytes& b : test::TestBlocks(10, 3)) log += test::OldStylePacket(b);
  MemorySource source(AsBytes(log));
  PduLength length;
  bool started = false;
  std::size_t blocks = 0;
  ReadOptions read{.path = "pass.txt", .on_start = [&started](RecordingKind) { started = true; }};
  read.takes = HasReceiveTimes;
  const RecordingOutcome r = ReadRecording(source, read, length, [&blocks](ByteView) {
    ++blocks;
    return IngestResult{};
  });
  EXPECT_EQ(r.end, RecordingOutcome::End::kRefused);
  EXPECT_EQ(r.kind, RecordingKind::kHexDumpLog);
  EXPECT_FALSE(started);
  EXPECT_EQ(blocks, 0u);

  // The same reader takes a capture.
  const Bytes kss = test::KissRecording({TestBlock(1)});
  MemorySource capture(kss);
  read.path = "pass.kss";
  EXPECT_EQ(ReadRecording(capture, read, length,
                          [&blocks](ByteView) {
                            ++blocks;
                            return IngestResult{};
                          })
                .end,
            RecordingOutcome::End::kComplete);
  EXPECT_TRUE(started);
  EXPECT_EQ(blocks, 1u);
}

}  // namespace
}  // namespace quorvel
