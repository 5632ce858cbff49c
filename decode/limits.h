// SPDX-License-Identifier: GPL-3.0-or-later
// Operator limits on channel values, and how a value compares with them.
//
// A limits file is plain text, one channel a line; a line whose first
// non-blank character is `#` is a comment and blank lines are ignored:
//
//   # channel  red_low  yellow_low  yellow_high  red_high   remark...
//   4          3.30     3.50        4.15         4.25       Battery #0 (V)
//   81         -        -           600          800        no lower limits
//
// The channel is its index in the definition in use, 0..109 with the
// built-in one (captions are not unique). Numbers use `.`
// as decimal point; a side without a limit is written `-`; whatever follows
// the fourth number is a remark. Fields are separated by blanks or tabs; CR LF
// line ends and a leading UTF-8 byte order mark are accepted.
//
// A file is taken whole or not at all: the first line that does not parse,
// names a channel the definition does not have or a second time, or gives limits out of
// order (red_low <= yellow_low <= yellow_high <= red_high among those given)
// makes the parse fail with a message naming the file and the line, and no
// table is returned.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/telemetry.h"

namespace quorvel {

// The limits of one channel. A side without a limit holds an infinity, so
// the comparison needs no test for "is there a limit".
struct ChannelLimits {
  static constexpr double kNoLow = -std::numeric_limits<double>::infinity();
  static constexpr double kNoHigh = std::numeric_limits<double>::infinity();

  double red_low = kNoLow;
  double yellow_low = kNoLow;
  double yellow_high = kNoHigh;
  double red_high = kNoHigh;

  friend bool operator==(const ChannelLimits&, const ChannelLimits&) = default;
};

enum class LimitState : std::uint8_t { kWithin, kRedLow, kYellowLow, kYellowHigh, kRedHigh };

// "RED_LOW", "YELLOW_LOW", "YELLOW_HIGH", "RED_HIGH"; "WITHIN" for kWithin.
std::string_view LimitStateName(LimitState state);

constexpr bool IsRed(LimitState s) { return s == LimitState::kRedLow || s == LimitState::kRedHigh; }
constexpr bool IsYellow(LimitState s) { return s == LimitState::kYellowLow || s == LimitState::kYellowHigh; }

// Compares a calibrated value (not the rounded text shown) with its limits:
// below red_low is kRedLow, else below yellow_low kYellowLow, above red_high
// kRedHigh, else above yellow_high kYellowHigh; otherwise kWithin. A value
// equal to a limit does not cross it: equal to red_low is kYellowLow when
// yellow_low lies above it, equal to yellow_low is kWithin. A NaN compares
// false with every limit and is therefore kWithin: the decoder never gives
// one (every value is an integer field times a constant), and a value that
// is not known is not reported as out of limits.
constexpr LimitState Classify(double value, const ChannelLimits& limits) {
  if (value < limits.red_low) return LimitState::kRedLow;
  if (value < limits.yellow_low) return LimitState::kYellowLow;
  if (value > limits.red_high) return LimitState::kRedHigh;
  if (value > limits.yellow_high) return LimitState::kYellowHigh;
  return LimitState::kWithin;
}

// The limits of the channels a file names. Channels without a line have no
// limits and are always within.
class LimitsTable {
 public:
  struct Entry {
    ChannelIndex channel;
    ChannelLimits limits;
    // A value within_low <= v <= within_high is kWithin: within_low is the
    // higher of red_low and yellow_low, within_high the lower of yellow_high
    // and red_high. Almost every value of a pass is, so checking a record
    // tests this band first and classifies only the rest.
    double within_low;
    double within_high;
  };

  // An empty table: no channel has limits.
  LimitsTable();
  // An empty table for a definition of channel_count channels.
  explicit LimitsTable(int channel_count);

  // Limits of channel k, or nullptr when it has none (or the table's
  // definition has no channel k).
  const ChannelLimits* limits(ChannelIndex k) const;
  // The remark written after the fourth number, blanks at either end removed;
  // empty when there is none or the channel has no limits.
  std::string_view remark(ChannelIndex k) const;

  // The channels with limits, in ascending channel order. Classifying a
  // record walks this list only.
  std::span<const Entry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  friend struct LimitsTableBuilder;

  std::vector<Entry> entries_;
  std::vector<std::string> remarks_;  // parallel to entries_
  std::vector<std::int16_t> slot_;    // per channel: index into entries_, -1 for none

  // The within bands again, as three parallel arrays padded to a multiple
  // of four with bands nothing falls outside: a record is checked four
  // channels at a time against these, and only the channels found outside
  // their band are classified through entries_.
  std::vector<std::uint16_t> band_channel_;
  std::vector<double> band_low_;
  std::vector<double> band_high_;

  friend struct BandWalk;
};

struct LimitsParseResult {
  std::optional<LimitsTable> table;  // empty when the file has an error
  std::string error;                 // "limits.ini line 7: ..."; empty on success

  bool ok() const { return table.has_value(); }
};

// Parses the text of a limits file for a definition of `channel_count`
// channels. `file_name` is how messages name the file.
LimitsParseResult ParseLimits(std::string_view text, std::string_view file_name, int channel_count);

// Reads and parses the file at `path`, named in messages as `path` is
// written. A file that cannot be read gives an error with the reason.
LimitsParseResult ParseLimitsFile(const std::filesystem::path& path, int channel_count);

// The state of every channel of a record: channels without limits are
// kWithin. Walks only the channels that have limits, after clearing `states`.
// `values` and `states` hold a place for every channel of the table's
// definition.
void ClassifyRecord(std::span<const double> values, const LimitsTable& table, std::span<LimitState> states);

struct LimitViolation {
  ChannelIndex channel;
  LimitState state;  // never Within
  double value;

  friend bool operator==(const LimitViolation&, const LimitViolation&) = default;
};

// Appends the channels of a record that are not within their limits to
// `out`, in channel order, and returns how many were appended. With `out`
// reused from record to record nothing is allocated once it has grown.
std::size_t AppendOutOfLimits(std::span<const double> values, const LimitsTable& table,
                              std::vector<LimitViolation>& out);

}  // namespace quorvel
