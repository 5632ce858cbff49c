// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm check end to end: recordings built from known channel values
// checked against a limits file, the report's bytes and the exit statuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::MixedStyleLog;
using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::WriteFile;

// Values written into these channels must sit on each channel's steps so they decode back exactly;
// 62.5, 12.5 and every other temperature below are multiples of 0.125.
const ChannelIndex kTemperature = test::Channel("PCU ext. ADC #0 (°C)");  // 0.125 °C steps
const ChannelIndex kWheel = test::Channel("Wheel speed X (rpm)");                  // whole rpm

// Columns after the channel index are red low, yellow low, yellow high and red high, as the
// expected states bear out: temperature 62.5 is RED_HIGH above 60, and 12.5 is YELLOW_LOW between
// 10 and 20. A '-' leaves that limit out, so the wheel is never flagged low. The name after the
// temperature's fourth number does not make the file unusable, since runs on it end with status 3,
// not 1.
std::string LimitsText() {
  return "# board temperature and one wheel\n"
         "\n" +
         std::to_string(kTemperature) + "  10  20  50  60   PCU ext. ADC #0 (°C)\n" + std::to_string(kWheel) +
         "  -  -  5000  6000\n";
}

// One block of four records: (temperature, wheel speed) each, taken one
// second apart from 2026-03-14 10:42:05 UTC on.
Bytes Block(const std::array<std::pair<double, double>, 4>& values, double first_second) {
  // Each frame starts as a housekeeping frame numbered by its place in the block. Three channels
  // are then overwritten with raw values that the built-in definition decodes to the wanted
  // temperature, wheel speed and onboard time.
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < 4; ++f) {
    frames[f] = test::HousekeepingFrame(static_cast<std::int64_t>(f));
    frames[f].raw[kTemperature] = RawForValue(BuiltInDefinition(), kTemperature, values[f].first);
    frames[f].raw[kWheel] = RawForValue(BuiltInDefinition(), kWheel, values[f].second);
    // Onboard time rises by one second per record, so the records of a block are one second apart.
    frames[f].raw[test::OnboardTimeChannel()] =
        RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), first_second + static_cast<double>(f));
  }
  // BuildBlock packs the four frames into one block, which the recordings in Pass then wrap in
  // their own formats.
  return BuildBlock(frames);
}

constexpr double k104205 = 826'800'125.0;  // 2026-03-14 10:42:05 in onboard seconds

// Fixture shared by the check tests: a temporary folder holding a KISS recording and a log of four
// records each, plus the limits file. Given in that order, they make records 1 to 8, numbered on
// across the two files, with the log's records a minute after the KISS file's.
struct Pass {
  TempDir dir;
  std::string kss;
  std::string log;
  std::string limits;

  Pass() {
    kss = (dir / "pass.kss").string();
    log = (dir / "later.txt").string();
    limits = (dir / "limits.ini").string();
    // Within; red high and yellow high; equal to a limit each (the wheel's
    // red one, so yellow high); yellow low.
    EXPECT_TRUE(
        WriteFile(kss, KissRecording({Block({{{30, 100}, {62.5, 5500}, {50, 6000}, {12.5, 0}}}, k104205)})));
    // Red low; within; red high on the wheel only; equal to red low, so
    // yellow low.
    EXPECT_TRUE(
        WriteFile(log, MixedStyleLog({Block({{{5, 0}, {20, 5000}, {40, 6001}, {10, 0}}}, k104205 + 60)})));
    EXPECT_TRUE(WriteFile(limits, LimitsText()));
  }
};

