// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/kiss.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvel {
namespace {

using Frames = std::vector<Bytes>;

struct Collector {
  Frames frames;
  KissDeframer::FrameHandler handler() {
    return [this](ByteView data) { frames.emplace_back(data.begin(), data.end()); };
  }
};

// Feeds stream to d cut at the given offsets; the frames it handed over.
Frames FeedInSlices(KissDeframer& d, const Bytes& stream, const std::vector<std::size_t>& cuts) {
  Collector c;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    d.Feed(ByteView(stream).subspan(from, cut - from), c.handler());
    from = cut;
  }
  d.Feed(ByteView(stream).subspan(from), c.handler());
  return c.frames;
}

Frames FeedInSlices(const Bytes& stream, const std::vector<std::size_t>& cuts) {
  KissDeframer d;
  return FeedInSlices(d, stream, cuts);
}

Bytes RandomData(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  // Lean towards the special bytes so escapes are everywhere.
  const std::uint8_t special[] = {kFend, kFesc, kTfend, kTfesc};
  for (auto& x : b) {
    const unsigned r = rng() % 8;
    x = r < 4 ? special[r] : static_cast<std::uint8_t>(rng());
  }
  return b;
}

// A stream as servers and recordings give it: junk before the first FEND,
// frames with FENDs of their own, frames sharing a FEND, runs of FENDs, a
// command-only frame, and data that needs every escape, including FESC as
// the last data byte and FEND as the first.
struct Stream {
  Bytes bytes;
  Frames expected;
};

Stream MixedStream() {
  std::mt19937 rng(7);
  Stream s;
  s.bytes = {0x41, 0x42, kFesc, kTfend};  // junk: dropped
  const Frames data = {RandomData(rng, 600), {kFend, 0x01, kFesc}, RandomData(rng, 37), {kFesc, kTfend}};
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Bytes f = KissEncode(data[i], static_cast<std::uint8_t>(i));
    // Frames 0 and 1 share the FEND between them; the rest bring their own.
    s.bytes.insert(s.bytes.end(), i == 1 ? f.begin() + 1 : f.begin(), f.end());
    if (i == 1) s.bytes.insert(s.bytes.end(), {kFend, kFend, 0x00, kFend});  // empty and command-only frames
  }
  s.expected = data;
  return s;
}

TEST(KissDeframer, AnySegmentationGivesTheSameFrames) {
  const Stream s = MixedStream();
  EXPECT_EQ(FeedInSlices(s.bytes, {}), s.expected) << "whole stream in one slice";

  std::vector<std::size_t> every_byte;
  for (std::size_t i = 1; i < s.bytes.size(); ++i) every_byte.push_back(i);
  EXPECT_EQ(FeedInSlices(s.bytes, every_byte), s.expected) << "one byte at a time";

  for (std::size_t cut = 1; cut < s.bytes.size(); ++cut) {
    ASSERT_EQ(FeedInSlices(s.bytes, {cut}), s.expected) << "split at " << cut;
  }
}

TEST(KissDeframer, UndoesEscapesAsTwoOrderedReplacements) {
  struct Case {
    const char* what;
    Bytes raw;  // between the FENDs, command byte first
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"FEND in data", {0x00, 0x11, kFesc, kTfend, 0x22}, {0x11, kFend, 0x22}},
      {"FESC in data", {0x00, kFesc, kTfesc}, {kFesc}},
      {"data FESC TFEND sent as FESC TFESC TFEND", {0x00, kFesc, kTfesc, kTfend}, {kFesc, kTfend}},
      {"data FESC TFESC sent as FESC TFESC TFESC", {0x00, kFesc, kTfesc, kTfesc}, {kFesc, kTfesc}},
      {"a FESC before an escape pair stays", {0x00, kFesc, kFesc, kTfend}, {kFesc, kFend}},
      {"FESC followed by another byte stays", {0x00, kFesc, 0x41}, {kFesc, 0x41}},
      {"FESC as the last byte stays", {0x00, 0x41, kFesc}, {0x41, kFesc}},
      {"the command byte is not tested", {0x7F, 0x41}, {0x41}},
      {"an escaped command byte is still the command byte", {kFesc, kTfend, 0x41}, {0x41}},
  };
  for (const Case& c : cases) {
    Bytes stream{kFend};
    stream.insert(stream.end(), c.raw.begin(), c.raw.end());
    stream.push_back(kFend);
    EXPECT_EQ(FeedInSlices(stream, {}), Frames{c.data}) << c.what;
    // The same split between FESC and the byte after it.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      EXPECT_EQ(FeedInSlices(stream, {cut}), Frames{c.data}) << c.what << ", split at " << cut;
    }
  }
}

