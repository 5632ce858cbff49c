// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm listen end to end: the built program records what a KISS server
// on 127.0.0.1 sends (quorvel-tlm serve, or a server played by the test) into
// the CSV the window would export for the same blocks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/free_port.h"
#include "tests/input/recording_fixtures.h"
#include "tests/robustness/loopback_peer.h"
#include "tests/tools/tlm_process.h"
#include "tests/tools/twelve_channels.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::LoopbackPeer;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::TestBlocks;
using test::WindowCsv;
using test::WriteFile;
using namespace std::chrono_literals;

// The lines of a CSV, which ends with a whole line.
std::vector<std::string> CsvLines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "the text ends inside a line";
  return test::SplitLines(text, "\r\n");
}

// How many whole lines a CSV that is still being written holds so far.
std::size_t WholeLines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// quorvel-tlm serve of a recording, on a free port of 127.0.0.1.
class Server {
 public:
  Server(const std::filesystem::path& recording, std::vector<std::string> extra)
      : tool_([&] {
          std::vector<std::string> args{"serve", recording.string(), "--port", "0"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
        }()) {
    if (const int port = test::WaitForServedPort(tool_); port > 0) port_ = std::to_string(port);
  }
  const std::string& port() const { return port_; }

 private:
  test::RunningTool tool_;
  std::string port_;
};

// A port of 127.0.0.1 where nobody listens.
std::string ClosedPort() { return std::to_string(test::FreePort()); }

TEST(TlmListen, RecordsEverythingServeSendsUntilTheLinkFallsIdle) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(300, 40);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  Server server(dir / "pass.kss", {"--rate", "0"});
  ASSERT_FALSE(server.port().empty());

  const auto csv = dir / "live.csv";
  const test::ToolRun run =
      RunTlm({"listen", "--port", server.port(), "--csv", csv.string(), "--idle", "1"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(csv), WindowCsv(blocks));
  // The link states as they came, then why and how much.
  const std::string peer = "link 127.0.0.1:" + server.port() + ": ";
  EXPECT_NE(run.err.find(peer + "Connecting\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(peer + "Connected\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no block for 1 s: stopping"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("160 records from 40 blocks written to " + csv.string()), std::string::npos)
      << run.err;
}

TEST(TlmListen, StopsAfterCountRecordsToStandardOutput) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(400, 3);  // 12 records a round
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  Server server(dir / "pass.kss", {"--rate", "0", "--loop"});
  ASSERT_FALSE(server.port().empty());

  const test::ToolRun run = RunTlm({"listen", "--port", server.port(), "--count", "30"}, dir.path(), {}, 30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> got = CsvLines(run.out);
  ASSERT_EQ(got.size(), 1u + 30u);
  const std::vector<std::string> round = CsvLines(WindowCsv(blocks));
  EXPECT_EQ(got[0], round[0]);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(got[1 + i], round[1 + i % 12]) << "record " << i + 1;
}

// Another definition's records, as decode writes them from the same file.
TEST(TlmListen, RecordsWithTheDefinitionGiven) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording({test::TwelveChannelsBlock(test::kTwelveChannelsStart)})));
  Server server(dir / "pass.kss", {"--rate", "0", "--loop"});
  ASSERT_FALSE(server.port().empty());