// Builds the exact report for Pass: one CRLF-ended line per record and channel out of limits, in
// record order, with fields split by ';'. The two fractional temperatures are built from the
// separator, so the same text serves '.' and ','. Record 3's temperature 50 and record 6's wheel
// 5000 equal yellow limits and give no line. Record 3's wheel 6000 equals its red limit and is
// only YELLOW_HIGH, and record 8's 10 equals red low and is YELLOW_LOW: a state applies only once
// a value is past its limit.
std::string Expected(char decimal) {
  const std::string t = std::to_string(kTemperature);
  const std::string w = std::to_string(kWheel);
  const std::string half = std::string("62") + decimal + "5";
  const std::string twelve = std::string("12") + decimal + "5";
  // Record 2 is one second after record 1, and records 5 to 8 follow a minute after records 1 to
  // 4.
  return "record;onboard_utc;channel;name;value;state\r\n"
         "2;2026-03-14T10:42:06Z;" +
         t + ";PCU ext. ADC #0 (°C);" + half +
         ";RED_HIGH\r\n"
         "2;2026-03-14T10:42:06Z;" +
         w +
         ";Wheel speed X (rpm);5500;YELLOW_HIGH\r\n"
         "3;2026-03-14T10:42:07Z;" +
         w +
         ";Wheel speed X (rpm);6000;YELLOW_HIGH\r\n"
         "4;2026-03-14T10:42:08Z;" +
         t + ";PCU ext. ADC #0 (°C);" + twelve +
         ";YELLOW_LOW\r\n"
         "5;2026-03-14T10:43:05Z;" +
         t +
         ";PCU ext. ADC #0 (°C);5;RED_LOW\r\n"
         "7;2026-03-14T10:43:07Z;" +
         w +
         ";Wheel speed X (rpm);6001;RED_HIGH\r\n"
         "8;2026-03-14T10:43:08Z;" +
         t + ";PCU ext. ADC #0 (°C);10;YELLOW_LOW\r\n";
}

TEST(TlmCheck, WritesOneLinePerRecordAndChannelOutOfLimitsCountingRecordsOverTheRun) {
  Pass pass;
  const test::ToolRun run = RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits}, pass.dir.path());
  // Status 3 says some value was out of limits; the report is still written in full.
  EXPECT_EQ(run.exit_code, 3) << run.err;
  // No line is written for records 1 and 6, so six of the eight records count as out of limits.
  EXPECT_EQ(run.out, Expected('.'));
  // The summary: one line per channel with its worst value.
  EXPECT_NE(run.err.find("8 records checked against the limits of 2 channels: 6 records with values out of "
                         "limits, in 2 channels"),
            std::string::npos)
      << run.err;
  // The temperature's lines are records 2, 4, 5 and 8. Records 2 and 5 are both red, and the worst
  // named is RED_LOW 5, five below its red limit, not 62.5, which is 2.5 above.
  EXPECT_NE(run.err.find("PCU ext. ADC #0 (°C): 4 records, worst RED_LOW 5 in record 5, records 2 to 8"),
            std::string::npos)
      << run.err;
  // The wheel has no low limits, so only records 2, 3 and 7 count, and its range ends at 7.
  EXPECT_NE(run.err.find("Wheel speed X (rpm): 3 records, worst RED_HIGH 6001 in record 7, records 2 to 7"),
            std::string::npos)
      << run.err;

  // The same bytes into a file, and through "-".
  const auto csv = pass.dir / "out.csv";
  // --csv with a path sends the same bytes to that file, and the status is still 3.
  EXPECT_EQ(
      RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits, "--csv", csv.string()}, pass.dir.path())
          .exit_code,
      3);
  EXPECT_EQ(ReadWholeFile(csv), Expected('.'));
  // '-' as the --csv path means standard output.
  EXPECT_EQ(RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits, "--csv", "-"}, pass.dir.path()).out,
            Expected('.'));
}

