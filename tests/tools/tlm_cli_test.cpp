// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm end to end: the built program run on recordings made from
// channel values, its output compared with what the window's own code gives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <string>
#include <vector>

#include "decode/csv_format.h"
#include "output/line_protocol.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "output/capture_writer.h"
#include "input/recording.h"
#include "tests/free_port.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/tlm_process.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::MixedStyleLog;
using test::ReadWholeFile;
using test::RunTlm;
using test::SplitLines;
using test::TempDir;
using test::TestBlocks;
using test::WindowCsv;
using test::WriteFile;

// Four inputs hold the same six blocks, two as KISS and two as logs. Each must decode to the CSV
// the window's code makes from the KISS bytes: a header and four records per block, 24 in all.
TEST(TlmDecode, WritesTheWindowsCsvForAKissRecordingAndAHexDumpLogAlike) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(100, 6);
  const Bytes kss = KissRecording(blocks);
  ASSERT_TRUE(WriteFile(dir / "pass.kss", kss));
  ASSERT_TRUE(WriteFile(dir / "pass.txt", MixedStyleLog(blocks)));
  // Other names are told apart by their content.
  ASSERT_TRUE(WriteFile(dir / "pass.bin", kss));
  ASSERT_TRUE(WriteFile(dir / "pass.log", MixedStyleLog(blocks)));
  // The window's own CSV for these bytes with '.' decimals is the reference for every run.
  const std::string expected = WindowCsv(kss, '.');
  ASSERT_EQ(SplitLines(expected, "\r\n").size(), 1u + 24u);

  // Each run writes its file through --csv and must print nothing on standard error.
  for (const char* name : {"pass.kss", "pass.txt", "pass.bin", "pass.log"}) {
    const auto out = dir / (std::string(name) + ".csv");
    const test::ToolRun run = RunTlm({"decode", (dir / name).string(), "--csv", out.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(ReadWholeFile(out), expected) << name;
  }
  // Standard output when --csv is absent or "-".
  EXPECT_EQ(RunTlm({"decode", (dir / "pass.kss").string()}, dir.path()).out, expected);
  // The log gives the same standard output too, since both formats carry the same blocks.
  EXPECT_EQ(RunTlm({"decode", (dir / "pass.txt").string(), "--csv", "-"}, dir.path()).out, expected);
}

// A capture: each record's receive time is its frame's timestamp; the usual
// fields follow the two ISO times unchanged.
TEST(TlmDecode, IsoTimesGiveTheReceiveAndOnboardTimesFirst) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(70, 2);
  const UnixMillis at = InstantOfStamp(1772373787250ULL);  // 2026-03-01 14:03:07.250 UTC
  {
    // The capture writer stores each block with a receive time, and the braces end its life before
    // the tool reads the file.
    auto capture = CaptureWriter::ToFile((dir / "pass.kss").string());
    ASSERT_TRUE(capture.Write(at, 0, blocks[0]));
    // The second block arrives 60 001 ms later, so its receive time is one minute and one
    // millisecond on, ending .251 instead of .250.
    ASSERT_TRUE(capture.Write(at + std::chrono::milliseconds(60'001), 0, blocks[1]));
  }
  const test::ToolRun run = RunTlm({"decode", "--iso-times", (dir / "pass.kss").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> got = SplitLines(run.out, "\r\n");
  const std::vector<std::string> plain = SplitLines(WindowCsv(blocks), "\r\n");
  // Two blocks give eight records plus the header.
  ASSERT_EQ(got.size(), 9u);
  // --iso-times puts two columns before the window's header; the rest of each line is unchanged.
  EXPECT_EQ(got[0], "rx_utc;onboard_utc;" + plain[0]);
  // The four records of one block share a receive time, while their onboard times step by one
  // second, three seconds from the first to the fourth.
  EXPECT_EQ(got[1], "2026-03-01T14:03:07.250Z;2018-02-15T09:36:30Z;" + plain[1]);
  EXPECT_EQ(got[4], "2026-03-01T14:03:07.250Z;2018-02-15T09:36:33Z;" + plain[4]);
  // The first 25 characters are the receive time and its ';'; record 5 is the first of the second
  // block.
  EXPECT_EQ(got[5].substr(0, 25), "2026-03-01T14:04:07.251Z;");
  // Searching for ';' from index 25 skips the receive time and lands on the end of the onboard
  // time, leaving what must equal the plain line.
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].substr(got[i].find(';', 25) + 1), plain[i]) << "line " << i;
  }
  // Without the option, exactly the window's CSV.
  EXPECT_EQ(RunTlm({"decode", (dir / "pass.kss").string()}, dir.path()).out, WindowCsv(blocks));
}

TEST(TlmDecode, StreamsPastTheWindowsRecordCapAndJoinsFilesUnderOneHeader) {
  TempDir dir;
  // 2600 blocks of four records each: more than the 10000 the window keeps.
  const std::vector<Bytes> blocks = TestBlocks(1000, 2600);
  ASSERT_TRUE(WriteFile(dir / "long.kss", KissRecording(blocks)));
  const std::vector<Bytes> more = TestBlocks(5000, 3);
  ASSERT_TRUE(WriteFile(dir / "more.txt", MixedStyleLog(more)));

  // Both files go to one run: one header, then the records of both files in order.
  const test::ToolRun run =
      RunTlm({"decode", (dir / "long.kss").string(), (dir / "more.txt").string()}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const FixedClock clock(ClockReading{});
  // The reference session gets room for 20000 records so it keeps them all, and it keeps no
  // statistics lines.
  TelemetrySession all(clock, TelemetrySession::Options{.capacity = 20000, .max_statistics_lines = 0});
  for (const Bytes& b : blocks) all.Ingest(b);
  for (const Bytes& b : more) all.Ingest(b);
  // 2600 blocks and 3 blocks of four records each: 10400 plus 12.
  ASSERT_EQ(all.RecordCount(), 10412u);
  // The tool's output must equal the CSV of every record, so nothing is capped or dropped.
  EXPECT_EQ(run.out, CsvText(all.store(), BuiltInDefinition(), '.'));
}

TEST(TlmDecode, WritesLineProtocolWithTheStationTagInsteadOfCsv) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(300, 3);
  ASSERT_TRUE(WriteFile(dir / "p.kss", KissRecording(blocks)));
  const FixedClock clock(ClockReading{});
  TelemetrySession reference(clock);
  for (const Bytes& b : blocks) reference.Ingest(b);
  // Builds the expected line protocol text for a station name by passing each of the session's
  // records, numbered from 1, through the writer.
  const auto points = [&](const std::string& station) {
    const LineProtocolWriter writer(station);
    std::string out;
    for (std::size_t n = 1; n <= reference.RecordCount(); ++n) EXPECT_TRUE(writer.Append(reference.store().record(n), out));
    return out;
  };

  const test::ToolRun named =
      RunTlm({"decode", (dir / "p.kss").string(), "--format", "influx", "--station", "Delft roof"}, dir.path());
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_EQ(named.out, points("Delft roof"));
  // Three blocks give 12 records, one line each.
  ASSERT_EQ(SplitLines(named.out, "\n").size(), 12u);

  const auto out = dir / "p.lp";
  // Without --station the default station name is used, and --csv names the output file for line
  // protocol as well.
  const test::ToolRun host =
      RunTlm({"decode", (dir / "p.kss").string(), "--format", "influx", "--csv", out.string()}, dir.path());
  EXPECT_EQ(host.exit_code, 0) << host.err;
  EXPECT_EQ(ReadWholeFile(out), points(DefaultStationName()));

  // --station without the line protocol format is a usage error and writes nothing.
  const test::ToolRun csv_with_station =
      RunTlm({"decode", (dir / "p.kss").string(), "--station", "x"}, dir.path());
  EXPECT_EQ(csv_with_station.exit_code, 2);
  EXPECT_EQ(csv_with_station.out, "");
  // An unknown --format value is a usage error too.
  EXPECT_EQ(RunTlm({"decode", (dir / "p.kss").string(), "--format", "json"}, dir.path()).exit_code, 2);
}

TEST(TlmDecode, WritesNumbersWithTheChosenOrTheLocalesDecimalSeparator) {
  TempDir dir;
  const Bytes kss = KissRecording(TestBlocks(200, 2));
  ASSERT_TRUE(WriteFile(dir / "p.kss", kss));
  const std::string comma = WindowCsv(kss, ',');
  // Without values that have a fraction, the ',' runs could not tell the separators apart.
  ASSERT_NE(comma.find(",5;"), std::string::npos) << "the fixture should hold fractions";

  // The option alone turns every decimal point into ','.
  EXPECT_EQ(RunTlm({"decode", (dir / "p.kss").string(), "--decimal-separator", ","}, dir.path()).out, comma);

  // A German numeric locale, compiled into the test's own folder.
  const std::string make_locale =
      "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  if (std::system(make_locale.c_str()) != 0 || !std::filesystem::exists(dir / "de_DE.UTF-8")) {
    GTEST_SKIP() << "localedef cannot build de_DE here";
  }
  const test::EnvVars german = {{"LOCPATH", dir.path().string()}, {"LC_ALL", "de_DE.UTF-8"}};
  // Under the German locale with no option, values use ','.
  EXPECT_EQ(RunTlm({"decode", (dir / "p.kss").string()}, dir.path(), german).out, comma);
  EXPECT_EQ(RunTlm({"decode", (dir / "p.kss").string(), "--decimal-separator", "."}, dir.path(), german).out,
            WindowCsv(kss, '.'))
      << "the option wins over the locale";
}

TEST(TlmDecode, WritesThroughALinkInsteadOfReplacingIt) {
  TempDir dir;
  const Bytes kss = KissRecording(TestBlocks(250, 1));
  ASSERT_TRUE(WriteFile(dir / "p.kss", kss));
  // The link points at a file that does not exist yet. Writing through it must create the target
  // and leave the link in place.
  std::filesystem::create_symlink(dir / "target.csv", dir / "link.csv");
  const test::ToolRun run =
      RunTlm({"decode", (dir / "p.kss").string(), "--csv", (dir / "link.csv").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(ReadWholeFile(dir / "target.csv"), WindowCsv(kss, '.'));
}

TEST(TlmDecode, AFileWithoutRecordsGivesTheHeaderAndAWarning) {
  TempDir dir;
  // An empty file holds no record.
  ASSERT_TRUE(WriteFile(dir / "empty.kss", std::string()));
  const test::ToolRun run = RunTlm({"decode", (dir / "empty.kss").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  std::string header;
  // The expected output is only the header for the built-in definition.
  AppendCsvHeader(header, BuiltInDefinition());
  EXPECT_EQ(run.out, header);
  // The warning names the file and goes to standard error, while the status stays 0.
  EXPECT_NE(run.err.find("warning: " + (dir / "empty.kss").string() + ": no telemetry record found"),
            std::string::npos)
      << run.err;
}

TEST(TlmCli, UnreadableInputsAndUnwritableOutputsFailWithStatus1) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ok.kss", KissRecording(TestBlocks(300, 1))));
  const std::string missing = (dir / "missing.kss").string();
  const std::string out = (dir / "out.csv").string();

  // The second input is missing, so the run stops with status 1 before any output file is made.
  const test::ToolRun run = RunTlm({"decode", (dir / "ok.kss").string(), missing, "--csv", out}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  // The message is the program name, the path and the system's text for the error.
  EXPECT_EQ(run.err, "quorvel-tlm: error: cannot open " + missing + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written when an input is missing";

  // A folder given as input fails with the system's "Is a directory".
  const test::ToolRun dir_input = RunTlm({"summary", dir.path().string()}, dir.path());
  EXPECT_EQ(dir_input.exit_code, 1);
  EXPECT_NE(dir_input.err.find("Is a directory"), std::string::npos) << dir_input.err;

  // The output's folder does not exist, so writing fails with status 1.
  const std::string nowhere = (dir / "no-such-folder" / "out.csv").string();
  const test::ToolRun cannot_write =
      RunTlm({"decode", (dir / "ok.kss").string(), "--csv", nowhere}, dir.path());
  EXPECT_EQ(cannot_write.exit_code, 1);
  EXPECT_NE(cannot_write.err.find("cannot write " + nowhere), std::string::npos) << cannot_write.err;

  // An earlier output stays whole when a later run fails.
  ASSERT_TRUE(WriteFile(out, std::string("earlier")));
  EXPECT_EQ(RunTlm({"decode", missing, "--csv", out}, dir.path()).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "earlier");
  // ... and no temporary file is left behind.
  std::size_t entries = 0;
  // stdout.txt and stderr.txt are left out of the count. Only ok.kss and out.csv may remain, so a
  // temporary file from the failed run would raise the count to 3.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename() != "stdout.txt" && e.path().filename() != "stderr.txt";
  EXPECT_EQ(entries, 2u);
}

TEST(TlmCli, UsageErrorsGiveStatus2AndHelpGivesStatus0) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ok.kss", KissRecording(TestBlocks(300, 1))));
  const std::string ok = (dir / "ok.kss").string();
  // Each must end with status 2 and a message. The cases are: no command, an unknown one, commands
  // without inputs, an unknown option, separators other than '.' or ',', a port above 65535, a
  // negative rate and a host that is not an address.
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"frobnicate"},
      {"decode"},
      {"decode", ok, "--bogus"},
      {"decode", ok, "--decimal-separator", "ab"},
      {"decode", ok, "--decimal-separator", ";"},
      {"summary"},
      {"serve"},
      {"serve", ok, "--port", "70000"},
      {"serve", ok, "--rate", "-1"},
      {"serve", ok, "--host", "not-an-address", "--port", "0"},
  };
  for (const auto& args : usage_errors) {
    // The 20-second limit bounds each run, including the serve cases.
    const test::ToolRun run = RunTlm(args, dir.path(), {}, std::chrono::seconds(20));
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.exit_code, 2) << joined << "\n" << run.err;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
  // --help, alone or after a command, prints usage on standard output with status 0.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"decode", "--help"},
                                               {"summary", "--help"},
                                               {"serve", "--help"}}) {
    const test::ToolRun run = RunTlm(args, dir.path());
    EXPECT_EQ(run.exit_code, 0) << args[0];
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << args[0];
  }
}

// --version names the program and the project's version (set once in CMake),
// before and instead of any subcommand.
TEST(TlmCli, VersionGivesTheProjectsVersionAndStatus0) {
  TempDir dir;
  // QUORVEL_PROJECT_VERSION comes from the build; the output is this one line ending in a newline.
  const std::string expected = std::string("quorvel-tlm (QUORVEL-4 telemetry decoder) ") + QUORVEL_PROJECT_VERSION + "\n";
  // A command after --version is not run, and the output is the same.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--version", "decode"}}) {
    const test::ToolRun run = RunTlm(args, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

// Values a command cannot act on are refused plainly with their limits, and
// settings InfluxDB cannot take (a station name, a precision, a token) are
// refused before anything is sent.
TEST(TlmCli, ValuesOutsideWhatCanBeUsedAreRefusedWithTheirLimits) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ok.kss", KissRecording(TestBlocks(300, 1))));
  const std::string ok = (dir / "ok.kss").string();
  // A URL on a port from FreePort, where nothing is expected to answer, so the outcome of each
  // case rests on the refusal alone.
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/write?db=q";
  // Message tails shared by several cases, matched as parts of standard error.
  const std::string idle = "is not a number greater than 0 and at most 2000000";
  const std::string rate = "is not a number from 0 to 100000";
  const std::string separator = "--decimal-separator: the decimal separator must be '.' or ','";
  const std::string backslash = "(it holds a backslash before a blank, comma or '=')";
  struct Case {
    std::vector<std::string> args;
    test::EnvVars env;
    std::string said;
  };
  // --count must reach 18446744073709551615, the largest 64-bit unsigned value, and must be whole.
  // In the station's message, the newline shows as '?'.
  const std::vector<Case> cases = {
      {{"listen", "--idle", "nan"}, {}, "--idle: \"nan\" " + idle},
      {{"listen", "--idle", "inf"}, {}, "--idle: \"inf\" " + idle},
      {{"listen", "--idle", "1e9"}, {}, "--idle: \"1e9\" " + idle},
      {{"listen", "--count", "0"}, {}, "--count: \"0\" is not a whole number from 1 to 18446744073709551615"},
      {{"listen", "--count", "2.5"}, {}, "--count: \"2.5\" is not a whole number"},
      {{"serve", ok, "--rate", "nan"}, {}, "--rate: \"nan\" " + rate},
      {{"serve", ok, "--rate", "1e30"}, {}, "--rate: \"1e30\" " + rate},
      {{"decode", ok, "--decimal-separator", "\""}, {}, separator},
      {{"decode", ok, "--decimal-separator", "-"}, {}, separator},
      {{"decode", ok, "--decimal-separator", " "}, {}, separator},
      {{"check", ok, "--limits", ok, "--decimal-separator", "e"}, {}, separator},
      {{"decode", ok, "--format", "influx", "--station", ""}, {}, "--station: InfluxDB points cannot carry \"\" as the station's name (it is empty)"},
      {{"decode", ok, "--influx-url", dead, "--station", "roof\\"}, {}, "(it ends in a backslash)"},
      {{"listen", "--influx-url", dead, "--station", "a\\ b"}, {}, backslash},
      {{"listen", "--influx-url", dead, "--station", "two\nlines"}, {}, "\"two?lines\" as the station's name (it holds a control character)"},
      {{"decode", ok, "--influx-url", dead + "&precision=h"}, {}, "--influx-url: the URL's precision=h is not one this program writes: use precision=s, ms, us or ns"},
      {{"listen", "--influx-url", dead + "&precision=m"}, {}, "precision=m is not one this program writes"},
      {{"decode", ok, "--influx-url", dead}, {{"QUORVEL_INFLUX_TOKEN", "abc\r\nX-Evil: 1"}}, "QUORVEL_INFLUX_TOKEN holds a control character"},
  };
  for (const Case& c : cases) {
    // The tool runs in the test folder, so any file it wrote there would show in the listing at
    // the end.
    const test::ToolRun run = RunTlm(c.args, dir.path(), c.env, std::chrono::seconds(20), test::WorkIn(dir.path()));
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.exit_code, 2) << joined << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << joined << "\n" << run.err;
    // The message stays short, under 300 bytes, even for a control character or a long value.
    EXPECT_LT(run.err.size(), 300u) << joined << "\n" << run.err;
    // The token holds CR LF before "X-Evil", and that text must appear nowhere in the message.
    EXPECT_EQ(run.err.find("X-Evil"), std::string::npos) << "a token is never printed";
    EXPECT_EQ(run.out, "") << joined;
  }
  // The folder must hold only the input and the two output captures: the refused runs left no
  // file.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ok.kss", "stderr.txt", "stdout.txt"}));
}

// Text recordings (hex-dump logs, frame lists) from a FIFO or any pipe read
// as they do from a file: a log's line ends are found by reading ahead, and
// the pipe cannot be read twice.
TEST(TlmDecode, ReadsTextRecordingsFromAPipe) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(333, 30);
  const std::string log = MixedStyleLog(blocks);
  // A frame list: a header line, then one line per block with receive times counted from the given
  // instant.
  const std::string list = "timestamp|frame\n" + test::FrameList(blocks, InstantOfStamp(1714558502000));
  // Each text goes under a name with .txt and one with no extension, so the kind of input is found
  // from the content.
  for (const auto& [name, text] : {std::pair{"pass.txt", log}, std::pair{"pass", log}, std::pair{"list.txt", list},
                                   std::pair{"list", list}}) {
    const auto file = dir / (std::string(name) + ".file");
    ASSERT_TRUE(WriteFile(file, text));
    // The file run gives the reference: the header plus four records for each of the 30 blocks.
    const test::ToolRun from_file = RunTlm({"decode", file.string()}, dir.path());
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    ASSERT_EQ(SplitLines(from_file.out, "\r\n").size(), 1u + 4 * blocks.size()) << name;

    // The FIFO takes the bare name; opening it for writing blocks until the tool opens it for
    // reading.
    const auto fifo = dir / name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo, &text] {
      // A reader that fails early makes a write fail here, not the test die.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      // Blocking SIGPIPE in this thread makes a write to a gone reader return an error instead.
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      // Writes in pieces of up to 4000 bytes until all of the text is sent, stopping on an error
      // or a zero return.
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, std::min<std::size_t>(4000, text.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // Closing the write end gives the tool end of file.
      close(fd);
    });
    // The writer is joined only after the run, since the run is what reads the FIFO.
    const test::ToolRun from_pipe = RunTlm({"decode", fifo.string()}, dir.path(), {}, std::chrono::seconds(20));
    writer.join();
    EXPECT_EQ(from_pipe.exit_code, 0) << name << ": " << from_pipe.err;
    // The pipe must give exactly the file's output.
    EXPECT_EQ(from_pipe.out, from_file.out) << name;
    EXPECT_EQ(from_pipe.err.find("error"), std::string::npos) << name << ": " << from_pipe.err;
  }
}

