// SPDX-License-Identifier: GPL-3.0-or-later
// --on-alarm for listen: a command of the operator's (a mail, a chat message,
// a siren) run once per alarm event as `/bin/sh -c COMMAND`, the event only in
// its environment, never pasted into the command, so no value or name can
// change what the shell runs:
//
//   QUORVEL_ALARM_EVENT    raised, changed or cleared
//   QUORVEL_ALARM_STATE    RED_LOW, YELLOW_LOW, YELLOW_HIGH, RED_HIGH or OK
//   QUORVEL_ALARM_CHANNEL  the channel's index
//   QUORVEL_ALARM_NAME     its name ("Battery #0 (V)")
//   QUORVEL_ALARM_VALUE    the value, with '.', in the shortest form that reads back
//   QUORVEL_ALARM_LIMIT    the limit passed; empty for cleared
//   QUORVEL_ALARM_RECORD   the record's number in the run, from 1
//   QUORVEL_ALARM_RX_UTC   its receive time, YYYY-MM-DDTHH:MM:SS.mmmZ
//
// Commands never hold up the link: they run beside it, at most four at a
// time; the events beyond wait, in order, none dropped. Each runs in a
// process group of its own, with standard input empty and its output on
// standard error (standard output may be the CSV), and the whole group is
// killed once it has run for 30 s. A command that fails (exits with a status
// other than 0, ends by a signal, is stopped at the time limit or cannot
// start) is said on standard error, once, with its event. When the run stops
// the commands still running and those waiting are all run to their end, each
// still within its time limit. A failed command does not change the run's
// exit status: the recording it alarms about is whole.
#pragma once

#include <QProcessEnvironment>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/alarm_road.h"
#include "output/live_output.h"

class QProcess;

namespace quorvel::tlm {

struct ListenSettings;
struct ListenRoads;

// listen's alarm command, with --on-alarm: plugged into the run's alarms;
// none without the option.
std::unique_ptr<LiveOutput> ListenAlarmCommands(const ListenSettings& settings, ListenRoads& roads);

class AlarmCommands final : public LiveOutput, public AlarmOutput {
 public:
  struct Options {
    std::size_t max_running = 4;
    std::chrono::milliseconds time_limit = std::chrono::seconds(30);
    std::string shell = "/bin/sh";
    // Where a failure is said; standard error (PrintError) when empty.
    std::function<void(const std::string&)> say_failure;
  };

  // Needs a QCoreApplication, and its event loop running for the commands to
  // start and end.
  explicit AlarmCommands(std::string command);
  AlarmCommands(std::string command, Options options);
  // Commands still running are killed (Finish waits for them instead).
  ~AlarmCommands() override;
  AlarmCommands(const AlarmCommands&) = delete;
  AlarmCommands& operator=(const AlarmCommands&) = delete;

  // Runs the command for `event` now, or as soon as fewer than max_running
  // run; never waits itself.
  void TakeAlarm(const AlarmEvent& event) override;

  std::string name() const override { return "alarm command"; }
  std::string problem() const override { return {}; }
  // Commands waiting to start or running.
  std::size_t waitingCount() const override { return waiting_.size() + running_.size(); }
  // Nothing is saved: a command waits for its turn, whatever the stop.
  std::string SaveUnsent() override { return {}; }
  // Runs the event loop until every command waiting or running has ended
  // (each within its time limit), whatever `wait_for_server`: no event's
  // command is dropped. Says how many ran and failed; returns 0.
  int Finish(bool wait_for_server) override;

  std::uint64_t started() const { return started_; }
  std::uint64_t failed() const { return failed_; }

 private:
  struct Waiting {
    QProcessEnvironment environment;
    std::string event;  // the event as a failure names it
  };
  struct Running;

  void StartWaiting();
  void Ended(Running* running, const std::string& failure);
  void SayFailure(const std::string& text);

  std::string command_;
  Options options_;
  QProcessEnvironment base_environment_;
  std::deque<Waiting> waiting_;
  std::vector<std::unique_ptr<Running>> running_;
  std::vector<std::unique_ptr<Running>> ended_;  // gone at the next event or the end
  std::uint64_t started_ = 0;
  std::uint64_t failed_ = 0;
  bool starting_ = false;
  bool finished_ = false;
};

}  // namespace quorvel::tlm
