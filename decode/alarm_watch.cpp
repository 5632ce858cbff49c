// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/alarm_watch.h"

#include <algorithm>
#include <charconv>

#include "decode/channel_names.h"

namespace quorvel {

std::string_view AlarmEventKindName(AlarmEventKind kind) {
  switch (kind) {
    case AlarmEventKind::kRaised:
      return "raised";
    case AlarmEventKind::kChanged:
      return "changed";
    case AlarmEventKind::kCleared:
      return "cleared";
  }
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

AlarmWatch::AlarmWatch(const LimitsTable& limits, int persistence)
    : limits_(limits), persistence_(std::clamp(persistence, kMinPersistence, kMaxPersistence)) {
  // Room for every channel to change at once, so that observing a record
  // never grows the list.
  events_.reserve(kChannelCount);
}

std::span<const AlarmEvent> AlarmWatch::Observe(const TelemetryRecord& record) {
  events_.clear();
  ++records_;
  last_rx_time_ = record.rx_time;
  const auto p = static_cast<std::uint8_t>(persistence_);
  for (const LimitsTable::Entry& e : limits_.entries()) {
    const double v = record.values[e.channel];
    // Nearly every value lies within its band; only the others are classified.
    const LimitState state =
        v >= e.within_low && v <= e.within_high ? LimitState::kWithin : Classify(v, e.limits);
    ChannelAlarm& c = channels_[e.channel];
    c.last_value = v;
    if (state == c.latest) {
      if (c.run < p) ++c.run;
    } else {
      c.latest = state;
      c.run = 1;
    }
    if (c.run < p || state == c.alarm) continue;
    const AlarmEventKind kind = state == LimitState::kWithin     ? AlarmEventKind::kCleared
                                : c.alarm == LimitState::kWithin ? AlarmEventKind::kRaised
                                                                 : AlarmEventKind::kChanged;
    c.alarm = state;
    Add(kind, e.channel, state, v, &e.limits);
  }
  return events_;
}

std::span<const AlarmEvent> AlarmWatch::SetLimits(const LimitsTable& limits) {
  events_.clear();
  for (const LimitsTable::Entry& e : limits_.entries()) {
    if (limits.limits(e.channel) != nullptr) continue;
    ChannelAlarm& c = channels_[e.channel];
    if (c.alarm != LimitState::kWithin)
      Add(AlarmEventKind::kCleared, e.channel, LimitState::kWithin, c.last_value, nullptr);
    c = ChannelAlarm{};
  }
  // A channel that gains limits starts afresh; one that had none was never
  // out of them, so its state is already the starting one.
  limits_ = limits;
  return events_;
}

void AlarmWatch::Reset() {
  events_.clear();
  channels_.fill(ChannelAlarm{});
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
  e.rx_time = last_rx_time_;
  e.record = records_;
  e.channel = k;
  e.name = ChannelName(k);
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
