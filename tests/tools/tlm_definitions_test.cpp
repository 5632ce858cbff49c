// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm definitions end to end: the built-in definition printed as the
// shipped file and read back, a station's edited copy checked, refused with
// its FILE:LINE:COLUMN line, and converted to a sheet and back.
#include <gtest/gtest.h>

#include <string>

#include "tests/temp_files.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::RunTlm;
using test::TempDir;

const std::string kShipped = std::string(QUORVEL_SAMPLES_DIR) + "/../definitions/quorvel4.toml";

TEST(TlmDefinitions, PrintsTheBuiltInDefinitionAsShippedAndChecksItBack) {
  TempDir dir;
  const test::ToolRun printed = RunTlm({"definitions"}, dir.path());
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(printed.out, test::ReadWholeFile(kShipped));
  EXPECT_EQ(printed.err, "");

  // A station's copy, printed to a file and checked.
  ASSERT_TRUE(test::WriteFile(dir / "station.toml", printed.out));
  const test::ToolRun checked = RunTlm({"definitions", (dir / "station.toml").string()}, dir.path());
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.out, "QUORVEL-4 housekeeping 2018-02-25: 110 channels\n");
}

TEST(TlmDefinitions, AFaultyFileGivesItsLineOnStandardErrorAndStatus2) {
  TempDir dir;
  const std::string path = (dir / "bad.toml").string();
  ASSERT_TRUE(test::WriteFile(path,
                              "[definition]\nname = \"N\"\nversion = \"1\"\n\n[[channel]]\ncaption = \"A\"\n"
                              "bit = 1\nbits = 40\n"));
  const test::ToolRun run = RunTlm({"definitions", path}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, path + ":8:8: bits must be 1..32, not 40\n");

  // The same for --to-csv of it.
  const test::ToolRun to_csv = RunTlm({"definitions", path, "--to-csv"}, dir.path());
  EXPECT_EQ(to_csv.exit_code, 2);
  EXPECT_EQ(to_csv.err, path + ":8:8: bits must be 1..32, not 40\n");

  // A file that is not there cannot be read: an input error.
  const test::ToolRun missing = RunTlm({"definitions", (dir / "none.toml").string()}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("none.toml: cannot be read"), std::string::npos) << missing.err;
}

TEST(TlmDefinitions, ASheetEditedAndReadBackBecomesADefinition) {
  TempDir dir;
  const test::ToolRun sheet = RunTlm({"definitions", "--to-csv"}, dir.path());
  ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
  EXPECT_TRUE(
      sheet.out.starts_with("name;QUORVEL-4 housekeeping\nversion;2018-02-25\ncaption;unit;bit;bits;"))
      << sheet.out.substr(0, 200);

  // The sheet as it is gives a definition that checks like the built-in one.
  ASSERT_TRUE(test::WriteFile(dir / "sheet.csv", sheet.out));
  const test::ToolRun toml = RunTlm({"definitions", "--from-csv", (dir / "sheet.csv").string()}, dir.path());
  ASSERT_EQ(toml.exit_code, 0) << toml.err;
  ASSERT_TRUE(test::WriteFile(dir / "back.toml", toml.out));
  const test::ToolRun back_sheet =
      RunTlm({"definitions", (dir / "back.toml").string(), "--to-csv"}, dir.path());
  EXPECT_EQ(back_sheet.out, sheet.out);

  // A corrected battery scale in the sheet reaches the definition.
  std::string edited = sheet.out;
  const std::string row = "Battery #0;V;16;12;false;false;0.00337252651687956;";
  const std::size_t at = edited.find(row);
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, row.size(), "Battery #0;V;16;12;false;false;0,0034;");
  ASSERT_TRUE(test::WriteFile(dir / "edited.csv", edited));
  const test::ToolRun corrected =
      RunTlm({"definitions", "--from-csv", (dir / "edited.csv").string()}, dir.path());
  ASSERT_EQ(corrected.exit_code, 0) << corrected.err;
  EXPECT_NE(
      corrected.out.find("caption = \"Battery #0\"\nunit = \"V\"\nbit = 16\nbits = 12\nscale = 0.0034\n"),
      std::string::npos);

  // A faulty sheet: its line, status 2.
  ASSERT_TRUE(test::WriteFile(dir / "bad.csv", "name;N\nversion;1\ncaption;unit\n"));
  const test::ToolRun bad = RunTlm({"definitions", "--from-csv", (dir / "bad.csv").string()}, dir.path());
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, (dir / "bad.csv").string() + ":3:13: column 3 of the header must be bit\n");
}

TEST(TlmDefinitions, UsageErrors) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"definitions", "--from-csv"},
        std::vector<std::string>{"definitions", "--to-csv", "--from-csv", "x.csv"},
        std::vector<std::string>{"definitions", "a.toml", "b.toml"}}) {
    const test::ToolRun run = RunTlm(args, dir.path());
    EXPECT_EQ(run.exit_code, 2) << args.size() << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace quorvel
