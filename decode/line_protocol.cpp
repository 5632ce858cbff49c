#include "decode/line_protocol.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "decode/channel_names.h"
#include "decode/channel_table.h"

namespace quorvel {

namespace {

// The onboard clock's epoch, 2000-01-01 00:00:00 UTC, in seconds since 1970.
constexpr long long kOnboardEpoch = 946684800;

}  // namespace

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

std::string DefaultStationName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

std::optional<long long> LineProtocolTimestamp(double onboard_seconds) {
  if (!std::isfinite(onboard_seconds)) return std::nullopt;
  const double whole = std::floor(onboard_seconds);
  // Far inside long long, and far beyond any clock the satellite can hold.
  if (whole < -1.0e15 || whole > 1.0e15) return std::nullopt;
  return static_cast<long long>(whole) + kOnboardEpoch;
}

LineProtocolWriter::LineProtocolWriter(std::string_view station) : station_(station) {
  prefix_ = std::string(kLineProtocolMeasurement) + ",station=" + EscapeLineProtocolKey(station) + " ";
  max_point_size_ = prefix_.size() + 2 * kMaxNumberSize + 2;
  for (ChannelIndex k = 0; k < kChannelCount; ++k) {
    keys_[static_cast<std::size_t>(k)] = EscapeLineProtocolKey(ChannelName(k)) + "=";
    max_point_size_ += keys_[static_cast<std::size_t>(k)].size() + kMaxNumberSize + 1;
  }
}

bool LineProtocolWriter::Append(const TelemetryRecord& record, std::string& out) const {
  const std::optional<long long> stamp =
      LineProtocolTimestamp(record.Values[static_cast<std::size_t>(kOnboardTimeChannel)]);
  if (!stamp) return false;
  // The point is written straight into room made at the end of `out`, then
  // cut to what it took: one size check instead of one per field.
  const std::size_t at = out.size();
  out.resize(at + max_point_size_);
  char* p = out.data() + at;
  std::memcpy(p, prefix_.data(), prefix_.size());
  p += prefix_.size();
  bool first = true;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const double v = record.Values[k];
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
