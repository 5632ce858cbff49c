// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: how an input is split into the stream
// under test and the way that stream is cut into slices, a check that stops
// the run with a readable reason, and the comparison of two sessions that
// read the same input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/session.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel::fuzz {

// A failed property: print what broke and abort, which libFuzzer reports as a
// crash and saves the input for replay.
#define QUORVEL_FUZZ_CHECK(condition)                                                       \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// The last eight bytes of an input (when it has more than eight) choose how
// the rest is cut into slices, so the fuzzer explores the content and the
// segmentation together. Shorter inputs are fed whole.
struct SplitInput {
  ByteView stream;
  std::uint64_t seed = 0;
};

inline SplitInput Split(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSeedBytes = 8;
  if (size <= kSeedBytes) return {ByteView(data, size), 0};
  SplitInput in{ByteView(data, size - kSeedBytes), 0};
  std::memcpy(&in.seed, data + size - kSeedBytes, kSeedBytes);
  return in;
}

// Slice lengths drawn from the seed: whole, single bytes, small slices, or
// slices up to a little more than the largest KISS frame the deframer keeps.
class Slicer {
 public:
  explicit Slicer(std::uint64_t seed) : state_(seed), mode_(static_cast<int>(seed & 3)) {}

  // The length of the next slice, 1..remaining.
  std::size_t Next(std::size_t remaining) {
    std::size_t n = remaining;
    switch (mode_) {
      case 0:
        break;
      case 1:
        n = 1;
        break;
      case 2:
        n = 1 + static_cast<std::size_t>(Random() % 16);
        break;
      default:
        n = 1 + static_cast<std::size_t>(Random() % 4200);
        break;
    }
    return n < remaining ? n : remaining;
  }

  // Calls feed(slice) for consecutive slices that together are the stream.
  template <typename Feed>
  void ForEachSlice(ByteView stream, Feed&& feed) {
    std::size_t at = 0;
    while (at < stream.size()) {
      const std::size_t n = Next(stream.size() - at);
      feed(stream.subspan(at, n));
      at += n;
    }
  }

 private:
  std::uint64_t Random() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  int mode_;
};

// One fixed receive time for every target, so two readings of one input give
// identical records.
inline const FixedClock kClock(ClockReading{{2018, 2, 25, 14, 3, 7}, 125, 60});

// Two sessions that read the same input (whole and in slices) hold the same
// records, block count, statistics and APID counts.
inline void CheckSameSession(const TelemetrySession& a, const TelemetrySession& b) {
  QUORVEL_FUZZ_CHECK(a.RecordCount() == b.RecordCount());
  for (std::size_t n = 1; n <= a.RecordCount(); ++n) {
    const TelemetryRecord& ra = a.store().record(n);
    const TelemetryRecord& rb = b.store().record(n);
    QUORVEL_FUZZ_CHECK(ra.rx_time == rb.rx_time && ra.obc_time == rb.obc_time);
    // Compared as bit patterns: a value is never NaN, but this stays exact.
    QUORVEL_FUZZ_CHECK(std::memcmp(ra.values.data(), rb.values.data(), sizeof ra.values) == 0);
  }
  QUORVEL_FUZZ_CHECK(a.BlockCount() == b.BlockCount());
  QUORVEL_FUZZ_CHECK(a.statistics_lines() == b.statistics_lines());
  for (int apid = 0; apid < kApidCount; ++apid)
    QUORVEL_FUZZ_CHECK(a.apids().rows[apid].count == b.apids().rows[apid].count);
}

}  // namespace quorvel::fuzz
