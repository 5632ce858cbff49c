// SPDX-License-Identifier: GPL-3.0-or-later
// The two leading fields of --iso-times: the receive time and the onboard
// clock as ISO 8601 UTC texts, for tools that read dates without being told
// the window's formats.
//
//   rx_utc;onboard_utc;utc;<caption 0>;...
//   2026-03-01T14:03:07.250Z;2026-03-01T14:03:05Z;14:03:05;...
#pragma once

#include <string>

#include "decode/telemetry.h"

namespace quorvel::tlm {

// Appends "rx_utc;onboard_utc;" (the header's first fields).
void AppendIsoTimesHeader(std::string& out);
// Appends the record's two fields, each followed by ';': the receive time as
// "yyyy-MM-ddTHH:mm:ss.zzzZ" and the onboard time as "yyyy-MM-ddTHH:mm:ssZ",
// each left empty where the record has none in the years 0..9999.
void AppendIsoTimes(std::string& out, const TelemetryRecord& record);

}  // namespace quorvel::tlm
