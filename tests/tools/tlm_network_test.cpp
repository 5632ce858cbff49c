// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm's network outputs against servers that misbehave and operators
// who stop the work: the built program, a scripted server on 127.0.0.1, and
// what ends up accepted or in the unsent files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "output/capture_writer.h"
#include "output/sids_sender.h"
#include "tests/free_port.h"
#include "tests/hostile_http_server.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/fake_influx.h"
#include "tests/tools/fake_sids.h"
#include "tests/tools/tlm_process.h"

namespace quorvel::tlm_network_test {
namespace {

namespace fs = std::filesystem;
using test::KissRecording;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::TestBlocks;
using test::WorkIn;
using test::WriteFile;
using namespace std::chrono_literals;

constexpr UnixMillis kFirst{1772373787250ms};  // 2026-03-01T14:03:07.250Z

std::vector<std::string> StationArgs(const std::string& url) {
  return {"--sids-url", url, "--norad", "98765", "--callsign", "DL1ABC/P", "--latitude", "48.1", "--longitude", "-11.5"};
}

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(prefix)) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A capture of `n` blocks, one millisecond apart; `lines` gets each frame's
// frame-list line, as the unsent file holds it.
void WriteCapture(const fs::path& path, std::size_t n, std::vector<std::string>& lines) {
  const std::vector<Bytes> blocks = TestBlocks(90, n);
  auto capture = CaptureWriter::ToFile(path.string());
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(capture.Write(kFirst + std::chrono::milliseconds(i), 0, blocks[i]));
    lines.push_back(FrameListLine(kFirst + std::chrono::milliseconds(i), blocks[i]));
  }
}

// The frame-list line a request body carries ("...&timestamp=T&frame=HEX&...").
std::string LineOfBody(const std::string& body) {
  const auto field = [&](const std::string& name) {
    const std::size_t from = body.find("&" + name + "=") + name.size() + 2;
    return body.substr(from, body.find('&', from) - from);
  };
  std::string time = field("timestamp");
  for (std::size_t at; (at = time.find("%3A")) != std::string::npos;) time.replace(at, 3, ":");
  return time + "|" + field("frame") + "\n";
}

// An answer that never ends (a 2xx with an endless chunked body) neither
// holds the work up nor fills memory: the frame or batch counts as accepted
// with its status line, the rest of the answer is cut off. Its memory is
// measured against the same run with a server that answers plainly: a
// thousand requests, each met by a flood at loopback speed, so that bytes
// read ahead of one cut-off show (they took hundreds of MB).
TEST(TlmNetwork, AnEndlessAcceptingAnswerNeitherHoldsUpNorFillsMemory) {
  TempDir dir;
  std::vector<std::string> lines;
  WriteCapture(dir / "pass.kss", 1000, lines);
  ASSERT_TRUE(WriteFile(dir / "plain.kss", KissRecording(TestBlocks(91, 3))));
  // The sanitizers hold freed memory back for a while (256 MB by default),
  // which would hide what the program itself keeps.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const test::EnvVars env{
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=8"}};
  struct Case {
    std::string command;
    std::function<std::vector<std::string>(const test::HostileHttpServer&)> args;
    std::string said;
  };
  for (const Case& c : {
           Case{"submit",
                [&](const test::HostileHttpServer& server) {
                  return Joined({"submit", (dir / "pass.kss").string()},
                                StationArgs(server.Url("http", "/api/telemetry/")));
                },
                "1000 frames accepted\n"},
           Case{"decode",
                [&](const test::HostileHttpServer& server) {
                  return std::vector<std::string>{"decode",       (dir / "plain.kss").string(),
                                                  "--influx-url", server.Url("http", "/write?db=q"),
                                                  "--station",    "s"};
                },
                "12 points sent to InfluxDB"},
       }) {
    long peak_kb[2] = {0, 0};
    for (const auto answer :
         {test::HostileHttpServer::Answer::kCreated, test::HostileHttpServer::Answer::kEndlessOk}) {
      test::HostileHttpServer server(answer);
      const test::ToolRun run = RunTlm(c.args(server), dir.path(), env, 60s, WorkIn(dir.path()));
      ASSERT_FALSE(run.timed_out) << c.command;
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
      peak_kb[answer == test::HostileHttpServer::Answer::kEndlessOk] = run.peak_rss_kb;
    }
    // What is read of each answer is bounded (64 KiB kept and Qt's read
    // buffer): the flood costs a few MB at most over a plain answer.
    EXPECT_LT(peak_kb[1] - peak_kb[0], 32 * 1024)
        << c.command << ": " << peak_kb[0] << " kB with plain answers, " << peak_kb[1]
        << " kB with endless ones";
  }
  EXPECT_TRUE(FilesStartingWith(dir.path(), "quorvel-").empty());
}

