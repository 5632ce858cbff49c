// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/limit_history.h"

namespace quorvel {

double DistanceBeyondLimit(double value, LimitState state, const ChannelLimits& limits) {
  // Each state measures from the limit it crossed, so a state Classify gave yields a positive
  // result: value 3.2 under red_low 3.30 gives 0.10.
  switch (state) {
    case LimitState::kRedLow:
      return limits.red_low - value;
    case LimitState::kYellowLow:
      return limits.yellow_low - value;
    case LimitState::kYellowHigh:
      return value - limits.yellow_high;
    case LimitState::kRedHigh:
      return value - limits.red_high;
    case LimitState::kWithin:
      break;
  }
  return 0;
}

bool IsWorseExcursion(LimitState a_state, double a_distance, LimitState b_state, double b_distance) {
  // Colour ranks first: a red excursion beats any yellow one whatever the distances, and a yellow
  // one beats kWithin.
  if (IsRed(a_state) != IsRed(b_state)) return IsRed(a_state);
  if (IsYellow(a_state) != IsYellow(b_state)) return IsYellow(a_state);
  // The comparison is strictly greater, so an equal later excursion leaves the earlier worst in
  // place.
  return a_distance > b_distance;
}

// entries_ and worst_distance_ keep their size; a count of 0 marks an entry unused, and Note
// rewrites its other fields when it is next used.
void LimitHistory::Reset() {
  for (Entry& e : entries_) {
    e.count = 0;
    e.worst_state = LimitState::kWithin;
  }
  channels_out_ = 0;
  records_out_ = 0;
}

void LimitHistory::Note(std::span<const LimitViolation> violations, const LimitsTable& limits,
                        std::uint64_t sequence, std::optional<UnixSeconds> onboard_time) {
  if (violations.empty()) return;
  // This is counted once per record with any violation, however many channels are out.
  ++records_out_;
  for (const LimitViolation& v : violations) {
    const ChannelLimits* channel_limits = limits.limits(v.channel);
    // A channel without limits in this table ranks by state alone, at distance 0.
    const double distance = channel_limits ? DistanceBeyondLimit(v.value, v.state, *channel_limits) : 0;
    if (static_cast<std::size_t>(v.channel) >= entries_.size()) {
      // Grown to the highest channel seen, whatever the definition's count.
      entries_.resize(static_cast<std::size_t>(v.channel) + 1);
      // This is kept parallel to entries_ and indexed by channel.
      worst_distance_.resize(entries_.size());
    }
    Entry& e = entries_[v.channel];
    // On this channel's first violation since Reset, it joins channels_out_ and its first fields
    // are set.
    if (e.count == 0) {
      ++channels_out_;
      e.channel = v.channel;
      e.first_sequence = sequence;
      e.first_time = onboard_time;
    }
    // count == 0 forces the first violation in as the worst, whatever was left from before Reset.
    if (e.count == 0 || IsWorseExcursion(v.state, distance, e.worst_state, worst_distance_[v.channel])) {
      e.worst_state = v.state;
      e.worst_value = v.value;
      e.worst_sequence = sequence;
      e.worst_time = onboard_time;
      worst_distance_[v.channel] = distance;
    }
    ++e.count;
    e.last_sequence = sequence;
    e.last_time = onboard_time;
  }
}

std::vector<const LimitHistory::Entry*> LimitHistory::Entries() const {
  std::vector<const Entry*> out;
  // channels_out_ equals the number of entries with count > 0, so this reservation is the final
  // size.
  out.reserve(channels_out_);
  for (const Entry& e : entries_) {
    if (e.count > 0) out.push_back(&e);
  }
  return out;
}

const LimitHistory::Entry* LimitHistory::Find(ChannelIndex k) const {
  // A channel beyond the highest one noted and a channel never out both give nullptr.
  if (static_cast<std::size_t>(k) >= entries_.size() || entries_[k].count == 0) return nullptr;
  return &entries_[k];
}

}  // namespace quorvel
