// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms on live data: what the operator is told when a channel leaves its
// limits, moves between them or comes back, with short spikes filtered out.
//
// Every channel with limits has an alarm state, starting within limits.
// After each live record, when the channel's limit state (Classify) was one
// and the same state S in each of the last P records (P, the persistence,
// 1..100) and S differs from the alarm state, the alarm state becomes S and
// one event is made:
//
//   raised   within limits -> out of limits
//   changed  one out-of-limit state -> another (YELLOW_HIGH -> RED_HIGH)
//   cleared  out of limits -> back within
//
// With P = 1 every change of state is an event; with P = 3 a value that
// flaps in and out raises nothing until it stays out three records running.
// Records are counted from 1 by the watch itself, in the order they are
// observed: the live records of one run. Files opened or read never alarm.
//
// Only channels with limits cost anything: a record walks the limits
// table's entries, and observing it allocates nothing unless it makes an
// event.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/definition.h"
#include "decode/limits.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel {

enum class AlarmEventKind : std::uint8_t { kRaised, kChanged, kCleared };

// "raised", "changed", "cleared".
std::string_view AlarmEventKindName(AlarmEventKind kind);

// The state as alarms name it: "OK" within limits, else as LimitStateName
// ("RED_LOW", "YELLOW_LOW", "YELLOW_HIGH", "RED_HIGH").
std::string_view AlarmStateName(LimitState state);

// The limit a value in `state` has passed: "red_low" for kRedLow,
// "yellow_low", "yellow_high", "red_high"; empty for kWithin.
std::string_view PassedLimitName(LimitState state);
// Its value in `limits`; none for kWithin.
std::optional<double> PassedLimit(LimitState state, const ChannelLimits& limits);

struct AlarmEvent {
  AlarmEventKind kind = AlarmEventKind::kRaised;
  UnixMillis rx_time{};      // the receive time of the record that made it
  std::uint64_t record = 0;  // that record's number, counted from 1 over the run's live records
  ChannelIndex channel;
  std::string_view name;                   // ChannelName(channel), held by the definition
  LimitState state = LimitState::kWithin;  // the new alarm state
  double value = 0;                        // the channel's value in that record
  std::optional<double> limit;             // the limit passed; none for cleared
  std::string_view limit_name;             // PassedLimitName(state): empty for cleared
};

class AlarmWatch {
 public:
  static constexpr int kMinPersistence = 1;
  static constexpr int kMaxPersistence = 100;
  static constexpr int kDefaultPersistence = 1;

  // `persistence` is held within kMinPersistence..kMaxPersistence. The table
  // is copied.
  // The records are of `definition` (none: the built-in one), which must
  // outlive the watch and whose channels the limits name.
  explicit AlarmWatch(const LimitsTable& limits, int persistence = kDefaultPersistence,
                      const Definition* definition = nullptr);

  // Counts one more live record and returns the events it made, in
  // ascending channel order (none for most records). The events stay valid
  // until the next call of Observe, SetLimits or Reset.
  std::span<const AlarmEvent> Observe(const TelemetryRecord& record);
  // The same, given the record's channels out of the watch's limits as
  // AppendOutOfLimits lists them (ascending channel order), for a caller
  // that has already compared the record with the same limits.
  std::span<const AlarmEvent> Observe(const TelemetryRecord& record, std::span<const LimitViolation> outside);

  // New limits while live; they apply from the next record on. A channel
  // that keeps limits keeps its alarm state and the records counted towards
  // the persistence (they were judged by the limits in force when they
  // came). A channel that loses its limits has nothing left to be out of:
  // when it was in alarm it is cleared at once, with the last record
  // observed (its number, receive time and the channel's value in it) as
  // the events' record; those events are returned. A channel that gains
  // limits starts within limits, as at the start of a run.
  std::span<const AlarmEvent> SetLimits(const LimitsTable& limits);

  // A new run: every alarm state back within limits, records counted from 1
  // again. Makes no events.
  void Reset();

  LimitState alarm_state(ChannelIndex k) const { return channels_[k].alarm; }
  // Channels now in alarm (alarm state other than within).
  std::size_t AlarmCount() const;
  std::uint64_t records() const { return records_; }
  int persistence() const { return persistence_; }
  const LimitsTable& limits() const { return limits_; }

 private:
  struct ChannelAlarm {
    LimitState alarm = LimitState::kWithin;
    LimitState latest = LimitState::kWithin;  // the state of the latest records...
    std::uint8_t run = 0;                     // ...held in this many of them running, at most P
    double last_value = 0;                    // the value in the latest record
  };

  void Step(ChannelIndex k, LimitState state, double value);
  void Add(AlarmEventKind kind, ChannelIndex k, LimitState state, double value, const ChannelLimits* limits);

  LimitsTable limits_;
  int persistence_;
  std::uint64_t records_ = 0;
  UnixMillis last_rx_time_{};
  const Definition* definition_;
  std::vector<ChannelAlarm> channels_;  // one per channel of the definition
  // A channel whose latest state and alarm state are both within limits
  // cannot make an event until a value leaves its limits, which the limits
  // table's band check finds. Only the others, the unsettled, are looked at
  // in every record, in ascending order.
  std::vector<std::uint16_t> unsettled_;
  std::vector<std::uint16_t> next_unsettled_;
  std::vector<LimitViolation> outside_;
  std::vector<AlarmEvent> events_;  // all four reused from call to call
};

// The alarm log line of one event, CR LF ended:
//   rx_utc;record;channel;name;state;value;limit;event
// rx_utc as YYYY-MM-DDTHH:MM:SS.mmmZ, the state "OK" for cleared, value and
// limit with '.' in the shortest form that reads back to the same double,
// the limit empty for cleared. No locale is consulted.
void AppendAlarmLogLine(std::string& out, const AlarmEvent& event);
// A value or limit as alarms write it: with '.', in the shortest form that
// reads back to the same double ("4.3", "-10", "1e+21").
void AppendAlarmNumber(std::string& out, double v);
std::string AlarmLogLine(const AlarmEvent& event);

}  // namespace quorvel
