// SPDX-License-Identifier: GPL-3.0-or-later
// How quorvel-tlm's long-running commands end on SIGINT, SIGTERM and SIGHUP,
// and what becomes of the InfluxDB points still waiting then: the built
// program run against inputs that never end and a database that is away.
#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/free_port.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/fake_influx.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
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

// A FIFO whose writer gives the first `bytes` of a recording and then holds
// the pipe open, as a receiver piping a pass does: the reader waits for more.
class OpenEndedFifo {
 public:
  OpenEndedFifo(const fs::path& path, std::string bytes) : path_(path) {
    mkfifo(path.c_str(), 0600);
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      // A reader that goes early makes a write fail here, not the test die.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      // Until a reader opens the FIFO (or the test gives up on it).
      int fd = -1;
      while ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !release_)
        std::this_thread::sleep_for(5ms);
      if (fd < 0) return;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      written_ = true;
      while (!release_) std::this_thread::sleep_for(10ms);
      close(fd);
    });
  }
  ~OpenEndedFifo() {
    release_ = true;
    writer_.join();
  }
  // Whether the reader has taken everything but the pipe's own buffer.
  bool WaitUntilWritten(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!written_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return written_;
  }

 private:
  fs::path path_;
  std::thread writer_;
  std::atomic<bool> written_{false};
  std::atomic<bool> release_{false};
};

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fs::path> UnsentFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with("quorvel-unsent-")) files.push_back(e.path());
  }
  return files;
}

// decode, check and summary reading a pipe that has not ended, and serve:
// each signal ends each of them with 128 + its number, and a file output is
// neither made nor left behind half-written (an earlier one stays whole).
TEST(TlmSignals, EveryLongRunningCommandEndsWithTheSignalsStatusAndNoLeftovers) {
  const std::vector<Bytes> blocks = TestBlocks(100, 400);
  const Bytes kss = KissRecording(blocks);
  const std::string half(kss.begin(), kss.begin() + static_cast<std::ptrdiff_t>(kss.size() / 2));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const std::string command : {"decode", "check", "summary", "serve"}) {
      TempDir dir;
      ASSERT_TRUE(WriteFile(dir / "limits.ini", std::string("4 3.30 3.50 4.15 4.25\n")));
      ASSERT_TRUE(WriteFile(dir / "out.csv", std::string("an earlier output\r\n")));
      ASSERT_TRUE(WriteFile(dir / "pass.kss", kss));
      const std::string out = (dir / "out.csv").string();
      const std::string pipe = (dir / "live.kss").string();
      std::vector<std::string> args;
      if (command == "decode") args = {"decode", pipe, "--csv", out};
      if (command == "check") args = {"check", pipe, "--limits", (dir / "limits.ini").string(), "--csv", out};
      if (command == "summary") args = {"summary", pipe};
      if (command == "serve") args = {"serve", (dir / "pass.kss").string(), "--port", "0"};
      const std::string what = command + " on signal " + std::to_string(sig);

      std::optional<OpenEndedFifo> fifo;
      if (command != "serve") fifo.emplace(pipe, half);
      test::RunningTool tool(args);
      if (fifo) {
        ASSERT_TRUE(fifo->WaitUntilWritten(20s)) << what;
      } else {
        ASSERT_GT(test::WaitForServedPort(tool), 0) << what;
      }
      tool.Signal(sig);
      const test::ToolRun run = tool.Wait(20s);
      ASSERT_FALSE(run.timed_out) << what;
      EXPECT_EQ(run.signal, 0) << what << ": ended by the signal itself";
      EXPECT_EQ(run.exit_code, 128 + sig) << what << "\n" << run.err;
      const std::string word = sig == SIGINT ? "interrupted" : sig == SIGTERM ? "terminated" : "hung up";
      EXPECT_NE(run.err.find("quorvel-tlm: " + word + ": stopping\n"), std::string::npos) << what << "\n" << run.err;
      EXPECT_EQ(run.err.find("error"), std::string::npos) << what << "\n" << run.err;
      EXPECT_EQ(ReadWholeFile(out), "an earlier output\r\n") << what;
      std::vector<std::string> expected = {"limits.ini", "out.csv", "pass.kss"};
      if (fifo) expected.insert(expected.begin() + 1, "live.kss");
      EXPECT_EQ(NamesIn(dir.path()), expected) << what << ": no temporary file stays";
    }
  }
}

