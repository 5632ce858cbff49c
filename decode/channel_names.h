// SPDX-License-Identifier: GPL-3.0-or-later
// A name of its own for every housekeeping channel, for places outside the
// window where the caption alone is ambiguous ("Battery #0" is both a voltage
// and a temperature): the caption, then, when the channel has a unit, a blank
// and the unit in parentheses. "Battery #0 (V)", "Battery #0 (°C)",
// "Wheel drive electronic". The 110 names are distinct.
#pragma once

#include <array>
#include <string>

#include "decode/telemetry.h"

namespace quorvel {

// Name of channel k.
// The names are built once from the channel table and kept.
const std::string& ChannelName(ChannelIndex k);

// All 110 names, in channel order.
const std::array<std::string, kChannelCount>& ChannelNames();

}  // namespace quorvel
