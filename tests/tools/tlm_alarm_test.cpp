// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm listen --limits with its alarm outputs, end to end: a KISS
// server played by the test sends a short pass whose values cross their
// limits, and the alarm log and the alarm command must tell exactly its
// events; options that cannot work together are refused before connecting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "decode/block_builder.h"
#include "tests/free_port.h"
#include "tests/input/recording_fixtures.h"
#include "tests/robustness/loopback_peer.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::LoopbackPeer;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::WriteFile;
using namespace std::chrono_literals;

// MFS #0: Vector X is its raw value times 10; Battery #0 (°C) is raw / 4.096 - 50.
constexpr const char* kPassLimits =
    "# channel  red_low  yellow_low  yellow_high  red_high\n"
    "81         -        -           600          800\n"
    "33         -60      -55         40           50      Battery #0 (°C)\n";

// Eight records, two blocks: channel 81 goes 500 700 900 900 500 700 700 500,
// channel 33 is -50 but 47.65625 in record 4.
std::vector<Bytes> AlarmPass() {
  const int mfs[] = {50, 70, 90, 90, 50, 70, 70, 50};
  std::vector<Bytes> blocks;
  for (int b = 0; b < 2; ++b) {
    std::array<FrameFields, 4> frames;
    for (int i = 0; i < 4; ++i) {
      frames[i].raw[81] = mfs[b * 4 + i];
      if (b * 4 + i == 3) frames[i].raw[33] = 400;
      frames[i].mc = static_cast<std::uint8_t>(b * 4 + i);
    }
    blocks.push_back(BuildBlock(frames));
  }
  return blocks;
}

// The lines of a text, each without its line end, and with the receive time
// before the first ';' checked for its form and cut off.
std::vector<std::string> AlarmLines(const std::string& text, const std::string& eol) {
  static const std::regex kRxUtc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(eol, at);
    EXPECT_NE(end, std::string::npos) << "the text ends inside a line";
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + eol.size();
    const std::size_t semicolon = line.find(';');
    EXPECT_TRUE(std::regex_match(line.substr(0, semicolon), kRxUtc)) << line;
    lines.push_back(line.substr(semicolon + 1));
  }
  return lines;
}

struct AlarmRun {
  const char* persistence;
  std::vector<std::string> events;  // log lines after rx_utc
};

TEST(TlmAlarms, TheLogAndTheCommandTellExactlyTheEventsOfALiveRun) {
  const AlarmRun runs[] = {
      {"1",
       {"2;81;MFS #0: Vector X (nT);YELLOW_HIGH;700;600;raised",
        "3;81;MFS #0: Vector X (nT);RED_HIGH;900;800;changed",
        "4;33;Battery #0 (°C);YELLOW_HIGH;47.65625;40;raised", "5;33;Battery #0 (°C);OK;-50;;cleared",
        "5;81;MFS #0: Vector X (nT);OK;500;;cleared", "6;81;MFS #0: Vector X (nT);YELLOW_HIGH;700;600;raised",
        "8;81;MFS #0: Vector X (nT);OK;500;;cleared"}},
      {"2",
       {"4;81;MFS #0: Vector X (nT);RED_HIGH;900;800;raised",
        "7;81;MFS #0: Vector X (nT);YELLOW_HIGH;700;600;changed"}},
  };
  const std::vector<Bytes> blocks = AlarmPass();
  const Bytes wire = KissRecording(blocks);
  for (const AlarmRun& r : runs) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "limits.ini", kPassLimits));
    // An earlier line stays: the log is appended to.
    ASSERT_TRUE(WriteFile(dir / "alarms.log", "earlier\r\n"));
    LoopbackPeer peer;
    peer.Serve([&wire](LoopbackPeer&, int fd) { LoopbackPeer::SendAll(fd, wire); });
    // The command writes the event from its environment as a log line, and
    // says something on its standard output, which must not reach the CSV
    // there.
    const std::string command =
        "printf '%s;%s;%s;%s;%s;%s;%s;%s\\n' \"$QUORVEL_ALARM_RX_UTC\" \"$QUORVEL_ALARM_RECORD\" "
        "\"$QUORVEL_ALARM_CHANNEL\" \"$QUORVEL_ALARM_NAME\" \"$QUORVEL_ALARM_STATE\" "
        "\"$QUORVEL_ALARM_VALUE\" "
        "\"$QUORVEL_ALARM_LIMIT\" \"$QUORVEL_ALARM_EVENT\" >> commands.txt; echo not for the CSV";
    const test::ToolRun run =
        RunTlm({"listen", "--port", std::to_string(peer.port()), "--limits", "limits.ini",
                "--alarm-persistence", r.persistence, "--alarm-log", "alarms.log", "--on-alarm", command},
               dir.path(), {}, 30s, test::WorkIn(dir.path()));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, test::WindowCsv(blocks));
    EXPECT_NE(run.err.find("not for the CSV"), std::string::npos) << run.err;

    const std::string log = ReadWholeFile(dir / "alarms.log");
    ASSERT_TRUE(log.starts_with("earlier\r\n"));
    const std::vector<std::string> logged = AlarmLines(log.substr(9), "\r\n");
    EXPECT_EQ(logged, r.events) << "persistence " << r.persistence;
    // The commands run side by side, so their lines come in any order; each
    // is its event's log line, the receive time included.
    std::vector<std::string> log_lines = test::SplitLines(log.substr(9), "\r\n");
    std::vector<std::string> command_lines = test::SplitLines(ReadWholeFile(dir / "commands.txt"), "\n");
    std::sort(log_lines.begin(), log_lines.end());
    std::sort(command_lines.begin(), command_lines.end());
    EXPECT_EQ(command_lines, log_lines);
    const std::string count = std::to_string(r.events.size());
    EXPECT_NE(run.err.find(count + " alarm events written to alarms.log"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(count + " alarm commands run\n"), std::string::npos) << run.err;
  }
}

