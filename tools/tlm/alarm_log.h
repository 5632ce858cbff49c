// SPDX-License-Identifier: GPL-3.0-or-later
// --alarm-log for listen: every alarm event is appended to a text file as one
// line (AppendAlarmLogLine: rx_utc;record;channel;name;state;value;limit;event,
// CR LF, no header), written out the moment the event is made, so that
// `tail -f` shows it at once and a file shared by several runs keeps growing.
// A file that cannot be opened stops the run before it connects; one that
// cannot be written any more is said once, the other outputs go on, and the
// run ends with status 1. A line is never left half written: what a full disk
// took of it is cut off again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decode/alarm_road.h"
#include "output/live_output.h"

namespace quorvel::tlm {

struct ListenSettings;
struct ListenRoads;

// listen's alarm log, with --alarm-log: plugged into the run's alarms; none
// without the option.
std::unique_ptr<LiveOutput> ListenAlarmLog(const ListenSettings& settings, ListenRoads& roads);

class AlarmLog final : public LiveOutput, public AlarmOutput {
 public:
  // Opens (creating it if need be) the file at `path` for appending; a
  // failure is the output's problem().
  explicit AlarmLog(std::string path);
  ~AlarmLog() override;
  AlarmLog(const AlarmLog&) = delete;
  AlarmLog& operator=(const AlarmLog&) = delete;

  void TakeAlarm(const AlarmEvent& event) override;

  std::string name() const override { return "alarm log"; }
  std::string problem() const override { return error_; }
  std::size_t waitingCount() const override { return 0; }  // nothing waits: each line goes at once
  std::string SaveUnsent() override { return {}; }
  // Says how many lines were written; 1 when the file could not be written.
  int Finish(bool wait_for_server) override;

 private:
  bool Append(const std::string& line);

  std::string path_;
  int fd_ = -1;
  std::string error_;
  std::string line_;  // reused from event to event
  std::uint64_t lines_ = 0;
  bool finished_ = false;
};

}  // namespace quorvel::tlm