// decode sending to a database that is away: it says how long it has waited,
// and a signal writes every point at once to the unsent file (the file holds
// exactly the points decode would write with --format influx).
TEST(TlmSignals, ASignalWritesThePointsWaitingForInfluxDbAtOnce) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(200, 150);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  const std::string url = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/write?db=q";
  const std::string expected =
      RunTlm({"decode", (dir / "pass.kss").string(), "--format", "influx", "--station", "s"}, dir.path()).out;
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 600);

  for (const int sig : {SIGINT, SIGTERM}) {
    TempDir work;
    test::RunningTool decode({"decode", (dir / "pass.kss").string(), "--influx-url", url, "--station", "s"}, {},
                             WorkIn(work.path()));
    const bool told = sig == SIGTERM;  // once: the progress line comes after 5 s
    const std::string progress = "InfluxDB: 600 points waiting, none accepted for ";
    decode.WaitForError(
        [&](const std::string& e) {
          return e.find(told ? progress : "InfluxDB not reachable") != std::string::npos;
        },
        30s);
    decode.Signal(sig);
    const test::ToolRun run = decode.Wait(10s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 128 + sig) << run.err;
    if (told) {
      EXPECT_NE(run.err.find(progress), std::string::npos) << run.err;
    }
    const std::vector<fs::path> files = UnsentFilesIn(work.path());
    ASSERT_EQ(files.size(), 1u) << run.err;
    EXPECT_EQ(ReadWholeFile(files[0]), expected);
    EXPECT_NE(run.err.find("600 points not accepted by InfluxDB written to " + files[0].filename().string()),
              std::string::npos)
        << run.err;
  }
}

// listen sending to a database that is away: on SIGHUP (the terminal gone)
// the points waiting go to the file at once, not after a minute's wait; the
// run keeps listen's status for a signal, 1 here for the points not sent.
TEST(TlmSignals, ListenWritesWaitingPointsAtOnceOnASignal) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(300, 10);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  test::RunningTool serve({"serve", (dir / "pass.kss").string(), "--port", "0", "--rate", "20"});
  const int port = test::WaitForServedPort(serve);
  ASSERT_GT(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/write?db=q";
  test::RunningTool listen({"listen", "--port", std::to_string(port), "--influx-url", url, "--station", "s"}, {},
                           WorkIn(dir.path()));
  listen.WaitForError([](const std::string& e) { return e.find("InfluxDB not reachable") != std::string::npos; },
                      20s);
  // Every block served by now: 40 records.
  std::this_thread::sleep_for(1s);
  const auto signalled = std::chrono::steady_clock::now();
  listen.Signal(SIGHUP);
  const test::ToolRun run = listen.Wait(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s) << "no wait for the server after a signal";
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("hung up: stopping"), std::string::npos) << run.err;
  const std::vector<fs::path> files = UnsentFilesIn(dir.path());
  ASSERT_EQ(files.size(), 1u) << run.err;
  EXPECT_EQ(ReadWholeFile(files[0]),
            RunTlm({"decode", (dir / "pass.kss").string(), "--format", "influx", "--station", "s"}, dir.path()).out);
}

// listen at a normal stop (--count) with the database away for a few
// seconds: it keeps sending, says so, and every point arrives; no file.
TEST(TlmSignals, ListenKeepsSendingAtANormalStopUntilTheDatabaseIsBack) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(400, 10);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", KissRecording(blocks)));
  test::RunningTool serve({"serve", (dir / "pass.kss").string(), "--port", "0", "--rate", "0"});
  const int port = test::WaitForServedPort(serve);
  ASSERT_GT(port, 0);
  test::FakeInflux influx;
  test::RunningTool listen({"listen", "--port", std::to_string(port), "--count", "40", "--influx-url",
                            influx.WriteUrl("db=q&precision=ms"), "--station", "s"},
                           {}, WorkIn(dir.path()));
  const std::string said = listen.WaitForError(
      [](const std::string& e) { return e.find("waiting for InfluxDB to accept 40 points") != std::string::npos; },
      20s);
  ASSERT_NE(said.find("waiting for InfluxDB to accept 40 points"), std::string::npos) << said;
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(influx.Start());
  const test::ToolRun run = listen.Wait(60s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("40 points sent to InfluxDB"), std::string::npos) << run.err;
  EXPECT_TRUE(UnsentFilesIn(dir.path()).empty());
  // In the URL's precision: the decode's seconds with three more digits.
  std::string expected;
  const std::string seconds =
      RunTlm({"decode", (dir / "pass.kss").string(), "--format", "influx", "--station", "s"}, dir.path()).out;
  for (std::size_t at = 0, end; (end = seconds.find('\n', at)) != std::string::npos; at = end + 1) {
    expected += seconds.substr(at, end - at) + "000\n";
  }
  EXPECT_EQ(influx.Received(), expected);
  ASSERT_FALSE(influx.Targets().empty());
  EXPECT_EQ(influx.Targets()[0], "/write?db=q&precision=ms");
}

}  // namespace
}  // namespace quorvel
