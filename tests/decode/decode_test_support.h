// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the decoding tests (and the recordings and benchmarks
// built on them): random raw values and their calibration, housekeeping frame
// specs that carry a tag, and clocks whose readings the tests control. Plain
// C++ only, no test framework.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/time_services.h"

namespace quorvel::test {

// A channel of the built-in definition by its name outside the window
// ("Battery #0 (V)"); a name it does not have is a fault of the test.
inline ChannelIndex Channel(std::string_view name) {
  const std::optional<ChannelIndex> k = BuiltInDefinition().FindByName(name);
  if (!k) throw std::logic_error("the built-in definition has no channel \"" + std::string(name) + "\"");
  return *k;
}

// The built-in definition's number of channels, as a size.
inline std::size_t ChannelSlots() { return static_cast<std::size_t>(BuiltInDefinition().channelCount()); }
// A value of 0 for every channel of the built-in definition.
inline std::vector<double> NoValues() { return std::vector<double>(ChannelSlots(), 0.0); }

// The built-in definition's onboard clock.
inline ChannelIndex OnboardTimeChannel() { return *BuiltInDefinition().onboardTimeChannel(); }

// Lowest and highest raw value of channel k's field.
inline std::int64_t RawMin(ChannelIndex k) { return RawFieldMin(BuiltInDefinition().channel(k)); }
inline std::int64_t RawMax(ChannelIndex k) { return RawFieldMax(BuiltInDefinition().channel(k)); }

inline RawValues RandomRaw(std::mt19937_64& rng) {
  RawValues raw = NoRawValues(BuiltInDefinition());
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    raw[k] = std::uniform_int_distribution<std::int64_t>(RawMin(k), RawMax(k))(rng);
  }
  return raw;
}

// The value the decoder gives for raw value `raw` of channel k.
inline double Calibrated(ChannelIndex k, std::int64_t raw) { return BuiltInDefinition().Calibrate(k, raw); }

// The raw value of channel k nearest to `value`.
inline std::int64_t RawFor(ChannelIndex k, double value) {
  return RawForValue(BuiltInDefinition(), k, value);
}

// The housekeeping rate (16 bits) carries a tag so a test can tell which frame
// a record came from.
inline const ChannelIndex kTagChannel = Channel("Housekeeping rate (s)");

inline FrameFields HousekeepingFrame(std::int64_t tag, std::size_t length = 146) {
  FrameFields fields;
  fields.apid = 0;
  fields.length = length;
  fields.raw[kTagChannel] = tag;
  return fields;
}

inline FrameFields OtherFrame(std::uint8_t apid, std::size_t length = 146) {
  FrameFields fields;
  fields.apid = apid;
  fields.length = length;
  return fields;
}

// Concatenation of byte strings.
template <typename... Parts>
Bytes Join(const Parts&... parts) {
  Bytes out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

// A clock that moves on by one millisecond at every reading, so records of
// one block get distinct receive timestamps.
class SteppingClock final : public Clock {
 public:
  ClockReading Read() const override {
    ClockReading r;
    r.local = DateTime{2018, 2, 25, 15, 3, 7};
    r.utc_offset_minutes = 60;
    r.millisecond = static_cast<int>(reads_++ % 1000);
    return r;
  }

 private:
  mutable long reads_ = 0;
};

}  // namespace quorvel::test