// Ctrl-C stops the link, and listen still runs every command still running or
// waiting before it ends.
TEST(TlmAlarms, AStopSignalWaitsForEveryCommandWaitingOrRunning) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "limits.ini", kPassLimits));
  const Bytes wire = KissRecording(AlarmPass());
  LoopbackPeer peer;
  peer.Serve([&wire](LoopbackPeer& p, int fd) {
    LoopbackPeer::SendAll(fd, wire);
    p.WaitForRelease();
  });
  test::RunningTool listen({"listen", "--port", std::to_string(peer.port()), "--csv", "live.csv", "--limits",
                            "limits.ini", "--alarm-log", "alarms.log", "--on-alarm",
                            "sleep 0.5; echo \"$QUORVEL_ALARM_RECORD $QUORVEL_ALARM_CHANNEL\" >> done.txt"},
                           {}, test::WorkIn(dir.path()));
  // Seven events: the log has them all at once, the commands take a while.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (test::SplitLines(ReadWholeFile(dir / "alarms.log"), "\r\n").size() < 7 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  listen.Signal(SIGINT);
  const test::ToolRun run = listen.Wait(30s);
  peer.Release();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> done = test::SplitLines(ReadWholeFile(dir / "done.txt"), "\n");
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::string>{"2 81", "3 81", "4 33", "5 33", "5 81", "6 81", "8 81"}));
  EXPECT_NE(run.err.find("7 alarm commands run\n"), std::string::npos) << run.err;
}

TEST(TlmAlarms, OptionsThatCannotWorkAreRefusedBeforeConnecting) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "limits.ini", kPassLimits));
  ASSERT_TRUE(WriteFile(dir / "bad.ini", "81 - - 600 800\n4 3.5 3.3 4.15 4.25\n"));
  std::filesystem::create_directory(dir / "folder");
  const std::string port = std::to_string(test::FreePort());
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* said;
  } cases[] = {
      {{"--limits", "bad.ini", "--alarm-log", "a.log"}, 2, "bad.ini line 2"},
      {{"--limits", "missing.ini", "--alarm-log", "a.log"}, 2, "missing.ini"},
      {{"--limits", "limits.ini", "--alarm-log", "a.log", "--alarm-persistence", "0"},
       2,
       "--alarm-persistence"},
      {{"--limits", "limits.ini", "--alarm-log", "a.log", "--alarm-persistence", "101"},
       2,
       "--alarm-persistence"},
      {{"--alarm-log", "a.log"}, 2, "--alarm-log acts on alarms: give the limits with --limits"},
      {{"--on-alarm", "true"}, 2, "--on-alarm acts on alarms"},
      {{"--alarm-persistence", "3"}, 2, "--alarm-persistence acts on alarms"},
      {{"--limits", "limits.ini"},
       2,
       "--limits raises alarms: say where they go with --alarm-log or --on-alarm"},
      {{"--limits", "limits.ini", "--on-alarm", ""}, 2, "--on-alarm: the command is empty"},
      {{"--limits", "limits.ini", "--alarm-log", "same.csv", "--csv", "same.csv"}, 2, "name the same file"},
      {{"--limits", "limits.ini", "--alarm-log", "folder"},
       1,
       "--alarm-log: cannot write folder: it is a folder"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"listen", "--port", port};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ToolRun run = RunTlm(args, dir.path(), {}, 30s, test::WorkIn(dir.path()));
    EXPECT_EQ(run.exit_code, c.exit_code) << c.said << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Connecting"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.log")) << c.said;
  }
}

}  // namespace
}  // namespace quorvel
