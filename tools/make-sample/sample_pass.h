// SPDX-License-Identifier: GPL-3.0-or-later
// A made-up but plausible stretch of QUORVEL-4 telemetry for demonstrations,
// manual tests and the sample recordings under samples/: telemetry blocks of
// four transfer frames, one to four of them housekeeping frames (APID 0) and
// the rest frames of the other APIDs (1, 2, 3, 30, 31).
//
// The housekeeping values follow a simple orbit: bus voltages near their
// nominal levels, the battery charging in sunlight and discharging in shadow,
// solar-array currents following the sun vector, temperatures in tens of
// degrees, wheel speeds in the thousands, unit quaternions, rising counters,
// uptimes and an onboard clock that starts at 2026-12-13 10:00:00 and moves on
// 10 s per housekeeping packet. Everything comes from one seeded generator
// with its own arithmetic, so a seed gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/telemetry.h"

namespace quorvel {

// Onboard-clock seconds (from 2000-01-01 00:00:00) of the first packet.
inline constexpr std::int64_t kSampleStartSeconds = 850471200;  // 2026-12-13 10:00:00
inline constexpr std::int64_t kSampleStepSeconds = 10;

struct SamplePassOptions {
  int blocks = 300;
  std::uint32_t seed = 4;
  // The onboard clock of the first packet, and its step from packet to packet.
  std::int64_t start_seconds = kSampleStartSeconds;
  std::int64_t step_seconds = kSampleStepSeconds;
};

// The blocks, each exactly 600 bytes with exactly four sync markers.
std::vector<Bytes> MakeSamplePass(const SamplePassOptions& options);

}  // namespace quorvel
