// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm with --definitions: a made-up satellite's twelve channels
// (tests/tools/twelve_channels.toml) through decode, check, passes, summary
// and explain, against packets written bit by bit; and a file that does not
// read, refused by every command that takes the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input/recording_fixtures.h"
#include "tests/tools/tlm_process.h"
#include "tests/tools/twelve_channels.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::RunTlm;
using test::TempDir;
using test::WriteFile;

// A recording of two blocks: eight records, the second block a minute on.
struct TwelveChannelsPass {
  TempDir dir;
  std::string kss = (dir / "pass.kss").string();
  TwelveChannelsPass() {
    EXPECT_TRUE(WriteFile(kss, KissRecording({test::TwelveChannelsBlock(test::kTwelveChannelsStart),
                                              test::TwelveChannelsBlock(test::kTwelveChannelsStart + 60)})));
  }
};

TEST(TlmOtherDefinition, DecodeWritesTheDefinitionsColumnsAndValues) {
  TwelveChannelsPass pass;
  const test::ToolRun run =
      RunTlm({"decode", pass.kss, "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string expected = test::kTwelveChannelsHeader;
  for (int step = 0; step < 4; ++step) expected += test::TwelveChannelsCsvLine(step);
  const std::vector<std::string> lines = test::SplitLines(run.out, "\r\n");
  ASSERT_EQ(lines.size(), 9u) << run.out;
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // The second block's records, a minute later.
  EXPECT_EQ(lines[5].substr(0, 9), "10:01:00;");
}

TEST(TlmOtherDefinition, InfluxPointsAreNamedByTheDefinitionAndStampedByItsClock) {
  TwelveChannelsPass pass;
  const test::ToolRun run = RunTlm({"decode", pass.kss, "--format", "influx", "--station", "gs1",
                                    "--definitions", test::TwelveChannelsFile()},
                                   pass.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> points = test::SplitLines(run.out, "\n");
  ASSERT_EQ(points.size(), 8u) << run.out;
  // 2026-12-13 10:00:00 UTC is 1797156000 s since 1970; the caption used
  // twice is told apart by its unit.
  EXPECT_EQ(points[0],
            "quorvel4_hk,station=gs1 Bus\\ (V)=12.34,Heater=1,Mode=0,Counter=200,Wheel\\ (rpm)=4660,"
            "Temperature\\ (°C)=-30,Clock\\ (s)=850471200,Trim=-2,Wheel\\ flag=0,Bus\\ (mA)=40,Spare=5,"
            "Last\\ byte=0.255 1797156000");
}

TEST(TlmOtherDefinition, CheckNamesChannelsByTheirIndexInTheDefinition) {
  TwelveChannelsPass pass;
  const std::string limits = (pass.dir / "limits.ini").string();
  // Bus (mA) is 40 in every record: above its red high of 35.
  ASSERT_TRUE(WriteFile(limits, "9  -  -  30  35   Bus (mA)\n3  100  150  250  300\n"));
  const test::ToolRun run = RunTlm(
      {"check", pass.kss, "--limits", limits, "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const std::vector<std::string> lines = test::SplitLines(run.out, "\r\n");
  ASSERT_EQ(lines.size(), 9u) << run.out;
  EXPECT_EQ(lines[1], "1;2026-12-13T10:00:00Z;9;Bus (mA);40;RED_HIGH");
  EXPECT_EQ(lines[8], "8;2026-12-13T10:01:03Z;9;Bus (mA);40;RED_HIGH");
  EXPECT_NE(run.err.find("  9 Bus (mA): 8 records, worst RED_HIGH 40"), std::string::npos) << run.err;

  // Channel 12 is the built-in definition's, not this one's.
  ASSERT_TRUE(WriteFile(limits, "12  -  -  1  2\n"));
  const test::ToolRun beyond = RunTlm(
      {"check", pass.kss, "--limits", limits, "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  EXPECT_EQ(beyond.exit_code, 1);
  EXPECT_EQ(beyond.err, "quorvel-tlm: error: " + limits + " line 1: channel 12 is outside 0..11\n");
  // With the built-in definition the same file is good.
  const test::ToolRun built_in = RunTlm({"check", pass.kss, "--limits", limits}, pass.dir.path());
  EXPECT_NE(built_in.exit_code, 1) << built_in.err;
}

TEST(TlmOtherDefinition, PassesTakeTheOnboardTimesFromTheDefinitionsClock) {
  TwelveChannelsPass pass;
  const test::ToolRun run =
      RunTlm({"passes", pass.kss, "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> lines = test::SplitLines(run.out, "\r\n");
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[1].find(";2026-12-13T10:00:00Z;2026-12-13T10:01:03Z;"), std::string::npos) << lines[1];
}

TEST(TlmOtherDefinition, ExplainSpellsOutEveryFieldOfTheDefinition) {
  TwelveChannelsPass pass;
  const test::ToolRun run = RunTlm(
      {"explain", pass.kss, "--record", "2", "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string table =
      "channel;caption;bit;bits;raw_hex;raw;value\n"
      "0;Bus;1;12;4D3;1235;12.35\n"
      "1;Heater;13;1;1;1;1\n"
      "2;Mode;14;3;1;1;1\n"
      "3;Counter;17;8;C8;200;200\n"
      "4;Wheel;25;16;3412;4660;4660\n"  // the bits as they stand, the number little-endian
      "5;Temperature;41;10;064;100;-30\n"
      "6;Clock;51;32;32B12921;850471201;850471201\n"
      "7;Trim;83;5;1E;-2;-2\n"
      "8;Wheel flag;25;1;0;0;0\n"
      "9;Bus;88;12;064;100;40\n"
      "10;Spare;100;4;5;5;5\n"
      "11;Last byte;1001;8;FF;255;0.255\n"
      "\n";
  EXPECT_EQ(run.out.substr(0, table.size()), table);
}

TEST(TlmOtherDefinition, SummaryReadsTheSameFramesWithAnyDefinition) {
  TwelveChannelsPass pass;
  const test::ToolRun other =
      RunTlm({"summary", pass.kss, "--definitions", test::TwelveChannelsFile()}, pass.dir.path());
  const test::ToolRun built_in = RunTlm({"summary", pass.kss}, pass.dir.path());
  ASSERT_EQ(other.exit_code, 0) << other.err;
  EXPECT_EQ(other.out, built_in.out);
}

// A definition file that does not read stops every command before it reads
// or writes anything: status 2 and the file's one error line.
TEST(TlmOtherDefinition, AFileThatDoesNotReadIsRefusedByEveryCommand) {
  TwelveChannelsPass pass;
  const std::string bad = (pass.dir / "bad.toml").string();
  ASSERT_TRUE(
      WriteFile(bad,
                "[definition]\nname = \"x\"\nversion = \"1\"\n\n[[channel]]\ncaption = \"A\"\nbit = 1\n"
                "bits = 40\n"));
  const std::string limits = (pass.dir / "limits.ini").string();
  ASSERT_TRUE(WriteFile(limits, "0 - - 1 2\n"));
  const std::string csv = (pass.dir / "out.csv").string();
  const std::vector<std::vector<std::string>> commands{
      {"decode", pass.kss, "--csv", csv},
      {"summary", pass.kss},
      {"check", pass.kss, "--limits", limits, "--csv", csv},
      {"passes", pass.kss, "--csv", csv},
      {"explain", pass.kss},
      {"listen", "--port", "1", "--csv", csv},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0]);
    args.insert(args.end(), {"--definitions", bad});
    const test::ToolRun run = RunTlm(args, pass.dir.path());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = test::SplitLines(run.err, "\n");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("quorvel-tlm: error: " + bad + ":8:")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(csv));
  }
  const test::ToolRun missing =
      RunTlm({"decode", pass.kss, "--definitions", (pass.dir / "none.toml").string()}, pass.dir.path());
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("none.toml"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace quorvel