// Answers that never end before their body does, or whose body the client
// is not asked to read (a refusal), hold nothing up and fill no memory
// either: a status line, a header block or a chunk-size line is read only so
// far, and a refusal's body like any other. Memory is measured against the
// same run with a server that answers plainly.
TEST(TlmNetwork, AnswersThatNeverEndAnywhereNeitherHoldUpNorFillMemory) {
  TempDir dir;
  std::vector<std::string> lines;
  WriteCapture(dir / "pass.kss", 50, lines);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const test::EnvVars env{
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=8"}};
  using Answer = test::HostileHttpServer::Answer;
  // Runs submit and its peak memory in kB: to its end, or (`stop`) until it
  // says `said`, then a moment more for further tries to meet the same
  // answer, and a stop signal.
  const auto run = [&](Answer answer, const std::string& said, bool stop) {
    test::HostileHttpServer server(answer);
    const std::vector<std::string> args =
        Joined({"submit", (dir / "pass.kss").string()}, StationArgs(server.Url("http", "/api/telemetry/")));
    if (!stop) {
      const test::ToolRun ran = RunTlm(args, dir.path(), env, 60s, WorkIn(dir.path()));
      EXPECT_FALSE(ran.timed_out) << static_cast<int>(answer);
      EXPECT_NE((ran.out + ran.err).find(said), std::string::npos)
          << static_cast<int>(answer) << ": " << ran.err;
      return ran.peak_rss_kb;
    }
    test::RunningTool submit(args, env, WorkIn(dir.path()));
    const std::string err =
        submit.WaitForError([&](const std::string& e) { return e.find(said) != std::string::npos; }, 20s);
    EXPECT_NE(err.find(said), std::string::npos) << static_cast<int>(answer) << ": " << err;
    std::this_thread::sleep_for(3s);
    submit.Signal(SIGINT);
    const test::ToolRun ran = submit.Wait(30s);
    EXPECT_FALSE(ran.timed_out) << static_cast<int>(answer);
    return ran.peak_rss_kb;
  };
  const long plain_kb = run(Answer::kCreated, "50 frames accepted", false);
  struct Case {
    Answer answer;
    std::string said;
    bool stop = false;  // the run goes on trying until stopped
  };
  for (const Case& c : {
           Case{Answer::kEndlessUnauthorized, "SatNOGS DB refused a frame (HTTP 401"},
           Case{Answer::kHugeChunk, "50 frames accepted"},
           Case{Answer::kEndlessHeaders, "50 frames accepted"},
           Case{Answer::kEndlessHeaderLine, "50 frames accepted"},
           Case{Answer::kEndlessStatusLine, "SatNOGS DB not reachable (the server's answer is not HTTP",
                true},
       }) {
    const long peak_kb = run(c.answer, c.said, c.stop);
    EXPECT_LT(peak_kb - plain_kb, 32 * 1024)
        << static_cast<int>(c.answer) << ": " << plain_kb << " kB with plain answers, " << peak_kb << " kB";
  }
}

// submit stopped by a signal in the middle of a capture larger than the
// memory set aside for waiting frames: every frame ends up either accepted
// or in the unsent file, in order, the frame on its way included (it gets a
// moment for its answer), and the frames not yet read too.
TEST(TlmNetwork, SubmitStoppedKeepsEveryFrameNotAcceptedAndNoneTwice) {
  TempDir dir;
  std::vector<std::string> lines;
  WriteCapture(dir / "pass.kss", 5000, lines);
  test::FakeSids server;
  server.AnswerAfter(200ms);
  test::RunningTool submit(Joined({"submit", (dir / "pass.kss").string()}, StationArgs(server.Url())), {},
                           WorkIn(dir.path()));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (server.requests() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(server.requests(), 4u);
  submit.Signal(SIGINT);
  const test::ToolRun run = submit.Wait(30s);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 130) << run.err;

  const std::vector<std::string> bodies = server.Accepted();
  std::string expected_accepted;
  std::string accepted;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    accepted += LineOfBody(bodies[i]);
    expected_accepted += lines[i];
  }
  EXPECT_EQ(accepted, expected_accepted);
  const std::vector<fs::path> unsent = FilesStartingWith(dir.path(), "quorvel-sids-unsent-");
  ASSERT_EQ(unsent.size(), 1u) << run.err;
  std::string expected_unsent;
  for (std::size_t i = bodies.size(); i < lines.size(); ++i) expected_unsent += lines[i];
  EXPECT_TRUE(ReadWholeFile(unsent[0]) == expected_unsent)
      << bodies.size() << " accepted; the unsent file holds " << ReadWholeFile(unsent[0]).size() << " bytes, not "
      << expected_unsent.size();
  EXPECT_NE(run.err.find(std::to_string(lines.size() - bodies.size()) + " frames not accepted by SatNOGS DB written to " +
                         unsent[0].filename().string() + "; send them again with: quorvel-tlm submit " +
                         unsent[0].filename().string() + " --sids-url " + server.Url() +
                         " --norad 98765 --callsign DL1ABC/P --latitude 48.1 --longitude -11.5"),
            std::string::npos)
      << run.err;
}

