// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/alarm_commands.h"

#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>

#include "decode/time_services.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/listen_session.h"

namespace quorvel::tlm {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// "30 s", "250 ms".
std::string DurationText(std::chrono::milliseconds d) {
  // Whole seconds print in seconds and anything else in milliseconds: 30000 gives "30 s", 1500
  // gives "1500 ms".
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

}  // namespace

// One command in flight: its process, timer and event text live and die together. The stopped flag
// tells the finish handler that the timer killed it.
struct AlarmCommands::Running {
  QProcess process;
  QTimer time_limit;
  std::string event;
  bool stopped = false;  // killed at the time limit
};

AlarmCommands::AlarmCommands(std::string command) : AlarmCommands(std::move(command), Options()) {}

AlarmCommands::AlarmCommands(std::string command, Options options)
    : command_(std::move(command)),
      options_(std::move(options)),
      base_environment_(QProcessEnvironment::systemEnvironment()) {
  // At least one command may run, so the queue can always drain.
  options_.max_running = std::max<std::size_t>(options_.max_running, 1);
}

AlarmCommands::~AlarmCommands() {
  // Queued commands are dropped. Running ones are disconnected first so killing them cannot call
  // Ended during destruction; then each process group is killed and given up to one second.
  waiting_.clear();
  for (const std::unique_ptr<Running>& r : running_) {
    QObject::disconnect(&r->process, nullptr, nullptr, nullptr);
    if (r->process.processId() > 0) ::kill(-static_cast<pid_t>(r->process.processId()), SIGKILL);
    r->process.kill();
    r->process.waitForFinished(1000);
  }
}

void AlarmCommands::TakeAlarm(const AlarmEvent& event) {
  // Records in ended_ had their finished handlers return before this call, so they can be freed
  // here, outside their own signal.
  ended_.clear();
  std::string value;
  AppendAlarmNumber(value, event.value);
  std::string limit;
  // Without a limit, QUORVEL_ALARM_LIMIT is set to an empty string.
  if (event.limit) AppendAlarmNumber(limit, *event.limit);
  const std::string_view kind = AlarmEventKindName(event.kind);
  const std::string_view state = AlarmStateName(event.state);
  // Each command gets the environment as it was at construction, plus this alarm's variables.
  QProcessEnvironment environment = base_environment_;
  environment.insert(QStringLiteral("QUORVEL_ALARM_EVENT"), Text(std::string(kind)));
  environment.insert(QStringLiteral("QUORVEL_ALARM_STATE"), Text(std::string(state)));
  environment.insert(QStringLiteral("QUORVEL_ALARM_CHANNEL"), QString::number(event.channel.number()));
  environment.insert(QStringLiteral("QUORVEL_ALARM_NAME"), Text(std::string(event.name)));
  environment.insert(QStringLiteral("QUORVEL_ALARM_VALUE"), Text(value));
  environment.insert(QStringLiteral("QUORVEL_ALARM_LIMIT"), Text(limit));
  environment.insert(QStringLiteral("QUORVEL_ALARM_RECORD"), QString::number(event.record));
  environment.insert(QStringLiteral("QUORVEL_ALARM_RX_UTC"),
                     Text(TimeText(event.rx_time, TimeForm::kIsoMillis)));
  // The description reads like "<kind> <state> of channel 5 (<name>) at record 12" and is used
  // only in failure messages.
  waiting_.push_back({std::move(environment), std::string(kind) + " " + std::string(state) + " of channel " +
                                                  std::to_string(event.channel.number()) + " (" +
                                                  std::string(event.name) + ") at record " +
                                                  std::to_string(event.record)});
  StartWaiting();
}

void AlarmCommands::StartWaiting() {
  // A command that cannot start ends within start(): the loop goes on with
  // the next one rather than nesting.
  if (starting_) return;
  starting_ = true;
  while (!waiting_.empty() && running_.size() < options_.max_running) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    ++started_;
    // The record goes into running_ before start(), so a failure raised inside start() finds it in
    // Ended.
    auto owned = std::make_unique<Running>();
    Running* r = owned.get();
    running_.push_back(std::move(owned));
    r->event = std::move(next.event);
    r->process.setProcessEnvironment(next.environment);
    r->process.setProcessChannelMode(QProcess::ForwardedChannels);
    r->process.setStandardInputFile(QProcess::nullDevice());
    r->process.setChildProcessModifier([] {
      // A group of its own, so the time limit stops whatever the command
      // started and a Ctrl-C meant for listen does not cut it short; its
      // output goes with listen's messages, never into a CSV on standard
      // output.
      setpgid(0, 0);
      dup2(STDERR_FILENO, STDOUT_FILENO);
    });
    QObject::connect(&r->process, &QProcess::finished, &r->process,
                     [this, r](int exit_code, QProcess::ExitStatus status) {
                       // The time-limit case is checked first, because a kill there also ends the
                       // process with a crash status.
                       if (r->stopped) {
                         Ended(r, "was stopped after " + DurationText(options_.time_limit));
                       } else if (status == QProcess::CrashExit) {
                         Ended(r, "ended by signal " + std::to_string(exit_code));
                       } else if (exit_code != 0) {
                         Ended(r, "exited with status " + std::to_string(exit_code));
                       } else {
                         Ended(r, "");
                       }
                     });
    QObject::connect(&r->process, &QProcess::errorOccurred, &r->process, [this, r](QProcess::ProcessError e) {
      // Only a failure to start ends the record from this handler.
      if (e == QProcess::FailedToStart)
        Ended(r, "could not start: " + r->process.errorString().toStdString());
    });
    r->time_limit.setSingleShot(true);
    r->time_limit.setInterval(options_.time_limit);
    // Single-shot: if the command still runs when the limit passes, its whole group is killed.
    // Stopped is set so the finish handler reports the limit.
    QObject::connect(&r->time_limit, &QTimer::timeout, &r->process, [r] {
      r->stopped = true;
      const qint64 pid = r->process.processId();
      if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
      r->process.kill();
    });
    r->time_limit.start();
    r->process.start(Text(options_.shell), {QStringLiteral("-c"), Text(command_)});
  }
  starting_ = false;
}

