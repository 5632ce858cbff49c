// SPDX-License-Identifier: GPL-3.0-or-later
// One line of a frame list, both ways: the frames the SatNOGS DB sender
// keeps waiting and leaves in its unsent file are written as these lines, and
// the frame-list reader, the window's resend and the sender read them back.
//
//   2026-12-13T10:15:02.250Z|C0FFEE...     (as written: UTC, milliseconds, `|`, upper-case hex)
//   2024-05-01 10:15:02,c0ffee...          (also read: a blank for the T, any fraction or none,
//                                           Z or none, `,` for `|`, hex in either case)
//
// The timestamp holds no separator, so the first `|` or `,` splits a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel {

// A line's two parts, split at its first separator; the hex is empty where
// the line holds no separator.
struct FrameListLineParts {
  std::string_view time;
  std::string_view hex;
};
FrameListLineParts SplitFrameListLine(std::string_view line);

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", then an optional fraction
// and an optional Z, in UTC: the instant to the millisecond (the fraction cut
// to whole milliseconds). Nothing for another text, a date that does not
// exist, or a time before 1970.
std::optional<UnixMillis> ParseFrameListTime(std::string_view text);

// Parses one line without its line end (a trailing CR is allowed); false
// when it does not fit. `data` is reused to spare an allocation per line.
bool ParseFrameListLine(std::string_view line, UnixMillis& received_at, Bytes& data);

// "2026-12-13T10:15:02.250Z" for a receive time. An instant no stamp can
// hold (before 1970, past the year 9999) is written as the nearest one a
// capture would stamp, so every line keeps its time.
std::string FrameListTimeText(UnixMillis t);
// Appends one line, "time|HEX\n", for a receive time already written as
// FrameListTimeText gives it: an arrival's frames share one.
void AppendFrameListLine(std::string& out, std::string_view time_text, ByteView data);
// One line, "time|HEX\n".
std::string FrameListLine(UnixMillis received_at, ByteView data);

}  // namespace quorvel
