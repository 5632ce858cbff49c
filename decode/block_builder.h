// SPDX-License-Identifier: GPL-3.0-or-later
// Builds telemetry blocks from channel values: the inverse of a telemetry
// definition. Tests, benchmarks, fuzz seeds and the sample recording use it instead
// of opaque hex dumps.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "definition.h"
#include "telemetry.h"

namespace quorvel {

// One raw field value per channel of a definition.
using RawValues = std::vector<std::int64_t>;

// Raw values of 0 for every channel of `definition`.
RawValues NoRawValues(const Definition& definition);

// Packs raw field values into a 126-byte packet (each value masked to its
// field width, negative values of signed fields in two's complement, the
// bytes of little-endian fields turned round). Channels past the end of
// `raw` are left 0.
Bytes PackPacket(const Definition& definition, std::span<const std::int64_t> raw);
// The same with the built-in definition.
Bytes PackPacket(const RawValues& raw);

// Lowest and highest raw value channel c's field holds.
std::int64_t RawFieldMin(const ChannelDefinition& c);
std::int64_t RawFieldMax(const ChannelDefinition& c);

// Raw field value that calibrates as close as possible to value for channel k
// (rounded to the nearest raw step, clamped to the field's range).
std::int64_t RawForValue(const Definition& definition, ChannelIndex k, double value);

struct FrameFields {
  std::uint8_t mc = 0;                // frame byte 3: master-channel frame count
  std::uint8_t vc = 0;                // frame byte 4: virtual-channel frame count
  std::uint8_t apid = 0;              // frame byte 8
  std::array<std::uint8_t, 4> err{};  // frame bytes 142..145
  // Packet fields, used when apid == 0, of `definition` (none: the
  // built-in one).
  RawValues raw = NoRawValues(BuiltInDefinition());
  const Definition* definition = nullptr;
  std::size_t length = 146;  // frame bytes after the marker
};

// Sync marker followed by `fields.length` frame bytes.
Bytes BuildFrame(const FrameFields& fields);

// The four frames back to back, each led by its marker; padded with zeros or
// cut to exactly 600 bytes.
Bytes BuildBlock(const std::array<FrameFields, 4>& frames);

}  // namespace quorvel