  const test::ToolRun run = RunTlm(
      {"listen", "--port", server.port(), "--count", "4", "--definitions", test::TwelveChannelsFile()}, dir.path(),
      {}, 30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string expected = test::kTwelveChannelsHeader;
  for (int step = 0; step < 4; ++step) expected += test::TwelveChannelsCsvLine(step);
  EXPECT_EQ(run.out, expected);
}

// A server that sends a few frames, the last one cut in two, and closes.
TEST(TlmListen, ServerClosingEndsTheRecordingWithEveryWholeRecord) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(500, 3);
  const Bytes wire = KissRecording(blocks);
  LoopbackPeer peer;
  peer.Serve([&wire](LoopbackPeer&, int fd) {
    const std::size_t half = wire.size() / 2;
    LoopbackPeer::SendAll(fd, ByteView(wire).first(half));
    std::this_thread::sleep_for(50ms);
    LoopbackPeer::SendAll(fd, ByteView(wire).subspan(half));
  });
  const auto csv = dir / "live.csv";
  const test::ToolRun run =
      RunTlm({"listen", "--port", std::to_string(peer.port()), "--csv", csv.string()}, dir.path(), {}, 30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(csv), WindowCsv(blocks));
  EXPECT_NE(run.err.find("Peer is closing the connection"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the server closed the connection"), std::string::npos) << run.err;
}

TEST(TlmListen, RefusedConnectionFailsWithStatus1AndLeavesFilesAlone) {
  TempDir dir;
  const std::string port = ClosedPort();
  const auto earlier = dir / "earlier.csv";
  ASSERT_TRUE(WriteFile(earlier, "an earlier recording\r\n"));
  const auto fresh = dir / "fresh.csv";
  for (const auto& csv : {earlier, fresh}) {
    const test::ToolRun run = RunTlm({"listen", "--port", port, "--csv", csv.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("error: link 127.0.0.1:" + port + ": Error (Connection refused)"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(ReadWholeFile(earlier), "an earlier recording\r\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Ctrl-C, SIGTERM and SIGHUP (the terminal gone) all stop the recording
// with status 0 and the CSV whole.
TEST(TlmListen, CtrlCStopsWithTheCsvCompleteUpToTheLastRecord) {
  const std::vector<Bytes> blocks = TestBlocks(600, 5);
  for (const auto& [sig, word] : {std::pair{SIGINT, "interrupted"}, std::pair{SIGTERM, "terminated"},
                                  std::pair{SIGHUP, "hung up"}}) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
    Server server(dir / "pass.kss", {"--rate", "40", "--loop"});
    ASSERT_FALSE(server.port().empty());

    const auto csv = dir / "live.csv";
    test::RunningTool listen({"listen", "--port", server.port(), "--csv", csv.string()});
    // Let a few arrivals be written, then interrupt as Ctrl-C would. The CSV is
    // being written meanwhile, so only its whole lines are counted.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (WholeLines(ReadWholeFile(csv)) < 10 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    listen.Signal(sig);
    const test::ToolRun run = listen.Wait(20s);
    ASSERT_FALSE(run.timed_out) << "listen did not stop on " << word;
    ASSERT_EQ(run.signal, 0) << "ended by a signal instead of stopping";
    EXPECT_EQ(run.exit_code, 0) << word;
    const std::string& log = run.err;
    EXPECT_NE(log.find(std::string(word) + ": stopping"), std::string::npos) << log;

    // Every line whole, in the order the server sent them.
    const std::vector<std::string> got = CsvLines(ReadWholeFile(csv));
    const std::vector<std::string> round = CsvLines(WindowCsv(blocks));
    ASSERT_GE(got.size(), 10u);
    EXPECT_EQ(got[0], round[0]);
    for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], round[1 + (i - 1) % 20]) << "record " << i;
    EXPECT_NE(log.find(std::to_string(got.size() - 1) + " records"), std::string::npos) << log;
  }
}

// The capture of a pass whose frames the server splits at every position
// reads back to exactly the records listen wrote, with the same receive times.
TEST(TlmListen, CaptureReadsBackToTheRecordsWithTheirReceiveTimes) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(700, 80);
  std::vector<Bytes> wires;
  for (const Bytes& b : blocks) wires.push_back(KissRecording({b}));
  const Bytes short_frame = KissRecording({Bytes{0x01, 0xC0, 0x02}});
  LoopbackPeer peer;
  peer.Serve([&](LoopbackPeer&, int fd) {
    // Frame i is cut at i, i + 80, i + 160, ...: over the 80 frames every
    // position of a frame is a cut once.
    for (std::size_t i = 0; i < wires.size(); ++i) {
      const ByteView w(wires[i]);
      std::size_t from = 0;
      for (std::size_t at = i; at < w.size(); at += wires.size()) {
        if (at == 0) continue;
        LoopbackPeer::SendAll(fd, w.subspan(from, at - from));
        from = at;
        std::this_thread::sleep_for(200us);
      }
      LoopbackPeer::SendAll(fd, w.subspan(from));
      if (i == 40) LoopbackPeer::SendAll(fd, short_frame);
    }
  });
  const auto csv = dir / "live.csv";
  const auto capture = dir / "pass.kss";
  const test::ToolRun run = RunTlm({"listen", "--port", std::to_string(peer.port()), "--csv", csv.string(),
                                    "--iso-times", "--kiss-out", capture.string()},
                                   dir.path(), {}, 30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string live = ReadWholeFile(csv);
  ASSERT_EQ(CsvLines(live).size(), 1u + 4 * blocks.size());
  const test::ToolRun decoded = RunTlm({"decode", "--iso-times", capture.string()}, dir.path());
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  EXPECT_EQ(decoded.out, live);
  EXPECT_EQ(RunTlm({"decode", capture.string()}, dir.path()).out, WindowCsv(blocks));
  EXPECT_EQ(CsvLines(live)[0].rfind("rx_utc;onboard_utc;utc;", 0), 0u);
  // The short frame was kept too, with every byte.
  EXPECT_NE(ReadWholeFile(capture).find(std::string("\xC0\x00\x01\xDB\xDC\x02\xC0", 7)), std::string::npos);
}

// A listener killed outright leaves a capture holding every record it wrote
// to its CSV, and more: each arrival reaches the capture first.
TEST(TlmListen, AKilledListenerLeavesADecodableCapture) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(800, 5);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  Server server(dir / "pass.kss", {"--rate", "40", "--loop"});
  ASSERT_FALSE(server.port().empty());
  const auto csv = dir / "live.csv";
  const auto capture = dir / "capture.kss";
  test::RunningTool listen(
      {"listen", "--port", server.port(), "--csv", csv.string(), "--kiss-out", capture.string()});
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (WholeLines(ReadWholeFile(csv)) < 12 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  listen.Signal(SIGKILL);
  const test::ToolRun run = listen.Wait(20s);
  ASSERT_EQ(run.signal, SIGKILL);

  std::string written = ReadWholeFile(csv);
  written.resize(written.rfind("\r\n") + 2);  // its whole lines
  const std::vector<std::string> got = CsvLines(written);
  ASSERT_GE(got.size(), 12u);
  const test::ToolRun decoded = RunTlm({"decode", capture.string()}, dir.path());
  const std::vector<std::string> from_capture = CsvLines(decoded.out);
  ASSERT_GE(from_capture.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(from_capture[i], got[i]) << "line " << i;
}

// A server that goes away mid-frame and comes back: with --reconnect both
// halves are recorded, the cut frame is dropped, and only --idle ends the run,
// with status 0.
TEST(TlmListen, ReconnectRecordsBothHalvesOfAPass) {
  TempDir dir;
  const std::vector<Bytes> first = TestBlocks(900, 3), cut = TestBlocks(950, 1), second = TestBlocks(960, 4);
  const Bytes cut_wire = KissRecording(cut);
  LoopbackPeer peer;
  peer.Serve([&](LoopbackPeer& p, int fd) {
    LoopbackPeer::SendAll(fd, KissRecording(first));
    LoopbackPeer::SendAll(fd, ByteView(cut_wire).first(250));
    std::this_thread::sleep_for(100ms);
    p.Close();
  });
  const auto csv = dir / "live.csv";
  const auto capture = dir / "capture.kss";
  test::RunningTool listen({"listen", "--port", std::to_string(peer.port()), "--csv", csv.string(),
                            "--kiss-out", capture.string(), "--reconnect", "1", "--idle", "3"});
  listen.WaitForError([](const std::string& e) { return e.find("reconnecting in 1 s") != std::string::npos; },
                      20s);
  peer.Serve([&](LoopbackPeer&, int fd) {
    LoopbackPeer::SendAll(fd, ByteView(cut_wire).subspan(250));
    LoopbackPeer::SendAll(fd, KissRecording(second));
    std::this_thread::sleep_for(100ms);
  });
  const test::ToolRun run = listen.Wait(30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Bytes> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(ReadWholeFile(csv), WindowCsv(both)) << run.err;
  EXPECT_NE(run.err.find("Peer is closing the connection; reconnecting in 1 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no block for 3 s: stopping"), std::string::npos) << run.err;
  EXPECT_EQ(RunTlm({"decode", capture.string()}, dir.path()).out, WindowCsv(both));
}

TEST(TlmListen, UsageErrorsGiveStatus2AndUnwritableOutputsStatus1) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"listen", "--port", "0"},
                                               {"listen", "--port", "65536"},
                                               {"listen", "--count", "0"},
                                               {"listen", "--idle", "-1"},
                                               {"listen", "--idle", "soon"},
                                               {"listen", "stray-argument"}}) {
    const test::ToolRun run = RunTlm(args, dir.path());
    EXPECT_EQ(run.exit_code, 2) << args.back() << ": " << run.err;
  }
  // The output is checked before any connection is tried.
  ASSERT_TRUE(WriteFile(dir / "plain-file", "x"));
  for (const auto& csv : {dir / "plain-file" / "live.csv", dir.path()}) {
    const test::ToolRun run = RunTlm({"listen", "--port", ClosedPort(), "--csv", csv.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + csv.string() + ": "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("link "), std::string::npos) << run.err;
  }
}

// A capture that cannot be written (a full disk) stops alone: the link and
// the CSV go on to the end, and the run says which output stopped.
TEST(TlmListen, ACaptureThatCannotBeWrittenStopsAloneAndTheCsvGoesOn) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(1100, 40);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  Server server(dir / "pass.kss", {"--rate", "0"});
  ASSERT_FALSE(server.port().empty());
  const auto csv = dir / "live.csv";
  const test::ToolRun run = RunTlm(
      {"listen", "--port", server.port(), "--csv", csv.string(), "--kiss-out", "/dev/full", "--idle", "1"},
      dir.path(), {}, 30s);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("error: --kiss-out: could not write /dev/full: No space left on device; the capture "
                         "stops, the link and the CSV go on\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadWholeFile(csv), WindowCsv(blocks));
  EXPECT_NE(run.err.find("160 records from 40 blocks written to " + csv.string()), std::string::npos) << run.err;
}

// A CSV on a disk that fills up (a file size limit stands for it) stops
// alone, never ends inside a line, and the final count is what it holds; the
// capture keeps every frame.
TEST(TlmListen, ACsvThatFillsTheDiskStopsAloneWithWholeLinesAndTrueCounts) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(1200, 50);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  Server server(dir / "pass.kss", {"--rate", "100"});
  ASSERT_FALSE(server.port().empty());
  const std::size_t full_csv = WindowCsv(blocks).size();
  const rlim_t limit = full_csv / 2;
  ASSERT_LT(KissRecording(blocks).size() + blocks.size() * 24, limit) << "the capture must fit";
  const auto csv = dir / "live.csv";
  const auto capture = dir / "pass-capture.kss";
  const test::ToolRun run =
      RunTlm({"listen", "--port", server.port(), "--csv", csv.string(), "--kiss-out", capture.string(), "--idle", "1"},
             dir.path(), {}, 30s, [limit] {
               signal(SIGXFSZ, SIG_IGN);
               const rlimit size{limit, limit};
               setrlimit(RLIMIT_FSIZE, &size);
             });
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("error: cannot write " + csv.string() +
                         ": File too large; the CSV stops, the link and the capture go on\n"),
            std::string::npos)
      << run.err;
  const std::string written = ReadWholeFile(csv);
  const std::vector<std::string> lines = CsvLines(written);  // whole lines only
  const std::vector<std::string> all = CsvLines(WindowCsv(blocks));
  ASSERT_GT(lines.size(), 1u);
  ASSERT_LT(lines.size(), all.size());
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], all[i]) << "line " << i;
  const std::size_t records = lines.size() - 1;
  EXPECT_NE(run.err.find(std::to_string(records) + " records from " + std::to_string(records / 4) +
                         " blocks written to " + csv.string()),
            std::string::npos)
      << run.err;
  EXPECT_EQ(RunTlm({"decode", capture.string()}, dir.path()).out, WindowCsv(blocks));
}