// The exact bytes of a frame: FEND, the command, the data with FEND and FESC
// escaped wherever they fall, FEND.
TEST(KissEncode, EscapesFendAndFescWhereverTheyFall) {
  struct Case {
    const char* what;
    Bytes data;
    std::uint8_t command;
    Bytes wire;
  };
  const Case cases[] = {
      {"empty", {}, 0, {kFend, 0, kFend}},
      {"nothing to escape", {1, 2, 3}, 0, {kFend, 0, 1, 2, 3, kFend}},
      {"FEND first", {kFend, 7}, 0, {kFend, 0, kFesc, kTfend, 7, kFend}},
      {"FESC last", {7, kFesc}, 0, {kFend, 0, 7, kFesc, kTfesc, kFend}},
      {"specials side by side",
       {kFend, kFend, kFesc, kFesc, kFend},
       0,
       {kFend, 0, kFesc, kTfend, kFesc, kTfend, kFesc, kTfesc, kFesc, kTfesc, kFesc, kTfend, kFend}},
      {"FESC then the bytes that follow it escaped",
       {kFesc, kTfend, kFesc, kTfesc},
       0,
       {kFend, 0, kFesc, kTfesc, kTfend, kFesc, kTfesc, kTfesc, kFend}},
      {"a command byte equal to FEND", {1}, kFend, {kFend, kFesc, kTfend, 1, kFend}},
  };
  for (const Case& c : cases) EXPECT_EQ(KissEncode(c.data, c.command), c.wire) << c.what;
}

TEST(KissDeframer, EncodeThenDeframeRestoresEveryByteValue) {
  std::mt19937 rng(11);
  Frames sent;
  Bytes stream;
  for (int i = 0; i < 50; ++i) {
    sent.push_back(RandomData(rng, 1 + rng() % 700));
    const Bytes f = KissEncode(sent.back());
    stream.insert(stream.end(), f.begin(), f.end());
  }
  Bytes all(256);
  for (int v = 0; v < 256; ++v) all[v] = static_cast<std::uint8_t>(v);
  sent.push_back(all);
  const Bytes f = KissEncode(all);
  stream.insert(stream.end(), f.begin(), f.end());

  // Slices of random sizes, as a TCP peer delivers them.
  std::vector<std::size_t> cuts;
  for (std::size_t at = rng() % 50; at < stream.size(); at += 1 + rng() % 900) cuts.push_back(at);
  EXPECT_EQ(FeedInSlices(stream, cuts), sent);
}

TEST(KissDeframer, DiscardsAnOversizeFrameUpToTheNextFend) {
  const Bytes good = {0x01, 0x02, 0x03};
  for (const std::size_t raw_size : {KissDeframer::kMaxRawFrame, KissDeframer::kMaxRawFrame + 1}) {
    Bytes big(raw_size - 1, 0x55);  // data; the command byte makes up the raw size
    Bytes stream = KissEncode(big);
    const Bytes after = KissEncode(good);
    stream.insert(stream.end(), after.begin(), after.end());

    for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{}, {100, 2000, 4097, 4099}}) {
      KissDeframer d;
      const Frames frames = FeedInSlices(d, stream, cuts);
      if (raw_size <= KissDeframer::kMaxRawFrame) {
        EXPECT_EQ(frames, (Frames{big, good})) << "a raw frame of exactly the limit is kept";
        EXPECT_EQ(d.OversizeFramesDiscarded(), 0u);
      } else {
        EXPECT_EQ(frames, Frames{good}) << "the oversize frame goes, the next one is read";
        EXPECT_EQ(d.OversizeFramesDiscarded(), 1u);
      }
    }
  }
}

TEST(KissDeframer, HoldsAnUnfinishedFrameUntilFinishOrReset) {
  const Bytes data = {0x10, kFend, 0x20};
  Bytes stream = KissEncode(data);
  stream.pop_back();        // no closing FEND
  stream.push_back(kFesc);  // and the stream stops after a FESC

  KissDeframer d;
  Collector c;
  d.Feed(stream, c.handler());
  EXPECT_TRUE(c.frames.empty());
  EXPECT_TRUE(d.InFrame());
  EXPECT_TRUE(d.Finish(c.handler()));
  EXPECT_EQ(c.frames, (Frames{{0x10, kFend, 0x20, kFesc}}));
  EXPECT_FALSE(d.InFrame());
  EXPECT_FALSE(d.Finish(c.handler())) << "nothing left after the end";

  // Reset forgets the partial frame, and bytes up to the next FEND are junk.
  KissDeframer r;
  Collector rc;
  r.Feed(stream, rc.handler());
  r.Reset();
  r.Feed(Bytes{0x33, kFend, 0x00, 0x44, kFend}, rc.handler());
  EXPECT_EQ(rc.frames, (Frames{{0x44}}));
}

TEST(KissDeframer, IgnoresEmptyFramesAndBytesBeforeTheFirstFend) {
  const Bytes stream = {0x01, 0x02, kFend, kFend, kFend, 0x00, kFend, kFend};
  EXPECT_TRUE(FeedInSlices(stream, {}).empty());
  KissDeframer d;
  Collector c;
  d.Feed(Bytes{0x00, 0x41, 0x42}, c.handler());  // no FEND yet: not a frame
  EXPECT_FALSE(d.InFrame());
  EXPECT_FALSE(d.Finish(c.handler()));
  EXPECT_TRUE(c.frames.empty());
}

}  // namespace
}  // namespace quorvel
