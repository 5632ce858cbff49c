// SPDX-License-Identifier: GPL-3.0-or-later
// The words of quorvel-tlm's command line, to the character: the help of the
// program and of every subcommand, and the usage errors with their status.
// Scripts and the operators' notes quote them; tests/tools/data holds them
// as the program has always written them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/temp_files.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;

std::filesystem::path CommandLineData(const std::string& name) {
  return std::filesystem::path(QUORVEL_TOOLS_DATA_DIR) / "command_line" / name;
}

TEST(TlmCommandLine, HelpOfTheProgramAndEveryCommandIsWordedAsBefore) {
  TempDir dir;
  for (const std::string command :
       {"", "decode", "summary", "serve", "listen", "check", "submit", "passes", "explain", "definitions"}) {
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const test::ToolRun run = RunTlm(args, dir.path());
    const std::string expected =
        ReadWholeFile(CommandLineData("help-" + (command.empty() ? std::string("program") : command) + ".txt"));
    ASSERT_FALSE(expected.empty()) << command;
    EXPECT_EQ(run.exit_code, 0) << command;
    EXPECT_EQ(run.out, expected) << command;
    EXPECT_EQ(run.err, "") << command;
  }
}

// Errors of the parser (missing, unknown and refused values) and of the
// commands' own checks of what goes together, each with status 2. None reads
// a file: the names need not exist.
TEST(TlmCommandLine, UsageErrorsAreWordedAsBeforeWithStatus2) {
  TempDir dir;
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"no-command", {}},
      {"unknown-command", {"frobnicate"}},
      {"missing-file", {"decode"}},
      {"unknown-option", {"decode", "a.kss", "--bogus"}},
      {"option-without-value", {"decode", "a.kss", "--csv"}},
      {"format-not-a-member", {"decode", "a.kss", "--format", "xml"}},
      {"separator-refused", {"check", "a.kss", "--limits", "l.txt", "--decimal-separator", ";"}},
      {"missing-limits", {"check", "a.kss"}},
      {"port-out-of-range", {"listen", "--port", "0"}},
      {"port-not-a-number", {"serve", "a.kss", "--port", "x"}},
      {"count-zero", {"listen", "--count", "0"}},
      {"idle-zero", {"listen", "--idle", "0"}},
      {"connect-timeout-too-long", {"listen", "--connect-timeout", "86401"}},
      {"alarm-persistence-out-of-range", {"listen", "--alarm-persistence", "0"}},
      {"rate-negative", {"serve", "a.kss", "--rate", "-1"}},
      {"record-not-whole", {"explain", "a.kss", "--record", "1.5"}},
      {"station-without-influx", {"listen", "--station", "here"}},
      {"sids-without-url", {"listen", "--norad", "12345"}},
      {"submit-without-url", {"submit", "a.kss"}},
      {"definitions-both-ways", {"definitions", "a.csv", "--to-csv", "--from-csv"}},
      {"definitions-sheet-missing", {"definitions", "--from-csv"}},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = RunTlm(c.args, dir.path(), {}, std::chrono::seconds(20), test::WorkIn(dir.path()));
    const std::string expected = ReadWholeFile(CommandLineData("usage-" + c.name + ".txt"));
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_EQ(run.err, expected) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

}  // namespace
}  // namespace quorvel