TEST(TlmSummary, PrintsTheStatisticsTabWithRadioBytesMadeSafe) {
  TempDir dir;
  std::vector<Bytes> kss_blocks = TestBlocks(400, 2);
  // Header bytes 10..15 of the first block: ESC, e-acute, the APID byte 0, the
  // C1 control CSI, DEL, and "A".
  const std::uint8_t header[] = {0x1B, 0xE9, 0x00, 0x9B, 0x7F, 'A'};
  std::copy(std::begin(header), std::end(header), kss_blocks[0].begin() + 9);
  // The log uses different blocks, so its lines differ from the KISS file's.
  const std::vector<Bytes> log_blocks = TestBlocks(410, 2);
  const Bytes kss = KissRecording(kss_blocks);
  ASSERT_TRUE(WriteFile(dir / "a.kss", kss));
  ASSERT_TRUE(WriteFile(dir / "b.txt", MixedStyleLog(log_blocks)));
  ASSERT_TRUE(WriteFile(dir / "c.kss", kss));

  // What the window lists after opening the three files in this order.
  const FixedClock clock(ClockReading{});
  TelemetrySession window(clock);
  PduLength length;
  // The window is fed the same three files in the same order, so its statistics lines are what
  // summary must print.
  test::LoadKissFile(kss, window);
  const std::string log = MixedStyleLog(log_blocks);
  test::LoadPduLog(test::AsBytes(log), window, length);
  test::LoadKissFile(kss, window);
  const std::vector<std::string>& listed = window.statistics_lines();
  ASSERT_EQ(listed.size(), 2 + 34 + 2 + 2 + 34u);

  const test::ToolRun run = RunTlm(
      {"summary", (dir / "a.kss").string(), (dir / "b.txt").string(), (dir / "c.kss").string()}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Printed lines are split on '\n'.
  const std::vector<std::string> printed = SplitLines(run.out, "\n");
  ASSERT_EQ(printed.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // A block line has " |  MC: " right after six header bytes, and only those six bytes are
    // rewritten.
    const bool block_line = listed[i].find(" |  MC: ") == 6;
    if (!block_line) {
      EXPECT_EQ(printed[i], listed[i]) << "line " << i;
    } else if (listed[i].compare(0, 6, std::string(header, header + 6)) == 0) {
      // ESC, the zero byte, CSI and DEL print as '.', 0xE9 prints as its two-byte UTF-8 form, and
      // 'A' prints as it is.
      EXPECT_EQ(printed[i],
                "."
                "\xC3\xA9"
                "...A" +
                    listed[i].substr(6))
          << "line " << i;
    } else {
      EXPECT_EQ(printed[i], "......" + listed[i].substr(6)) << "line " << i;  // zero bytes
    }
  }
  EXPECT_EQ(printed[2 + 34 + 2 + 2 + 2], "0 | TELEM:  24") << "counts run on over the files";
}

// Connects to the replay server and reads until `frames` frames came or the
// time is up; returns the raw bytes received.
Bytes ReceiveFromServer(int port, std::size_t frames, std::chrono::seconds limit) {
  Bytes received;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection gives an empty result, which does not equal any recording.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return received;
  }
  // The frames are counted by the deframer as bytes come in, while the bytes themselves are kept
  // raw.
  KissDeframer deframer;
  std::size_t seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Ends once enough frames are seen, at the deadline, or when the server closes or the read
  // fails.
  while (seen < frames && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // poll waits at most 100 ms, so the deadline is checked even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    std::uint8_t buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    received.insert(received.end(), buf, buf + n);
    // One deframer is fed every read in turn, so a frame may span reads.
    deframer.Feed(ByteView(buf, static_cast<std::size_t>(n)), [&seen](ByteView) { ++seen; });
  }
  close(fd);
  return received;
}

