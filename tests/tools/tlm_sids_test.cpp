// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm submit and listen --sids-url end to end: the built program
// shares frames with a stand-in SiDS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/capture_writer.h"
#include "input/frame.h"
#include "input/kiss_file_reader.h"
#include "output/sids_sender.h"
#include "tests/input/recording_fixtures.h"
#include "tests/robustness/loopback_peer.h"
#include "tests/tools/fake_sids.h"
#include "tests/tools/tlm_process.h"

namespace quorvel::sids_cli_test {
namespace {

using test::FakeSids;
using test::KissRecording;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::TestBlocks;
using test::WriteFile;
using namespace std::chrono_literals;

// The dates in the request bodies follow from this base: the short frame, written 1 ms later, is
// sent as 14%3A03%3A07.251Z.
constexpr UnixMillis kMs{1772373787250ms};  // 2026-03-01T14:03:07.250Z

// The station settings submit and listen need with --sids-url. The body shows how each is sent:
// the callsign's slash as %2F, longitude -11.5 as 11.500000W, latitude 48.1 as 48.100000N.
std::vector<std::string> Station(const std::string& url) {
  return {"--sids-url", url, "--norad", "98765", "--callsign", "DL1ABC/P", "--latitude", "48.1", "--longitude", "-11.5"};
}

// head is taken by value so the tail can be appended to it. The command and its file stay first,
// then the station options.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// "timestamp=...&frame=..." of a request body: what differs from frame to frame.
std::string TimeAndFrame(const std::string& body) {
  // Returns the text between the two ampersands, without either of them. For the body checked
  // below, that is "timestamp=2026-03-01T14%3A03%3A07.251Z&frame=01C0DB02". A body lacking either
  // key is returned whole, so a failed comparison prints all of it.
  const std::size_t from = body.find("&timestamp=");
  const std::size_t to = body.find("&locator=");
  return from == std::string::npos || to == std::string::npos ? body : body.substr(from + 1, to - from - 1);
}

// Builds the same text from the frame-list line for a frame. The line's last character is dropped.
// The time before the bar is form-encoded as it reaches the server, and the part after the bar is
// used as it stands.
std::string Expected(UnixMillis at, ByteView data) {
  std::string line = FrameListLine(at, data);
  line.pop_back();
  const std::size_t bar = line.find('|');
  return "timestamp=" + FormEncode(line.substr(0, bar)) + "&frame=" + line.substr(bar + 1);
}

// Two blocks a minute apart, a short frame holding a FEND between them, and a
// frame of another KISS command, which is not a data frame.
struct Capture {
  std::vector<Bytes> blocks = TestBlocks(70, 2);
  // 0xC0 and 0xDB must be escaped in a KISS stream. The body must still carry them plainly, as
  // 01C0DB02.
  Bytes short_frame{0x01, 0xC0, 0xDB, 0x02};
  std::vector<std::string> expected;  // TimeAndFrame of each data frame, in order

