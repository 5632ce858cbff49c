// Records as InfluxDB line protocol, the hand-off every time-series engine of
// a station network accepts:
//
//   quorvel4_hk,station=Delft\ roof Battery\ #0\ (V)=7.42,...,Wheel\ drive\ electronic=0 593354096
//
// One point per record: the measurement, the station as its only tag, one
// float field per channel keyed by its channel name (decode/channel_names.h),
// and the onboard time (channel 52, seconds since 2000-01-01) as whole
// seconds since 1970, to be written with precision=s. The same record always
// gives the same point, so sending a pass twice leaves one copy.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "decode/telemetry.h"

namespace quorvel {

inline constexpr std::string_view kLineProtocolMeasurement = "quorvel4_hk";

// A tag value or field key as the line protocol requires: blank, comma and
// `=` preceded by a backslash. A line end, which no point may hold, becomes an
// escaped blank. Other characters (UTF-8 included) stay as they are.
std::string EscapeLineProtocolKey(std::string_view text);

// The station's name when the operator gives none: the machine's host name
// ("station" where even that is unknown).
std::string DefaultStationName();

// The point's timestamp for an onboard time: whole seconds since 1970 (the
// second it began; negative before 1970); nothing when the time is not a
// finite number of representable seconds.
std::optional<long long> LineProtocolTimestamp(double onboard_seconds);

class LineProtocolWriter {
 public:
  explicit LineProtocolWriter(std::string_view station);

  // Appends the record's point and its '\n' to `out`. A channel whose value is
  // not finite has no field (the line protocol has no such number); a record
  // whose onboard time gives no timestamp gives no point: false.
  bool Append(const TelemetryRecord& record, std::string& out) const;

  const std::string& station() const { return station_; }

 private:
  std::string station_;
  std::string prefix_;                            // "quorvel4_hk,station=<escaped> "
  std::array<std::string, kChannelCount> keys_;  // "<escaped name>="
  std::size_t max_point_size_ = 0;                // the longest point a record can give
  // The longest shortest form of a double ("-2.2250738585072014e-308") and of
  // a long long, with room to spare.
  static constexpr std::size_t kMaxNumberSize = 32;
};

}  // namespace quorvel
