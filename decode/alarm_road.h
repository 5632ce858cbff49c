// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of the live link as an output of its road: every record the
// road hands on is observed by one AlarmWatch, and each event it makes goes,
// at once and in order, to the alarm outputs plugged in (an alarm log, a
// command run per event, the window's list).
//
//   RecordRoad ──TakeRecord──> AlarmRoad (AlarmWatch) ──events──> AlarmOutputs
#pragma once

#include <vector>

#include "decode/alarm_watch.h"
#include "decode/record_road.h"

namespace quorvel {

// Somewhere alarm events go. Every output sees the same events in the same
// order.
class AlarmOutput {
 public:
  virtual ~AlarmOutput() = default;
  // One event (valid during the call only).
  virtual void TakeAlarm(const AlarmEvent& event) = 0;
};

class AlarmRoad final : public RecordOutput {
 public:
  // The records are of `definition` (none: the built-in one).
  AlarmRoad(const LimitsTable& limits, int persistence, const Definition* definition = nullptr)
      : watch_(limits, persistence, definition) {}

  // Outputs are served in the order they were plugged in; each must outlive
  // the road or be unplugged first.
  void Plug(AlarmOutput& output) { outputs_.push_back(&output); }
  void Unplug(AlarmOutput& output) { std::erase(outputs_, &output); }

  void TakeRecord(const TelemetryRecord& record) override { HandOn(watch_.Observe(record)); }
  // New limits while live (AlarmWatch::SetLimits): the alarms of channels
  // that lost their limits are cleared, and those events handed on.
  void SetLimits(const LimitsTable& limits) { HandOn(watch_.SetLimits(limits)); }

  const AlarmWatch& watch() const { return watch_; }

 private:
  void HandOn(std::span<const AlarmEvent> events) {
    for (const AlarmEvent& event : events) {
      for (AlarmOutput* output : outputs_) output->TakeAlarm(event);
    }
  }

  AlarmWatch watch_;
  std::vector<AlarmOutput*> outputs_;
};

}  // namespace quorvel
