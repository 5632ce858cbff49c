// SPDX-License-Identifier: GPL-3.0-or-later
// What a run's records did against their limits: for every channel that was
// ever out of limits, its worst excursion, how many records were out and
// when the first and the last of them were taken. The window's Limits tab
// and the command line's summary both read it.
//
// Record numbers shift once a store is full, so records are known here by
// their onboard time and by a running number the caller gives (counted from
// the last Reset()), never by their place in a store.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/limits.h"
#include "decode/telemetry.h"

namespace quorvel {

// How far a value lies beyond the limit its state crossed (positive for
// every state but kWithin, which gives 0).
double DistanceBeyondLimit(double value, LimitState state, const ChannelLimits& limits);

// True when excursion a is worse than b: red before yellow, then, within a
// colour, farther beyond its limit. Equal ones are not worse, so the first
// of them stays the worst.
bool IsWorseExcursion(LimitState a_state, double a_distance, LimitState b_state, double b_distance);

class LimitHistory {
 public:
  struct Entry {
    ChannelIndex channel;
    LimitState worst_state = LimitState::kWithin;
    double worst_value = 0;
    std::uint64_t worst_sequence = 0;       // the caller's running number of that record
    std::optional<UnixSeconds> worst_time;  // its onboard time
    std::uint64_t count = 0;                // records out of limits
    std::uint64_t first_sequence = 0;
    std::uint64_t last_sequence = 0;
    std::optional<UnixSeconds> first_time;
    std::optional<UnixSeconds> last_time;
  };

  // Forgets everything: a new file or link session begins.
  void Reset();

  // Notes the out-of-limits values of one record (AppendOutOfLimits gives
  // them) with the record's running number and onboard time. Records
  // come in the order they were taken; `limits` is the table the violations
  // were found with.
  void Note(std::span<const LimitViolation> violations, const LimitsTable& limits, std::uint64_t sequence,
            std::optional<UnixSeconds> onboard_time);

  // Channels that were ever out of limits, in channel order.
  std::vector<const Entry*> Entries() const;
  // The entry of channel k, or nullptr when it never was out of limits.
  const Entry* Find(ChannelIndex k) const;

  bool empty() const { return channels_out_ == 0; }
  std::size_t ChannelsOut() const { return channels_out_; }
  // Records with at least one value out of limits.
  std::uint64_t RecordsOut() const { return records_out_; }

 private:
  std::vector<Entry> entries_;  // by channel, up to the highest one noted
  std::vector<double> worst_distance_;
  std::size_t channels_out_ = 0;
  std::uint64_t records_out_ = 0;
};

}  // namespace quorvel
