// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm command runner of listen --on-alarm, with real shells: the event
// reaches the command only through its environment, a command that hangs is
// stopped at its time limit (a short one here) with whatever it started, every
// failure is said once with its event, and a flood of events runs at most four
// commands at a time, in order, none lost.
#include "tools/tlm/alarm_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/input/event_wait.h"
#include "tests/temp_files.h"

namespace quorvel::tlm {
namespace {

using namespace std::chrono_literals;
using test::ReadWholeFile;
using test::TempDir;

AlarmEvent SampleAlarm(std::uint64_t record, AlarmEventKind kind = AlarmEventKind::kRaised) {
  AlarmEvent e;
  e.kind = kind;
  e.rx_time = UnixMillis{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 18h + 30min + 5s + 42ms};
  e.record = record;
  e.channel = 4;
  e.name = "Battery #0 (V)";
  e.state = kind == AlarmEventKind::kCleared ? LimitState::kWithin : LimitState::kRedHigh;
  e.value = 4.3;
  if (kind != AlarmEventKind::kCleared) {
    e.limit = 4.25;
    e.limit_name = "red_high";
  }
  return e;
}

// A word of a shell command for a path the test made.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

struct Said {
  std::vector<std::string> lines;
  AlarmCommands::Options Options(std::chrono::milliseconds limit = 30s) {
    AlarmCommands::Options o;
    o.time_limit = limit;
    o.say_failure = [this](const std::string& text) { lines.push_back(text); };
    return o;
  }
};

TEST(AlarmCommands, TheEventReachesTheCommandOnlyThroughItsEnvironment) {
  test::EnsureCoreApplication();
  TempDir dir;
  const auto out = dir / "env.txt";
  Said said;
  AlarmCommands::Options one_at_a_time = said.Options();
  one_at_a_time.max_running = 1;  // the two lines in the order of their events
  AlarmCommands commands(
      "cd " + Quoted(dir.path()) +
          " && printf '%s|' \"$QUORVEL_ALARM_EVENT\" \"$QUORVEL_ALARM_STATE\" "
          "\"$QUORVEL_ALARM_CHANNEL\" \"$QUORVEL_ALARM_NAME\" \"$QUORVEL_ALARM_VALUE\" "
          "\"$QUORVEL_ALARM_LIMIT\" \"$QUORVEL_ALARM_RECORD\" \"$QUORVEL_ALARM_RX_UTC\" >> env.txt"
          " && echo >> env.txt",
      one_at_a_time);
  AlarmEvent hostile = SampleAlarm(7);
  // What a shell would run, were the name pasted into the command.
  hostile.name = "Tank \"A\" $(touch pwned) `touch pwned2`; touch pwned3 'q' \\ * (°C)";
  hostile.value = 0.1 + 0.2;
  commands.TakeAlarm(hostile);
  commands.TakeAlarm(SampleAlarm(8, AlarmEventKind::kCleared));
  commands.Finish(true);

  EXPECT_EQ(ReadWholeFile(out), "raised|RED_HIGH|4|" + std::string(hostile.name) +
                                    "|0.30000000000000004|4.25|7|2026-12-14T18:30:05.042Z|\n"
                                    "cleared|OK|4|Battery #0 (V)|4.3||8|2026-12-14T18:30:05.042Z|\n");
  for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(std::filesystem::exists(dir / name));
  EXPECT_EQ(said.lines, std::vector<std::string>{});
  EXPECT_EQ(commands.started(), 2u);
  EXPECT_EQ(commands.failed(), 0u);
}

// Whether process `pid` is gone (or only waits to be reaped).
bool ProcessGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

TEST(AlarmCommands, ACommandThatHangsIsStoppedAtItsTimeLimitWithWhatItStarted) {
  test::EnsureCoreApplication();
  TempDir dir;
  Said said;
  // The shell starts a child of its own and waits for it.
  AlarmCommands commands("sleep 60 & echo $! > " + Quoted(dir / "child") + "; wait", said.Options(300ms));
  const auto start = std::chrono::steady_clock::now();
  commands.TakeAlarm(SampleAlarm(12));
  EXPECT_EQ(commands.Finish(true), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(said.lines, std::vector<std::string>{"--on-alarm: the command for raised RED_HIGH of channel 4 "
                                                 "(Battery #0 (V)) at record 12 was stopped after 300 ms"});
  const std::string child = ReadWholeFile(dir / "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(test::WaitFor([&] { return ProcessGone(child.substr(0, child.find('\n'))); }, 5000))
      << "the command's own child outlived it";
}

TEST(AlarmCommands, EachFailureIsSaidOnceWithItsEvent) {
  test::EnsureCoreApplication();
  const struct {
    const char* command;
    const char* shell;
    const char* said;  // after "...at record 1 "; empty for none
  } cases[] = {
      {"true", "/bin/sh", ""},
      {"exit 3", "/bin/sh", "exited with status 3"},
      {"kill -KILL $$", "/bin/sh", "ended by signal 9"},
      {"true", "/nonexistent/sh", "could not start"},
  };
  for (const auto& c : cases) {
    Said said;
    AlarmCommands::Options options = said.Options();
    options.shell = c.shell;
    AlarmCommands commands(c.command, options);
    commands.TakeAlarm(SampleAlarm(1));
    commands.Finish(true);
    if (*c.said == '\0') {
      EXPECT_EQ(said.lines, std::vector<std::string>{}) << c.command;
      EXPECT_EQ(commands.failed(), 0u);
      continue;
    }
    ASSERT_EQ(said.lines.size(), 1u) << c.command;
    EXPECT_TRUE(said.lines[0].starts_with(
        "--on-alarm: the command for raised RED_HIGH of channel 4 (Battery #0 (V)) at record 1 " +
        std::string(c.said)))
        << said.lines[0];
    EXPECT_EQ(commands.failed(), 1u);
  }
}

TEST(AlarmCommands, AFloodRunsAtMostFourAtATimeInOrderAndLosesNone) {
  test::EnsureCoreApplication();
  TempDir dir;
  const auto log = dir / "runs.txt";
  Said said;
  // Each run notes its start and its end; short lines appended to one file
  // land whole and in the order they were written.
  AlarmCommands commands("echo \"s $QUORVEL_ALARM_RECORD\" >> " + Quoted(log) + "; sleep 0.5; echo \"e " +
                             "$QUORVEL_ALARM_RECORD\" >> " + Quoted(log),
                         said.Options());
  constexpr int kEvents = 10;
  for (int n = 1; n <= kEvents; ++n) commands.TakeAlarm(SampleAlarm(static_cast<std::uint64_t>(n)));
  // Taking them held nothing up: they all still wait or run.
  EXPECT_EQ(commands.waitingCount(), static_cast<std::size_t>(kEvents));
  commands.Finish(true);
  EXPECT_EQ(commands.waitingCount(), 0u);
  EXPECT_EQ(commands.started(), static_cast<std::uint64_t>(kEvents));

  std::vector<std::string> lines;
  std::istringstream runs(ReadWholeFile(log));
  for (std::string line; std::getline(runs, line);) lines.push_back(line);
  int running = 0;
  int peak = 0;
  int ended = 0;
  std::vector<int> started;
  for (const std::string& line : lines) {
    const int n = std::stoi(line.substr(2));
    if (line[0] == 's') {
      // The command of event n starts only once four before it have ended.
      EXPECT_GE(ended, std::max(0, n - 4)) << "event " << n << " started too early";
      started.push_back(n);
      peak = std::max(peak, ++running);
    } else {
      --running;
      ++ended;
    }
  }
  EXPECT_EQ(peak, 4);
  EXPECT_EQ(ended, kEvents);
  std::sort(started.begin(), started.end());
  std::vector<int> all(kEvents);
  for (int n = 1; n <= kEvents; ++n) all[n - 1] = n;
  EXPECT_EQ(started, all);
  EXPECT_EQ(said.lines, std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::tlm
