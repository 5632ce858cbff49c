// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/alarm_watch.h"

#include <algorithm>
#include <charconv>

#include "decode/definition.h"

namespace quorvel {

// Turns live records into alarm events. Observe compares a record with the limits, or takes the
// caller's list, then merges the out-of-limit channels with the unsettled ones in ascending
// channel number and passes each to Step. Step counts the run of equal states and, once that run
// reaches the persistence and differs from the alarm state, has Add write one event into the
// reused events_ list. SetLimits and Reset rewrite the shared per-channel state and the unsettled
// list. The log-line functions format events as semicolon-separated text.
std::string_view AlarmEventKindName(AlarmEventKind kind) {
  switch (kind) {
    case AlarmEventKind::kRaised:
      return "raised";
    case AlarmEventKind::kChanged:
      return "changed";
    case AlarmEventKind::kCleared:
      return "cleared";
  }
  // Reached only for a value outside the three named kinds; the name is then empty.
  return "";
}

std::string_view AlarmStateName(LimitState state) {
  return state == LimitState::kWithin ? std::string_view("OK") : LimitStateName(state);
}

std::string_view PassedLimitName(LimitState state) {
  switch (state) {
    case LimitState::kWithin:
      return "";
    case LimitState::kRedLow:
      return "red_low";
    case LimitState::kYellowLow:
      return "yellow_low";
    case LimitState::kYellowHigh:
      return "yellow_high";
    case LimitState::kRedHigh:
      return "red_high";
  }
  return "";
}

std::optional<double> PassedLimit(LimitState state, const ChannelLimits& limits) {
  switch (state) {
    case LimitState::kWithin:
      return std::nullopt;
    case LimitState::kRedLow:
      return limits.red_low;
    case LimitState::kYellowLow:
      return limits.yellow_low;
    case LimitState::kYellowHigh:
      return limits.yellow_high;
    case LimitState::kRedHigh:
      return limits.red_high;
  }
  return std::nullopt;
}

AlarmWatch::AlarmWatch(const LimitsTable& limits, int persistence, const Definition* definition)
    : limits_(limits),
      persistence_(std::clamp(persistence, kMinPersistence, kMaxPersistence)),
      definition_(definition != nullptr ? definition : &BuiltInDefinition()),
      channels_(static_cast<std::size_t>(definition_->channelCount())) {
  // Room for every channel at once, so that observing a record never grows
  // a list.
  const auto count = static_cast<std::size_t>(definition_->channelCount());
  unsettled_.reserve(count);
  next_unsettled_.reserve(count);
  outside_.reserve(count);
  events_.reserve(count);
}

std::span<const AlarmEvent> AlarmWatch::Observe(const TelemetryRecord& record) {
  outside_.clear();
  // A values vector shorter than the channel list is not compared, and the second Observe then
  // returns no events for it.
  if (record.values.size() >= channels_.size()) AppendOutOfLimits(record.values, limits_, outside_);
  return Observe(record, outside_);
}

std::span<const AlarmEvent> AlarmWatch::Observe(const TelemetryRecord& record,
                                                std::span<const LimitViolation> outside) {
  events_.clear();
  // A record of another definition than the watch's has nothing to say here.
  if (record.values.size() < channels_.size()) return events_;
  // Only records of the right size are counted and timed; this number and time are what Add stamps
  // on each event.
  ++records_;
  last_rx_time_ = record.rx_time;
  if (outside.empty() && unsettled_.empty()) return events_;  // the usual record

  // The channels out of limits now and those unsettled, merged in ascending
  // order; the ones that end up settled leave the list.
  next_unsettled_.clear();
  auto out = outside.begin();
  auto unsettled = unsettled_.begin();
  while (out != outside.end() || unsettled != unsettled_.end()) {
    ChannelIndex k;
    LimitState state = LimitState::kWithin;
    // Takes the violation when no unsettled channel remains or its number is not above the next
    // unsettled one; an equal number advances both, so each channel is stepped once. Outside {3,7}
    // with unsettled {5,7} steps 3, 5 (as within), then 7.
    if (unsettled == unsettled_.end() || (out != outside.end() && out->channel.number() <= *unsettled)) {
      k = out->channel;
      state = out->state;
      if (unsettled != unsettled_.end() && out->channel.number() == *unsettled) ++unsettled;
      ++out;
    } else {
      // An unsettled channel missing from the violations is within limits in this record.
      k = *definition_->FromNumber(*unsettled++);
    }
    Step(k, state, record.values[k]);
    const ChannelAlarm& c = channels_[k];
    // A channel whose latest and alarm states are both within leaves the list, which is what lets
    // the usual record return early.
    if (c.latest != LimitState::kWithin || c.alarm != LimitState::kWithin)
      next_unsettled_.push_back(static_cast<std::uint16_t>(k.number()));
  }
  // Swapping rather than copying keeps both buffers' reserved room.
  unsettled_.swap(next_unsettled_);
  return events_;
}

void AlarmWatch::Step(ChannelIndex k, LimitState state, double value) {
  ChannelAlarm& c = channels_[k];
  c.last_value = value;
  if (state == c.latest) {
    // The run is capped at the persistence (at most 100), so the 8-bit counter cannot overflow.
    if (c.run < persistence_) ++c.run;
  } else {
    c.latest = state;
    c.run = 1;
  }
  // With persistence 3, a channel at yellow-high for two records has run 2 and makes nothing; the
  // third record makes run 3 and, the alarm being within, a raised event.
  if (c.run < persistence_ || state == c.alarm) return;
  const AlarmEventKind kind = state == LimitState::kWithin     ? AlarmEventKind::kCleared
                              : c.alarm == LimitState::kWithin ? AlarmEventKind::kRaised
                                                               : AlarmEventKind::kChanged;
  c.alarm = state;
  Add(kind, k, state, value, limits_.limits(k));
}

std::span<const AlarmEvent> AlarmWatch::SetLimits(const LimitsTable& limits) {
  events_.clear();
  next_unsettled_.clear();
  for (const std::uint16_t number : unsettled_) {
    const ChannelIndex k = *definition_->FromNumber(number);
    ChannelAlarm& c = channels_[k];
    // A channel that keeps limits stays unsettled untouched. Channels not in the list are within
    // on both counts and need no look.
    if (limits.limits(k) != nullptr) {
      next_unsettled_.push_back(number);
      continue;
    }
    if (c.alarm != LimitState::kWithin)
      Add(AlarmEventKind::kCleared, k, LimitState::kWithin, c.last_value, nullptr);
    // Clearing the whole entry means the channel starts within limits with no run if it gains
    // limits later.
    c = ChannelAlarm{};
  }
  unsettled_.swap(next_unsettled_);
  // A channel that gains limits starts within them, as every channel without
  // limits already stands.
  limits_ = limits;
  return events_;
}

void AlarmWatch::Reset() {
  events_.clear();
  std::fill(channels_.begin(), channels_.end(), ChannelAlarm{});
  unsettled_.clear();
  records_ = 0;
  last_rx_time_ = {};
}

std::size_t AlarmWatch::AlarmCount() const {
  return static_cast<std::size_t>(
      std::count_if(channels_.begin(), channels_.end(),
                    [](const ChannelAlarm& c) { return c.alarm != LimitState::kWithin; }));
}

void AlarmWatch::Add(AlarmEventKind kind, ChannelIndex k, LimitState state, double value,
                     const ChannelLimits* limits) {
  AlarmEvent& e = events_.emplace_back();
  e.kind = kind;
  // The last observed record's time and number are used, so the cleared events of SetLimits carry
  // the last record seen.
  e.rx_time = last_rx_time_;
  e.record = records_;
  e.channel = k;
  e.name = definition_->ChannelName(k);
  e.state = state;
  e.value = value;
  e.limit = limits != nullptr ? PassedLimit(state, *limits) : std::nullopt;
  e.limit_name = PassedLimitName(state);
}

void AppendAlarmNumber(std::string& out, double v) {
  // to_chars never follows the locale, so the point is always '.'.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendAlarmLogLine(std::string& out, const AlarmEvent& event) {
  AppendTimeText(out, event.rx_time, TimeForm::kIsoMillis);
  out += ';';
  // 24 characters hold any 64-bit count, whose longest form has 20 digits.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, event.record).ptr);
  out += ';';
  out.append(buf, std::to_chars(buf, buf + sizeof buf, event.channel.number()).ptr);
  out += ';';
  out += event.name;
  out += ';';
  out += AlarmStateName(event.state);
  out += ';';
  AppendAlarmNumber(out, event.value);
  out += ';';
  // An event with no limit, such as cleared, leaves this field empty between its semicolons.
  if (event.limit) AppendAlarmNumber(out, *event.limit);
  out += ';';
  out += AlarmEventKindName(event.kind);
  out += "\r\n";
}

std::string AlarmLogLine(const AlarmEvent& event) {
  std::string line;
  AppendAlarmLogLine(line, event);
  return line;
}

}  // namespace quorvel