  // Each ASSERT returns from this method only. The calling test then goes on with expected left
  // empty or partly set.
  void WriteTo(const std::filesystem::path& path) {
    auto capture = CaptureWriter::ToFile(path.string());
    ASSERT_TRUE(capture.Write(kMs, 0, blocks[0]));
    ASSERT_TRUE(capture.Write(kMs + 1ms, 0, short_frame));
    // Command 5 is not a data frame, so it has no entry in expected and is never sent.
    ASSERT_TRUE(capture.Write(kMs + 2ms, 5, Bytes{0x11, 0x22}));
    ASSERT_TRUE(capture.Write(kMs + 60'001ms, 0, blocks[1]));
    // Written in receive order. The blocks are 60'001 ms apart, a minute plus the millisecond of
    // the short frame.
    expected = {Expected(kMs, blocks[0]), Expected(kMs + 1ms, short_frame), Expected(kMs + 60'001ms, blocks[1])};
  }
};

TEST(TlmSubmit, SendsEveryDataFrameOfACaptureWithItsReceiveTimeOverOneConnection) {
  TempDir dir;
  Capture capture;
  capture.WriteTo(dir / "pass.kss");
  FakeSids server;
  // WorkIn puts any unsent file into dir, where the loop at the end looks for one.
  const test::ToolRun run = RunTlm(Args({"submit", (dir / "pass.kss").string()}, Station(server.Url())), dir.path(),
                                   {}, 60s, test::WorkIn(dir.path()));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Three of the four frames written: the command-5 frame is left out of the count.
  EXPECT_EQ(run.out, "3 frames accepted\n");
  const std::vector<std::string> bodies = server.Accepted();
  ASSERT_EQ(bodies.size(), 3u);
  for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(TimeAndFrame(bodies[i]), capture.expected[i]) << i;
  EXPECT_EQ(bodies[1],
            "noradID=98765&source=DL1ABC%2FP&timestamp=2026-03-01T14%3A03%3A07.251Z&frame=01C0DB02"
            "&locator=longLat&longitude=11.500000W&latitude=48.100000N");
  // All three frames go over a single connection, not one connection each.
  EXPECT_EQ(server.connections(), 1);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("quorvel-sids-unsent-")) << entry.path();
  }
}

// Refused frames are kept in the unsent file, which decode reads to the same
// records at the same times, and which submit sends again.
TEST(TlmSubmit, RefusedFramesGoToAnUnsentFileThatDecodeAndSubmitReadBack) {
  TempDir dir;
  Capture capture;
  capture.WriteTo(dir / "pass.kss");
  std::filesystem::path unsent;
  {
    // Each of the three frames is answered with HTTP 400. The scope ends this server before the
    // resend below starts a fresh one.
    FakeSids server({400, 400, 400});
    const test::ToolRun run =
        RunTlm(Args({"submit", (dir / "pass.kss").string()}, Station(server.Url())), dir.path(), {}, 60s,
               test::WorkIn(dir.path()));
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.out, "0 frames accepted\n");
    // Said once for the status, with the first line of the answer.
    const std::string told = "HTTP 400: Frame refused by the test)";
    ASSERT_NE(run.err.find(told), std::string::npos) << run.err;
    // A second search, from one past the first match, must find nothing: the refusal is reported
    // once, not once per frame.
    EXPECT_EQ(run.err.find(told, run.err.find(told) + 1), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("second line"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with("quorvel-sids-unsent-")) unsent = entry.path();
    }
    ASSERT_FALSE(unsent.empty()) << run.err;
    EXPECT_EQ(unsent.extension(), ".txt");
    EXPECT_NE(run.err.find("3 frames not accepted by SatNOGS DB written to " + unsent.filename().string()),
              std::string::npos)
        << run.err;
  }
  // Both recordings are decoded with ISO times. Equal output shows that the unsent file keeps
  // every frame's receive time.
  const test::ToolRun original = RunTlm({"decode", "--iso-times", (dir / "pass.kss").string()}, dir.path());
  const test::ToolRun again = RunTlm({"decode", "--iso-times", unsent.string()}, dir.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  ASSERT_EQ(original.exit_code, 0);
  EXPECT_EQ(again.out, original.out);

  FakeSids server;
  const test::ToolRun resent = RunTlm(Args({"submit", unsent.string()}, Station(server.Url())), dir.path());
  EXPECT_EQ(resent.exit_code, 0) << resent.err;
  EXPECT_EQ(resent.out, "3 frames accepted\n");
  const std::vector<std::string> bodies = server.Accepted();
  ASSERT_EQ(bodies.size(), 3u);
  // The resent frames match what the capture held, in the same order.
  for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(TimeAndFrame(bodies[i]), capture.expected[i]) << i;
}

TEST(TlmSubmit, FilesWithoutReceiveTimesAndIncompleteSettingsAreRefused) {
  TempDir dir;
  // A plain KISS recording has no timestamp frames. It is refused before any request is made, and
  // the requests check below confirms this.
  ASSERT_TRUE(WriteFile(dir / "plain.kss", KissRecording(TestBlocks(70, 2))));
  FakeSids server;
  const test::ToolRun plain = RunTlm(Args({"submit", (dir / "plain.kss").string()}, Station(server.Url())), dir.path());
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.err.find((dir / "plain.kss").string() + ": no receive times"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.out, "0 frames accepted\n");
  EXPECT_EQ(server.requests(), 0u);

  Capture capture;
  capture.WriteTo(dir / "pass.kss");
  const std::string file = (dir / "pass.kss").string();
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string url = server.Url();
  // Every case is a usage error, exit status 2, reported with the quoted text. None of them may
  // reach the server, as the check after the loop shows.
  for (const Case& c : std::vector<Case>{
           {{"submit", file, "--sids-url", url, "--norad", "1", "--latitude", "1", "--longitude", "1"},
            "--sids-url needs --callsign as well"},
           {{"submit", file, "--sids-url", url}, "needs --norad, --callsign, --latitude and --longitude"},
           {{"submit", file, "--norad", "1", "--callsign", "X", "--latitude", "1", "--longitude", "1"}, "--sids-url"},
           {Args({"submit", file}, {"--sids-url", url, "--norad", "1", "--callsign", "X", "--latitude", "91",
                                    "--longitude", "1"}),
            "--latitude: \"91\" is not a latitude"},
           {Args({"submit", file}, {"--sids-url", url, "--norad", "0x10", "--callsign", "X", "--latitude", "1",
                                    "--longitude", "1"}),
            "--norad: \"0x10\" is not a NORAD id"},
           {Args({"submit", file}, {"--sids-url", "ftp://x/", "--norad", "1", "--callsign", "X", "--latitude", "1",
                                    "--longitude", "1"}),
            "--sids-url: \"ftp://x/\" is not an http"},
           {{"listen", "--port", "1", "--callsign", "X"}, "use them with --sids-url"},
           {{"listen", "--port", "1", "--sids-url", url, "--norad", "1", "--latitude", "1", "--longitude", "1"},
            "--sids-url needs --callsign as well"},
       }) {
    const test::ToolRun run = RunTlm(c.args, dir.path(), {}, 20s);
    EXPECT_EQ(run.exit_code, 2) << c.said << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(server.requests(), 0u);
}

// listen sends every data frame of the link, short ones included, with the
// receive time its capture gives it, alongside the capture and the CSV.
TEST(TlmListenSids, LiveFramesReachTheServerWithTheCapturesTimes) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(700, 6);
  test::LoopbackPeer peer;
  // Six blocks, 20 ms apart. After the third comes a short frame holding a FEND, so seven data
  // frames cross the link.
  peer.Serve([&](test::LoopbackPeer&, int fd) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      test::LoopbackPeer::SendAll(fd, KissRecording({blocks[i]}));
      if (i == 2) test::LoopbackPeer::SendAll(fd, KissRecording({Bytes{0x01, 0xC0, 0x02}}));
      std::this_thread::sleep_for(20ms);
    }
  });
  // The first request is answered 503. All seven still being accepted shows that this frame is
  // sent again.
  FakeSids server({503});
  const auto capture = dir / "pass.kss";
  const test::ToolRun run =
      RunTlm(Args({"listen", "--port", std::to_string(peer.port()), "--csv", (dir / "live.csv").string(),
                   "--kiss-out", capture.string()},
                  Station(server.Url())),
             dir.path(), {}, 30s);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("SatNOGS DB: 7 frames accepted"), std::string::npos) << run.err;

  std::vector<std::string> expected;
  UnixMillis received_at{};
  // Replays the capture. A timestamp frame sets the time, and each data frame after it takes the
  // latest one, as the server should have received it.
  KissFileReader reader([&](const Frame& f) {
    if (ClassifyFrame(f) == FrameKind::kTimestamp) {
      received_at = TimestampOf(f.data);
    } else {
      expected.push_back(Expected(received_at, f.data));
    }
  });
  const std::string bytes = ReadWholeFile(capture);
  reader.Feed(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  reader.Finish();
  // The six blocks plus the short frame.
  ASSERT_EQ(expected.size(), 7u);
  std::vector<std::string> got;
  for (const std::string& body : server.Accepted()) got.push_back(TimeAndFrame(body));
  // Same order and times as the capture, the 503-answered frame included.
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace quorvel::sids_cli_test
