// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/line_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "decode/definition.h"

namespace quorvel {

std::string EscapeLineProtocolKey(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '=') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r') {
      out += "\\ ";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> StationNameProblem(std::string_view station) {
  if (station.empty()) return "it is empty";
  for (std::size_t i = 0; i < station.size(); ++i) {
    const auto c = static_cast<unsigned char>(station[i]);
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (c != '\\') continue;
    if (i + 1 == station.size()) return "it ends in a backslash";
    const char next = station[i + 1];
    if (next == ' ' || next == ',' || next == '=') return "it holds a backslash before a blank, comma or '='";
  }
  return std::nullopt;
}

std::optional<TimestampPrecision> ParseTimestampPrecision(std::string_view text) {
  if (text == "s") return TimestampPrecision::kSeconds;
  if (text == "ms") return TimestampPrecision::kMilliseconds;
  // InfluxDB 1.x spells the two finest "u" and "n" (and takes any other
  // text as nanoseconds); 2.x and later spell them "us" and "ns".
  if (text == "us" || text == "u") return TimestampPrecision::kMicroseconds;
  if (text == "ns" || text == "n") return TimestampPrecision::kNanoseconds;
  return std::nullopt;
}

std::optional<TimestampPrecision> TimestampPrecisionOfPoint(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view stamp = line.substr(blank + 1);
  if (stamp.empty() || stamp.size() > 19 || stamp.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t digits = stamp.size() - std::min(stamp.find_first_not_of('0'), stamp.size());
  if (digits < 9) return std::nullopt;
  if (digits <= 11) return TimestampPrecision::kSeconds;
  if (digits <= 14) return TimestampPrecision::kMilliseconds;
  if (digits <= 17) return TimestampPrecision::kMicroseconds;
  return TimestampPrecision::kNanoseconds;
}

std::string DefaultStationName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

std::optional<long long> LineProtocolTimestamp(double onboard_seconds, TimestampPrecision precision) {
  if (!std::isfinite(onboard_seconds)) return std::nullopt;
  const double whole = std::floor(onboard_seconds);
  // Far inside long long, and far beyond any clock the satellite can hold.
  if (whole < -1.0e15 || whole > 1.0e15) return std::nullopt;
  const UnixSeconds t = kOnboardEpoch + std::chrono::seconds(static_cast<long long>(whole));
  return LineProtocolTimestamp(t, precision);
}

std::optional<long long> LineProtocolTimestamp(UnixSeconds t, TimestampPrecision precision) {
  const long long seconds = t.time_since_epoch().count();
  long long scale = 1;
  switch (precision) {
    case TimestampPrecision::kSeconds:
      return seconds;
    case TimestampPrecision::kMilliseconds:
      scale = 1000;
      break;
    case TimestampPrecision::kMicroseconds:
      scale = 1000000;
      break;
    case TimestampPrecision::kNanoseconds:
      scale = 1000000000;
      break;
  }
  long long scaled = 0;
  if (__builtin_mul_overflow(seconds, scale, &scaled)) return std::nullopt;
  return scaled;
}

LineProtocolWriter::LineProtocolWriter(std::string_view station, const Definition* definition,
                                       TimestampPrecision precision)
    : station_(station), precision_(precision) {
  const Definition& channels = definition != nullptr ? *definition : BuiltInDefinition();
  onboard_time_ = channels.onboardTimeChannel().has_value();
  prefix_ = std::string(kLineProtocolMeasurement) + ",station=" + EscapeLineProtocolKey(station) + " ";
  max_point_size_ = prefix_.size() + 2 * kMaxNumberSize + 2;
  for (const std::string& name : channels.ChannelNames()) {
    keys_.push_back(EscapeLineProtocolKey(name) + "=");
    max_point_size_ += keys_.back().size() + kMaxNumberSize + 1;
  }
}

namespace {

// A receive time in the precision asked for; seconds are the second it began.
std::optional<long long> ReceivePointTime(UnixMillis t, TimestampPrecision precision) {
  const long long ms = t.time_since_epoch().count();
  long long scaled = 0;
  switch (precision) {
    case TimestampPrecision::kSeconds:
      return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    case TimestampPrecision::kMilliseconds:
      return ms;
    case TimestampPrecision::kMicroseconds:
      if (__builtin_mul_overflow(ms, 1000LL, &scaled)) return std::nullopt;
      return scaled;
    case TimestampPrecision::kNanoseconds:
      if (__builtin_mul_overflow(ms, 1000000LL, &scaled)) return std::nullopt;
      return scaled;
  }
  return std::nullopt;
}

}  // namespace

bool LineProtocolWriter::Append(const TelemetryRecord& record, std::string& out) const {
  // The point's time is the onboard clock's, which the record holds decoded;
  // without an onboard clock in the definition, the time it was received.
  std::optional<long long> stamp;
  if (!onboard_time_) {
    stamp = ReceivePointTime(record.rx_time, precision_);
  } else if (record.obc_time) {
    stamp = LineProtocolTimestamp(*record.obc_time, precision_);
  }
  if (!stamp) return false;
  // The point is written straight into room made at the end of `out`, then
  // cut to what it took: one size check instead of one per field.
  const std::size_t at = out.size();
  out.resize(at + max_point_size_);
  char* p = out.data() + at;
  std::memcpy(p, prefix_.data(), prefix_.size());
  p += prefix_.size();
  bool first = true;
  const std::size_t fields = std::min(keys_.size(), record.values.size());
  for (std::size_t k = 0; k < fields; ++k) {
    const double v = record.values[k];
    if (!std::isfinite(v)) continue;
    if (!first) *p++ = ',';
    first = false;
    std::memcpy(p, keys_[k].data(), keys_[k].size());
    p += keys_[k].size();
    // Shortest text that reads back to the same double; to_chars never
    // follows the locale, so the point is always '.'. A whole number gets no
    // point of its own and is still a float field: only an `i` suffix would
    // make it an integer.
    p = std::to_chars(p, p + kMaxNumberSize, v).ptr;
  }
  *p++ = ' ';
  p = std::to_chars(p, p + kMaxNumberSize, *stamp).ptr;
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return true;
}

}  // namespace quorvel