TEST(TlmCheck, WritesValuesWithTheChosenOrTheLocalesDecimalSeparator) {
  Pass pass;
  // --decimal-separator ',' changes only how values are written; the limits file is still read as
  // before.
  EXPECT_EQ(RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits, "--decimal-separator", ","},
                   pass.dir.path())
                .out,
            Expected(','));

  // localedef compiles de_DE into the test's own folder, so no locale needs to be installed on the
  // system; its output is discarded.
  const std::string make_locale =
      "localedef -i de_DE -f UTF-8 " + (pass.dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  // A missing or failing localedef makes std::system return nonzero, and the test then skips
  // instead of failing.
  if (std::system(make_locale.c_str()) != 0 || !std::filesystem::exists(pass.dir / "de_DE.UTF-8")) {
    GTEST_SKIP() << "localedef cannot build de_DE here";
  }
  // LOCPATH points the C library at the compiled locale, and LC_ALL selects it for every category,
  // including the numeric one.
  const test::EnvVars german = {{"LOCPATH", pass.dir.path().string()}, {"LC_ALL", "de_DE.UTF-8"}};
  const test::ToolRun run =
      RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits}, pass.dir.path(), german);
  // Without the option, the locale's ',' is used for values.
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, Expected(','));
  // The limits file itself always takes "." whatever the locale.
  EXPECT_EQ(RunTlm({"check", pass.kss, pass.log, "--limits", pass.limits, "--decimal-separator", "."},
                   pass.dir.path(), german)
                .out,
            Expected('.'));
}

TEST(TlmCheck, ExitStatusSaysWithinOutOfLimitsUnreadableOrMisused) {
  Pass pass;
  const std::string within = (pass.dir / "within.ini").string();
  // Wide enough for every temperature in Pass (5 to 62.5 lie between 1 and 70). The wheel has no
  // line here, so it is not checked, and the run ends with status 0.
  ASSERT_TRUE(WriteFile(within, std::to_string(kTemperature) + " 0 1 70 80\n"));
  const std::string bad = (pass.dir / "bad.ini").string();
  ASSERT_TRUE(WriteFile(bad, "# fine\n4 3.3 3.5 4.15 4.25\n4 3.3 3.5 4.15 4.25\n"));
  const std::string missing = (pass.dir / "missing.kss").string();

  // One run: its description, the arguments, the status expected and text that must appear on
  // standard error.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    std::string err_part;
  };
  // Status 0 means all within, 3 some out, 1 an input or limits file that cannot be used, and 2 a
  // command line that cannot be used. With only the KISS file, 4 records are checked. --csv naming
  // the limits file itself is a usage error.
  const Case cases[] = {
      {"all within", {"check", pass.kss, pass.log, "--limits", within}, 0, "all within limits"},
      {"some out", {"check", pass.kss, "--limits", pass.limits}, 3, "4 records checked"},
      {"a channel given twice", {"check", pass.kss, "--limits", bad}, 1, bad + " line 3"},
      {"no limits file", {"check", pass.kss, "--limits", (pass.dir / "none.ini").string()}, 1, "none.ini"},
      {"an input missing", {"check", pass.kss, missing, "--limits", pass.limits}, 1, missing},
      {"no --limits", {"check", pass.kss}, 2, "--limits"},
      {"no recording", {"check", "--limits", pass.limits}, 2, "files"},
      {"the report over its limits file",
       {"check", pass.kss, "--limits", pass.limits, "--csv", pass.limits},
       2,
       "would replace"},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = RunTlm(c.args, pass.dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << c.what << ": " << run.err;
    // A run within limits still writes the header line.
    if (c.exit_code == 0) {
      EXPECT_EQ(run.out, "record;onboard_utc;channel;name;value;state\r\n") << c.what;
    }
    // Failing runs write nothing to standard output, not even the header.
    if (c.exit_code == 1 || c.exit_code == 2) {
      EXPECT_EQ(run.out, "") << c.what << ": nothing written";
    }
  }
  // The case where --csv named the limits file must have left that file unchanged.
  EXPECT_EQ(ReadWholeFile(pass.limits), LimitsText()) << "the limits file is left alone";
}

}  // namespace
}  // namespace quorvel