// Two signals back to back (`timeout -s INT` sends one to the program and
// one to its process group): the second cuts no writing short, and every
// point or frame waiting is in its file.
TEST(TlmNetwork, TwoSignalsAtOnceStillWriteEverythingWaiting) {
  TempDir dir;
  std::vector<std::string> lines;
  WriteCapture(dir / "pass.kss", 40, lines);
  const test::RefusedPort refused;
  const std::string nobody = "http://127.0.0.1:" + std::to_string(refused.port());
  const std::string points =
      RunTlm({"decode", (dir / "pass.kss").string(), "--format", "influx", "--station", "s"}, dir.path()).out;
  ASSERT_FALSE(points.empty());
  std::string frames;
  for (const std::string& line : lines) frames += line;
  struct Case {
    std::vector<std::string> args;
    std::string waiting;  // what the run says once the server has failed it
    std::string prefix;   // the unsent file's
    std::string content;
  };
  for (const Case& c : {
           Case{{"decode", (dir / "pass.kss").string(), "--influx-url", nobody + "/write?db=q", "--station", "s"},
                "InfluxDB not reachable", "quorvel-unsent-", points},
           Case{Joined({"submit", (dir / "pass.kss").string()}, StationArgs(nobody + "/api/telemetry/")),
                "SatNOGS DB not reachable (", "quorvel-sids-unsent-", frames},
       }) {
    TempDir work;
    test::RunningTool tool(c.args, {}, WorkIn(work.path()));
    tool.WaitForError([&](const std::string& e) { return e.find(c.waiting) != std::string::npos; }, 30s);
    // Identical signals still pending merge into one: the second comes once
    // the first has been taken, as it does from timeout(1).
    kill(tool.pid(), SIGINT);
    std::this_thread::sleep_for(5ms);
    kill(tool.pid(), SIGINT);
    const test::ToolRun run = tool.Wait(20s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0) << "ended by the second signal itself";
    EXPECT_EQ(run.exit_code, 130) << run.err;
    const std::vector<fs::path> files = FilesStartingWith(work.path(), c.prefix);
    ASSERT_EQ(files.size(), 1u) << run.err;
    EXPECT_EQ(ReadWholeFile(files[0]), c.content);
  }
}

