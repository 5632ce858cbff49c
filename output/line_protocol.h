// SPDX-License-Identifier: GPL-3.0-or-later
// Records as InfluxDB line protocol, the hand-off every time-series engine of
// a station network accepts:
//
//   quorvel4_hk,station=Delft\ roof Battery\ #0\ (V)=7.42,...,Wheel\ drive\ electronic=0 593354096
//
// One point per record: the measurement, the station as its only tag, one
// float field per channel of the definition in use keyed by its channel name
// (Definition::ChannelName), and the onboard time (the definition's onboard
// clock, channel 52 of the built-in one: seconds since 2000-01-01) as whole
// seconds since 1970, to be written with precision=s (or scaled to the
// precision the server is told); under a definition without an onboard clock,
// the receive time. The same record always gives the same point,
// so sending a pass twice leaves one copy.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel {

inline constexpr std::string_view kLineProtocolMeasurement = "quorvel4_hk";

// A tag value or field key as the line protocol requires: blank, comma and
// `=` preceded by a backslash. A line end, which no point may hold, becomes an
// escaped blank. Other characters (UTF-8 included) stay as they are.
std::string EscapeLineProtocolKey(std::string_view text);

// Why the line protocol cannot carry `station` as a tag value, or nothing when
// it can. A tag value may not be empty; a control character (a line end, a
// tab) would end or break the line; a backslash at the end or before a blank,
// comma or `=` would be read as escaping what follows it.
std::optional<std::string> StationNameProblem(std::string_view station);

// The unit of a point's timestamp, as InfluxDB's `precision=` names it.
enum class TimestampPrecision { kSeconds, kMilliseconds, kMicroseconds, kNanoseconds };

// "s", "ms", "us" or "ns" (and InfluxDB 1.x's "u" and "n"); nothing for any
// other text.
std::optional<TimestampPrecision> ParseTimestampPrecision(std::string_view text);

// The precision a point's timestamp is written in, judged by its size (points
// carry the onboard time, in the precision of the URL they were made for, and
// an unsent file says nothing else about it): a time from 1973 to the year
// 5138 has 9 to 11 digits in seconds, 12 to 14 in milliseconds, 15 to 17 in
// microseconds and 18 or 19 in nanoseconds. Nothing for a line without a
// timestamp, or with a time before 1973.
std::optional<TimestampPrecision> TimestampPrecisionOfPoint(std::string_view line);

// The station's name when the operator gives none: the machine's host name
// ("station" where even that is unknown).
std::string DefaultStationName();

// The point's timestamp for an onboard time: whole seconds since 1970 (the
// second it began; negative before 1970); nothing when the time is not a
// finite number of representable seconds. In a finer precision the second's
// start is scaled to it (nothing when that does not fit 64 bits).
std::optional<long long> LineProtocolTimestamp(double onboard_seconds,
                                               TimestampPrecision precision = TimestampPrecision::kSeconds);
// The same for an onboard time already held as an instant.
std::optional<long long> LineProtocolTimestamp(UnixSeconds t, TimestampPrecision precision);

class LineProtocolWriter {
 public:
  // Points of records decoded with `definition` (none: the built-in one),
  // one field per channel named by its name outside the window.
  explicit LineProtocolWriter(std::string_view station, const Definition* definition = nullptr,
                              TimestampPrecision precision = TimestampPrecision::kSeconds);

  // Appends the record's point and its '\n' to `out`. A channel whose value is
  // not finite has no field (the line protocol has no such number). The
  // point's time is the record's onboard time; a record whose onboard time
  // gives no timestamp gives no point: false. Under a definition without an
  // onboard clock the point takes the record's receive time.
  bool Append(const TelemetryRecord& record, std::string& out) const;

  const std::string& station() const { return station_; }

 private:
  std::string station_;
  TimestampPrecision precision_;
  bool onboard_time_ = true;        // the definition has an onboard clock
  std::string prefix_;              // "quorvel4_hk,station=<escaped> "
  std::vector<std::string> keys_;   // per channel: "<escaped name>="
  std::size_t max_point_size_ = 0;  // the longest point a record can give
  // The longest shortest form of a double ("-2.2250738585072014e-308") and of
  // a long long, with room to spare.
  static constexpr std::size_t kMaxNumberSize = 32;
};

}  // namespace quorvel
