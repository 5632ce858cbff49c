// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue of the 110 housekeeping channels: caption, unit, where the
// field lies in the 1008-bit packet, its calibration and how it is shown.
// Every consumer (decoder, panel, CSV header, report, command-line tool) reads
// this one table, and code that means a particular channel names it
// (ch::kBattery0Voltage). Both come from the rows of channel_list.inc.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "telemetry.h"

namespace quorvel {

enum class DisplayForm {
  kTwoDecimals,        // "12.34"
  kSwitch,             // "True" / "False"
  kTransmitRate,       // "4800" for 0, "9600" otherwise
  kOnboardDate,        // onboard-time text of the seconds
  kCommunicationMode,  // "PAUSE0".."BEAC1", else the whole number
  kSatelliteMode,      // "SAFE".."ACT", else the whole number
  kWholeNumber,        // rounded, an exact half to the even neighbour
};

struct ChannelInfo {
  std::string_view caption;
  std::string_view unit;  // UTF-8 ("°C"); empty for none
  int first_bit;          // 1-based bit of the packet, most significant first
  int bits;               // 1..32; the 32-bit fields are two's complement
  double scale;           // value = raw * scale + offset
  double offset;
  DisplayForm form;
};

extern const std::array<ChannelInfo, kChannelCount> kChannelTable;

// The channels by name; each is a ChannelIndex, so values[ch::kBattery0Voltage]
// is the battery's voltage and kChannelTable[ch::kBattery0Voltage] its row.
namespace ch {
namespace row {
// The rows' places in channel_list.inc, counted by the compiler.
enum Row : int {
#define QUORVEL_CHANNEL(name, caption, unit, first_bit, bits, scale, offset, form) name,
#include "decode/channel_list.inc"
  kCount
};
}  // namespace row
static_assert(row::kCount == kChannelCount, "channel_list.inc holds kChannelCount rows");
#define QUORVEL_CHANNEL(name, caption, unit, first_bit, bits, scale, offset, form) \
  inline constexpr ChannelIndex name{row::name};
#include "decode/channel_list.inc"
}  // namespace ch

// The 32-bit fields are two's complement; every narrower field is unsigned.
constexpr bool IsSignedField(int bits) { return bits == 32; }
// Lowest and highest raw value a field of `bits` bits holds.
constexpr std::int64_t RawFieldMin(int bits) { return IsSignedField(bits) ? INT32_MIN : 0; }
constexpr std::int64_t RawFieldMax(int bits) {
  return IsSignedField(bits) ? INT32_MAX : (std::int64_t{1} << bits) - 1;
}

// The onboard clock: signed seconds since 2000-01-01 00:00:00, the channel
// every record's onboard time and the chart's time order come from.
inline constexpr ChannelIndex kOnboardTimeChannel = ch::kOnboardTimeUtc;

}  // namespace quorvel