void AlarmCommands::Ended(Running* r, const std::string& failure) {
  const auto it = std::find_if(running_.begin(), running_.end(),
                               [r](const std::unique_ptr<Running>& p) { return p.get() == r; });
  if (it == running_.end()) return;  // already ended (a failure to start, then its finish)
  r->time_limit.stop();
  if (!failure.empty()) {
    ++failed_;
    SayFailure("--on-alarm: the command for " + r->event + " " + failure);
  }
  // Its process is in the middle of telling this; it goes once that is over.
  ended_.push_back(std::move(*it));
  running_.erase(it);
  StartWaiting();
}

void AlarmCommands::SayFailure(const std::string& text) {
  if (options_.say_failure) {
    options_.say_failure(text);
  } else {
    PrintError(text);
  }
}

int AlarmCommands::Finish(bool /*wait_for_server*/) {
  // A second call returns at once, without waiting or printing.
  if (finished_) return kExitOk;
  QEventLoop loop;
  while (!waiting_.empty() || !running_.empty()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  ended_.clear();
  finished_ = true;
  // Prints, for example, "3 alarm commands run, 1 failed"; the failure part is left out when none
  // failed.
  PrintNote(std::to_string(started_) + (started_ == 1 ? " alarm command" : " alarm commands") + " run" +
            (failed_ > 0 ? ", " + std::to_string(failed_) + " failed" : ""));
  // The result is kExitOk even when commands failed; failures show only in the note and the
  // messages.
  return kExitOk;
}

std::unique_ptr<LiveOutput> ListenAlarmCommands(const ListenSettings& settings, ListenRoads& roads) {
  // Without an --on-alarm command or an alarm road there is nothing to plug in, and null is
  // returned.
  if (!settings.on_alarm || roads.alarms == nullptr) return nullptr;
  auto commands = std::make_unique<AlarmCommands>(*settings.on_alarm);
  roads.alarms->Plug(*commands);
  return commands;
}

}  // namespace quorvel::tlm