// An InfluxDB unsent file is sent again with submit --influx-url: its lines
// as they are, in the precision they were written in whatever the URL names;
// the message naming the file gives that command.
TEST(TlmNetwork, AnInfluxDbUnsentFileIsSentAgainWithSubmit) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(TestBlocks(92, 20))));
  const test::RefusedPort refused;
  const std::string nobody = "http://127.0.0.1:" + std::to_string(refused.port()) + "/write?db=q&precision=ms";
  test::RunningTool decode({"decode", (dir / "pass.kss").string(), "--influx-url", nobody, "--station", "s"}, {},
                           WorkIn(dir.path()));
  decode.WaitForError([](const std::string& e) { return e.find("InfluxDB not reachable") != std::string::npos; }, 30s);
  decode.Signal(SIGTERM);
  const test::ToolRun stopped = decode.Wait(20s);
  const std::vector<fs::path> files = FilesStartingWith(dir.path(), "quorvel-unsent-");
  ASSERT_EQ(files.size(), 1u) << stopped.err;
  const std::string name = files[0].filename().string();
  EXPECT_NE(stopped.err.find("80 points not accepted by InfluxDB written to " + name +
                             "; send them again with: quorvel-tlm submit " + name + " --influx-url '" + nobody + "'"),
            std::string::npos)
      << stopped.err;
  const std::string unsent = ReadWholeFile(files[0]);

  test::FakeInflux influx;
  ASSERT_TRUE(influx.Start());
  const test::ToolRun again = RunTlm({"submit", files[0].string(), "--influx-url", influx.WriteUrl("db=q")}, dir.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "80 points accepted\n");
  EXPECT_EQ(influx.Received(), unsent);
  ASSERT_FALSE(influx.Targets().empty());
  EXPECT_EQ(influx.Targets()[0], "/write?db=q&precision=ms");

  // decode, given the file, says how it is sent.
  const test::ToolRun decoded = RunTlm({"decode", files[0].string()}, dir.path());
  EXPECT_NE(decoded.err.find("are sent again with quorvel-tlm submit " + files[0].string() + " --influx-url URL"),
            std::string::npos)
      << decoded.err;

  // What submit --influx-url refuses: a file that is not line protocol, and
  // one URL too many or none.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string said;
  };
  for (const Case& c : {
           Case{{"submit", (dir / "pass.kss").string(), "--influx-url", influx.WriteUrl()}, 1,
                "no InfluxDB point (line protocol"},
           Case{Joined({"submit", files[0].string(), "--influx-url", influx.WriteUrl()}, StationArgs(influx.WriteUrl())),
                2, "one of them"},
           Case{{"submit", files[0].string()}, 2, "one of them"},
       }) {
    const test::ToolRun run = RunTlm(c.args, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

// A server that fails every other request: the warning is said once, and at
// the end how many more times it came, not once per failure.
TEST(TlmNetwork, AWarningThatRepeatsIsSaidOnceWithItsCount) {
  TempDir dir;
  std::vector<std::string> lines;
  WriteCapture(dir / "pass.kss", 3, lines);
  test::FakeSids server({500, 201, 500, 201, 500, 201});
  const test::ToolRun run =
      RunTlm(Joined({"submit", (dir / "pass.kss").string()}, StationArgs(server.Url())), dir.path(), {}, 60s,
             WorkIn(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "3 frames accepted\n");
  const std::string warning = "warning: SatNOGS DB not reachable (HTTP 500): frames wait and are sent again";
  std::size_t said = 0;
  for (std::size_t at = 0; (at = run.err.find(warning, at)) != std::string::npos; at += warning.size()) ++said;
  EXPECT_EQ(said, 2u) << run.err;
  EXPECT_NE(run.err.find(warning + " (2 times in the last "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorvel::tlm_network_test
