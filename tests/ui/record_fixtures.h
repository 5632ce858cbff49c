// SPDX-License-Identifier: GPL-3.0-or-later
// Records made for tests: an onboard time and one channel value, the rest 0.
#pragma once

#include <string>

#include "decode/definition.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel::testing {

// Onboard-clock seconds (from 2000-01-01 00:00:00) of a few instants.
inline constexpr double k20180225_100001 = 572868001;
inline constexpr double k20180225_100003 = 572868003;
inline constexpr double k20180225_100005 = 572868005;
inline constexpr double k20180228_235950 = 573177590;
inline constexpr double k20180301_000010 = 573177610;

inline TelemetryRecord RecordAt(double obc_seconds, ChannelIndex channel = 0, double value = 0) {
  TelemetryRecord r;
  r.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  using namespace std::chrono;
  r.rx_time = sys_days{year{2018} / 2 / 25} + hours{14} + minutes{3} + seconds{7} + milliseconds{125};
  r.values[*BuiltInDefinition().onboardTimeChannel()] = obc_seconds;
  r.obc_time = ObcSecondsToInstant(obc_seconds);
  r.values[static_cast<std::size_t>(channel)] = value;
  return r;
}

inline void Append(TelemetryStore& store, const TelemetryRecord& r) { store.Append() = r; }

}  // namespace quorvel::testing