TEST(TlmServe, ReplaysEachBlockAsOneKissFrameToEveryClient) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(600, 3);
  const Bytes kss = KissRecording(blocks);
  ASSERT_TRUE(WriteFile(dir / "r.kss", kss));
  // Port 0 lets the system choose; WaitForServedPort reads the chosen port from the running
  // server.
  test::RunningTool server({"serve", (dir / "r.kss").string(), "--port", "0", "--rate", "0"});
  const int port = test::WaitForServedPort(server);
  ASSERT_GT(port, 0);
  // A good recording draws no warning: serve collects blocks, not records.
  EXPECT_EQ(server.WaitForError([](const std::string&) { return true; }, std::chrono::milliseconds(0))
                .find("warning"),
            std::string::npos);
  // Each client gets the whole recording, FEND 00 data FEND per block.
  EXPECT_EQ(ReceiveFromServer(port, 3, std::chrono::seconds(10)), kss);
  // A second client, after the first has left, again gets the whole recording from the start.
  EXPECT_EQ(ReceiveFromServer(port, 3, std::chrono::seconds(10)), kss);
}

TEST(TlmFrameList, DecodesSummarisesAndServesAFrameListWithItsReceiveTimes) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(800, 4);
  constexpr std::uint64_t kFirstMs = 1714558502000;  // 2024-05-01 10:15:02 UTC
  // CR LF line ends and one line that does not fit, as line 3.
  std::string list = test::FrameList(blocks, InstantOfStamp(kFirstMs), "\r\n");
  list.insert(list.find("\r\n", list.find("\r\n") + 2) + 2, "2024-05-01 10:15:04|XYZ\r\n");
  ASSERT_TRUE(WriteFile(dir / "frames.txt", test::AsBytes(list)));
  ASSERT_TRUE(WriteFile(dir / "frames.lst", test::AsBytes(list)));

  // The records as the session makes them with each line's time as receive
  // time (the CSV does not show it today; the records must still match).
  const FixedClock clock(ClockReading{});
  TelemetrySession reference(clock);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Lines are 1250 ms apart; for i = 2 that is 2500 ms, and dropping the fraction gives 2000.
    const std::uint64_t ms = kFirstMs + i * 1250;
    reference.Ingest(blocks[i], InstantOfStamp(i % 2 == 0 ? ms / 1000 * 1000 : ms));  // even lines without fraction
  }
  const std::string expected = CsvText(reference.store(), BuiltInDefinition(), '.');

  for (const char* name : {"frames.txt", "frames.lst"}) {
    const test::ToolRun run = RunTlm({"decode", (dir / name).string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(run.out, expected) << name;
    // The one bad line is skipped with a warning that names it, and the status stays 0.
    EXPECT_EQ(run.err, "quorvel-tlm: warning: " + (dir / name).string() + ": 1 line skipped (line 3)\n") << name;
  }

  // The statistics end with the APID summary, as for the same blocks in a KISS file.
  ASSERT_TRUE(WriteFile(dir / "frames.kss", KissRecording(blocks)));
  const test::ToolRun listed = RunTlm({"summary", (dir / "frames.txt").string()}, dir.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // summary of the frame list must equal summary of the same blocks as KISS.
  EXPECT_EQ(listed.out, RunTlm({"summary", (dir / "frames.kss").string()}, dir.path()).out);

  test::RunningTool server({"serve", (dir / "frames.txt").string(), "--port", "0", "--rate", "0"});
  const int port = test::WaitForServedPort(server);
  ASSERT_GT(port, 0);
  // Serving the frame list sends each block as one KISS frame, the same bytes as a KISS recording
  // of them.
  EXPECT_EQ(ReceiveFromServer(port, blocks.size(), std::chrono::seconds(10)), KissRecording(blocks));
}

TEST(TlmServe, ReplaysALogAtItsRateAndLoops) {
  TempDir dir;
  const std::vector<Bytes> blocks = TestBlocks(700, 2);
  ASSERT_TRUE(WriteFile(dir / "r.txt", MixedStyleLog(blocks)));
  // --rate 40 paces the replay, and --loop starts again after the last block, so five frames come
  // from two blocks.
  test::RunningTool server({"serve", (dir / "r.txt").string(), "--port", "0", "--rate", "40", "--loop"});
  const int port = test::WaitForServedPort(server);
  ASSERT_GT(port, 0);
  const Bytes received = ReceiveFromServer(port, 5, std::chrono::seconds(10));
  std::vector<Bytes> frames;
  KissDeframer d;
  d.Feed(received, [&frames](ByteView f) { frames.emplace_back(f.begin(), f.end()); });
  ASSERT_GE(frames.size(), 5u);
  // Frames 0 to 4 alternate between the two blocks: 0, 1, 0, 1, 0.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i], blocks[i % 2]) << "frame " << i;
}

// A client that writes and writes (a misconfigured tool, a hostile peer)
// costs the server nothing: what it sends is dropped, and the replay goes on.
TEST(TlmServe, DropsWhatAClientSends) {
  TempDir dir;
  const Bytes kss = KissRecording(TestBlocks(650, 3));
  ASSERT_TRUE(WriteFile(dir / "r.kss", kss));
  test::RunningTool server({"serve", (dir / "r.kss").string(), "--port", "0", "--rate", "0"});
  const int port = test::WaitForServedPort(server);
  ASSERT_GT(port, 0);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A 20-second send timeout ends the loop with an error if the server stops reading.
  timeval t{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  // 256 MiB, sent in 64 KiB chunks.
  constexpr std::size_t kSent = 256u << 20;
  const std::string chunk(64 * 1024, 'x');
  std::size_t sent = 0;
  while (sent < kSent) {
    // MSG_NOSIGNAL turns a closed connection into an error return rather than SIGPIPE.
    const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(sent, kSent) << "the server stopped reading";
  // While the flooding client stays connected, a second one still gets the whole recording.
  EXPECT_EQ(ReceiveFromServer(port, 3, std::chrono::seconds(10)), kss);
  close(fd);

  server.Signal(SIGINT);
  const test::ToolRun run = server.Wait(std::chrono::seconds(20));
  // An exit status of 128 plus the signal's number marks the stop by SIGINT.
  EXPECT_EQ(run.exit_code, 128 + SIGINT) << run.err;
  // peak_rss_kb counts kB, so the cap is 128 MiB, half of what was sent.
  EXPECT_LT(run.peak_rss_kb, 128 * 1024) << "the server kept what the client sent";
}

// Out of file descriptors, accepting pauses, is said once, and starts again
// by itself once clients leave.
TEST(TlmServe, RecoversFromRunningOutOfDescriptorsWithOneMessage) {
  TempDir dir;
  const Bytes kss = KissRecording(TestBlocks(660, 2));
  ASSERT_TRUE(WriteFile(dir / "r.kss", kss));
  // The callable sets the open-file limit to 32, soft and hard, for the server.
  test::RunningTool server({"serve", (dir / "r.kss").string(), "--port", "0", "--rate", "0"}, {}, [] {
    const rlimit few{32, 32};
    setrlimit(RLIMIT_NOFILE, &few);
  });
  const int port = test::WaitForServedPort(server);
  ASSERT_GT(port, 0);

  std::vector<int> clients;
  // Forty connections are more than 32 descriptors allow; only the connects that succeed are kept,
  // to be closed later.
  for (int i = 0; i < 40; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) clients.push_back(fd);
  }
  const std::string trouble = "cannot accept a client";
  // WaitForError waits up to 10 s for the message to appear on standard error.
  const std::string said =
      server.WaitForError([&](const std::string& e) { return e.find(trouble) != std::string::npos; },
                          std::chrono::seconds(10));
  ASSERT_NE(said.find(trouble), std::string::npos) << said;
  for (int fd : clients) close(fd);
  // Everyone that waited is taken and let go; then a newcomer is served.
  EXPECT_EQ(ReceiveFromServer(port, 2, std::chrono::seconds(15)), kss);
  server.Signal(SIGTERM);
  const test::ToolRun run = server.Wait(std::chrono::seconds(20));
  // SIGTERM ends the server with status 128 plus its number.
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
  std::size_t told = 0;
  // Counts each occurrence, stepping one past a match to find the next; the message must appear
  // once though accepting stayed paused while the clients held on.
  for (std::size_t at = 0; (at = run.err.find(trouble, at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 1u) << run.err;
}

}  // namespace
}  // namespace quorvel
