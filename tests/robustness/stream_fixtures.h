// SPDX-License-Identifier: GPL-3.0-or-later
// Random KISS streams for the property tests: valid telemetry frames, each
// with a tag of its own, mixed with everything a stream may legally hold
// around them: noise before the first FEND and between frames, frames that
// share a FEND, runs of FENDs, and data needing every escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "decode/telemetry.h"
#include "input/kiss.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel::test {

// Noise is shorter than this, so no noise frame can pass for a block.
inline constexpr std::size_t kMaxNoise = 64;

struct TaggedStream {
  Bytes bytes;                // the stream as sent
  std::vector<Bytes> blocks;  // the 600-byte blocks it carries, in order
};

inline Bytes Noise(std::mt19937_64& rng) {
  const std::size_t n = std::uniform_int_distribution<std::size_t>(1, kMaxNoise - 1)(rng);
  Bytes b(n);
  // Lean towards the special bytes: a stray FEND splits the noise into junk
  // frames, a stray FESC tries to escape whatever follows.
  for (auto& x : b) {
    const unsigned r = std::uniform_int_distribution<unsigned>(0, 9)(rng);
    x = r == 0 ? kFend : r == 1 ? kFesc : r == 2 ? kTfend : static_cast<std::uint8_t>(rng());
  }
  return b;
}

// frames blocks (TestBlock(first_seed + i): FEND and FESC in every frame
// counter) in a stream shaped at random.
inline TaggedStream RandomTaggedStream(std::uint64_t seed, std::size_t frames, unsigned first_seed = 1) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> shape(0, 5);
  TaggedStream s;
  s.bytes = Noise(rng);  // before the first FEND: dropped
  for (auto& x : s.bytes) x = x == kFend ? 0x00 : x;
  bool last_closed = false;  // the stream ends with the closing FEND of a frame
  for (std::size_t i = 0; i < frames; ++i) {
    const Bytes block = TestBlock(first_seed + static_cast<unsigned>(i));
    Bytes frame = KissEncode(block, static_cast<std::uint8_t>(rng()));
    switch (last_closed ? shape(rng) : 0) {
      case 1:  // share the previous frame's closing FEND
        frame.erase(frame.begin());
        break;
      case 2:  // a run of FENDs before the frame
        s.bytes.insert(s.bytes.end(), std::uniform_int_distribution<std::size_t>(1, 5)(rng), kFend);
        break;
      case 3: {  // noise between the frames, ending in a FEND of its own or not
        const Bytes noise = Noise(rng);
        s.bytes.insert(s.bytes.end(), noise.begin(), noise.end());
        break;
      }
      default:  // FEND at both ends: two FENDs between frames
        break;
    }
    s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    s.blocks.push_back(block);
    last_closed = true;
  }
  return s;
}

// Cuts a stream into arrivals of 1..max_size bytes.
inline std::vector<Bytes> RandomArrivals(ByteView stream, std::uint64_t seed, std::size_t max_size) {
  std::mt19937_64 rng(seed);
  std::vector<Bytes> out;
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, max_size)(rng);
    n = std::min(n, stream.size() - at);
    out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                     stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return out;
}

}  // namespace quorvel::test