// Two outputs naming one file, by name or through a link (to a file there or
// not yet there), would ruin both: refused before anything is written.
TEST(TlmListen, TwoOutputsNamingOneFileAreRefused) {
  TempDir dir;
  const std::string there = (dir / "there.kss").string();
  const std::string absent = (dir / "absent.csv").string();
  ASSERT_TRUE(WriteFile(there, std::string("an earlier capture")));
  std::filesystem::create_symlink(there, dir / "link-there");
  std::filesystem::create_symlink("absent.csv", dir / "link-absent");
  const std::string port = ClosedPort();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {there, there},
      {(dir / "link-there").string(), there},
      {(dir / "link-absent").string(), absent},
      {(dir / "sub" / ".." / "absent.csv").string(), absent},
      {(dir / "stdout.txt").string(), "-"},  // standard output is that file
  };
  for (const auto& [kiss_out, csv] : cases) {
    const test::ToolRun run =
        RunTlm({"listen", "--port", port, "--kiss-out", kiss_out, "--csv", csv}, dir.path(), {}, 20s);
    EXPECT_EQ(run.exit_code, 2) << kiss_out << " / " << csv << ": " << run.err;
    EXPECT_NE(run.err.find("name the same file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(there), "an earlier capture");
    EXPECT_FALSE(std::filesystem::exists(absent));
  }
  // Standard output a pipe or a terminal: /dev/stdout is that same pipe or
  // terminal, and binary KISS would run into the CSV.
  const auto stdout_to = [](std::string device) -> test::ChildSetup {
    return [device] {
      int fds[2];
      if (device.empty() && pipe(fds) == 0) dup2(fds[1], 1);  // the read end stays open, unread
      if (!device.empty()) {
        const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY);
        if (fd >= 0) dup2(fd, 1);
      }
    };
  };
  std::vector<std::pair<std::string, test::ChildSetup>> streams = {{"a pipe", stdout_to("")}};
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0)
    streams.push_back({"a terminal", stdout_to(ptsname(terminal))});
  for (const auto& [what, setup] : streams) {
    const test::ToolRun run =
        RunTlm({"listen", "--port", port, "--kiss-out", "/dev/stdout"}, dir.path(), {}, 20s, setup);
    EXPECT_EQ(run.exit_code, 2) << what << ": " << run.err;
    EXPECT_NE(run.err.find("name the same file"), std::string::npos) << what << ": " << run.err;
  }
  if (terminal >= 0) close(terminal);
  // A device both may share.
  const test::ToolRun null = RunTlm({"listen", "--port", port, "--kiss-out", "/dev/null", "--csv", "/dev/null"},
                                    dir.path(), {}, 20s);
  EXPECT_EQ(null.exit_code, 1) << null.err;
  EXPECT_NE(null.err.find("Connection refused"), std::string::npos) << null.err;
}

}  // namespace
}  // namespace quorvel
