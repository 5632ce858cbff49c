// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS deframer against any byte stream cut into any slices.
//
// Three properties: the frames do not depend on how the stream is cut; they
// equal those of a plain reference reading (split at FEND, undo the escapes in
// two replacement passes, drop the command byte, discard raw frames over the
// limit); and a frame encoded with KissEncode comes back unchanged, whatever
// stands before it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/kiss.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using quorvel::Bytes;
using quorvel::ByteView;
using quorvel::KissDeframer;

struct Reading {
  std::vector<Bytes> frames;
  bool unfinished = false;  // Finish() found a frame without its closing FEND
  std::size_t oversize = 0;
};

// Replaces every non-overlapping pair (a, b), scanning from the start, by c.
Bytes ReplacePairs(const Bytes& in, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  Bytes out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == a && i + 1 < in.size() && in[i + 1] == b) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

Reading Reference(ByteView stream) {
  Reading r;
  auto take = [&r](const Bytes& raw) {
    if (raw.size() > KissDeframer::kMaxRawFrame) {
      ++r.oversize;
      return;
    }
    const Bytes data = ReplacePairs(ReplacePairs(raw, quorvel::kFesc, quorvel::kTfend, quorvel::kFend),
                                    quorvel::kFesc, quorvel::kTfesc, quorvel::kFesc);
    if (data.size() > 1) r.frames.emplace_back(data.begin() + 1, data.end());
  };
  auto it = std::find(stream.begin(), stream.end(), quorvel::kFend);
  if (it == stream.end()) return r;
  ++it;
  while (true) {
    auto next = std::find(it, stream.end(), quorvel::kFend);
    const Bytes raw(it, next);
    if (next == stream.end()) {
      r.unfinished = !raw.empty();
      if (r.unfinished) take(raw);
      return r;
    }
    take(raw);
    it = next + 1;
  }
}

Reading Deframe(ByteView stream, quorvel::fuzz::Slicer slicer) {
  Reading r;
  KissDeframer deframer;
  const auto on_frame = [&r](ByteView data) {
    QUORVEL_FUZZ_CHECK(!data.empty());
    r.frames.emplace_back(data.begin(), data.end());
  };
  slicer.ForEachSlice(stream, [&](ByteView slice) { deframer.Feed(slice, on_frame); });
  r.oversize = deframer.OversizeFramesDiscarded();
  r.unfinished = deframer.Finish(on_frame);
  QUORVEL_FUZZ_CHECK(!deframer.InFrame());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::fuzz::SplitInput in = quorvel::fuzz::Split(data, size);

  const Reading sliced = Deframe(in.stream, quorvel::fuzz::Slicer(in.seed));
  const Reading whole = Deframe(in.stream, quorvel::fuzz::Slicer(0));
  const Reading expected = Reference(in.stream);
  QUORVEL_FUZZ_CHECK(sliced.frames == whole.frames);
  QUORVEL_FUZZ_CHECK(sliced.frames == expected.frames);
  QUORVEL_FUZZ_CHECK(sliced.unfinished == expected.unfinished);
  QUORVEL_FUZZ_CHECK(sliced.oversize == whole.oversize);
  QUORVEL_FUZZ_CHECK(sliced.oversize == expected.oversize);
  for (const Bytes& f : sliced.frames) QUORVEL_FUZZ_CHECK(f.size() < KissDeframer::kMaxRawFrame);

  // Round trip: whatever garbage came first, a FEND then an encoded frame
  // gives that frame back as the last one. 2000 bytes escape to at most
  // 4000, within the deframer's limit.
  const Bytes payload(in.stream.begin(), in.stream.begin() + std::min<std::size_t>(in.stream.size(), 2000));
  if (!payload.empty()) {
    Bytes stream(in.stream.begin(), in.stream.end());
    stream.push_back(quorvel::kFend);
    const Bytes encoded = quorvel::KissEncode(payload, static_cast<std::uint8_t>(in.seed >> 8));
    stream.insert(stream.end(), encoded.begin(), encoded.end());
    const Reading r = Deframe(stream, quorvel::fuzz::Slicer(in.seed >> 2));
    QUORVEL_FUZZ_CHECK(!r.frames.empty() && r.frames.back() == payload);
    QUORVEL_FUZZ_CHECK(!r.unfinished);
  }
  return 0;
}
