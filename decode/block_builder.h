// SPDX-License-Identifier: GPL-3.0-or-later
// Builds telemetry blocks from channel values: the inverse of the channel
// table. Tests, benchmarks, fuzz seeds and the sample recording use it instead
// of opaque hex dumps.
#pragma once

#include <array>
#include <cstdint>

#include "telemetry.h"

namespace quorvel {

using RawValues = std::array<std::int64_t, kChannelCount>;

// Packs raw field values into a 126-byte packet (each value masked to its
// field width; negative values of the 32-bit fields in two's complement).
Bytes PackPacket(const RawValues& raw);

// Raw field value that calibrates as close as possible to value for channel k
// (rounded to the nearest raw step, clamped to the field's range).
std::int64_t RawForValue(ChannelIndex k, double value);

struct FrameFields {
  std::uint8_t mc = 0;                // frame byte 3: master-channel frame count
  std::uint8_t vc = 0;                // frame byte 4: virtual-channel frame count
  std::uint8_t apid = 0;              // frame byte 8
  std::array<std::uint8_t, 4> err{};  // frame bytes 142..145
  RawValues raw{};                    // packet fields, used when apid == 0
  std::size_t length = 146;           // frame bytes after the marker
};

// Sync marker followed by `fields.length` frame bytes.
Bytes BuildFrame(const FrameFields& fields);

// The four frames back to back, each led by its marker; padded with zeros or
// cut to exactly 600 bytes.
Bytes BuildBlock(const std::array<FrameFields, 4>& frames);

}  // namespace quorvel
