// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm passes end to end: a folder of recordings listed one line each,
// in the order of their receive times, with what cannot be read named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/capture_writer.h"
#include "output/pass_summary.h"
#include "tests/input/recording_fixtures.h"
#include "tests/special_files.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::ReadWholeFile;
using test::RunTlm;
using test::TempDir;
using test::TestBlocks;
using test::WriteFile;

using namespace std::chrono_literals;

constexpr UnixMillis kMorning{1'773'484'927'250ms};  // 2026-03-14T10:42:07.250Z

Bytes Capture(UnixMillis first, unsigned seed) {
  Bytes out;
  UnixMillis at = first;
  for (const Bytes& block : TestBlocks(seed, 5)) {
    AppendCapturedFrame(out, at, 0, block);
    at += 2'500ms;
  }
  return out;
}

// The line the library gives for one file.
std::string Line(const std::string& path, const LimitsTable* limits = nullptr) {
  const PassScan scan = ScanPassFile(path, nullptr, limits);
  EXPECT_TRUE(scan.summary) << scan.error;
  std::string line;
  if (scan.summary) AppendPassCsvLine(line, *scan.summary);
  return line;
}

std::string Header() {
  std::string header;
  AppendPassCsvHeader(header);
  return header;
}

struct Folder {
  TempDir dir;
  std::string path;
  Folder() {
    path = (dir / "captures").string();
    std::filesystem::create_directory(path);
    // Named so that name order and time order differ.
    EXPECT_TRUE(WriteFile(dir / "captures" / "a-evening.kss", Capture(kMorning + 8h, 10)));
    EXPECT_TRUE(WriteFile(dir / "captures" / "b-morning.KSS", Capture(kMorning, 20)));
    EXPECT_TRUE(WriteFile(dir / "captures" / "plain.kss", test::KissRecording(TestBlocks(30, 2))));
    EXPECT_TRUE(WriteFile(dir / "captures" / "notes.txt", "antenna rotator greased\n"));
    EXPECT_TRUE(WriteFile(dir / "captures" / "readme.md", "not listed\n"));
  }
  std::string operator/(const char* name) const { return path + "/" + name; }
};

TEST(TlmPasses, ListsAFolderByReceiveTimeAndNamesWhatCannotBeRead) {
  Folder f;
  // A folder named like a capture is no capture.
  std::filesystem::create_directory(f / "broken.kss");

  const test::ToolRun run = RunTlm({"passes", f.path}, f.dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "quorvel-tlm: error: skipped " + (f / "broken.kss") + ": a folder, not a regular file\n");
  // Receive times first, earliest first; files without them last, by path.
  EXPECT_EQ(run.out, Header() + Line(f / "b-morning.KSS") + Line(f / "a-evening.kss") +
                         Line(f / "notes.txt") + Line(f / "plain.kss"));
  EXPECT_NE(run.out.find(f / "notes.txt" + ";;;;0;0;0;0;0;0;0;;;;\r\n"), std::string::npos);

  // Files named one by one, a missing one among them.
  const std::string missing = f / "missing.kss";
  const test::ToolRun named = RunTlm({"passes", f / "plain.kss", missing, f / "a-evening.kss"}, f.dir.path());
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(named.err, "quorvel-tlm: error: cannot open " + missing + ": No such file or directory\n");
  EXPECT_EQ(named.out, Header() + Line(f / "a-evening.kss") + Line(f / "plain.kss"));
}

// What is named like a recording but is no file (a FIFO nobody writes to, a
// socket, a device, a folder) is never opened: named and passed over, found
// in a folder or named alone. The unsent files a sender leaves in the
// capture folder hold frames of passes already listed: a folder's list
// leaves them out, though one named alone is listed as asked.
TEST(TlmPasses, SpecialFilesAreNamedWithoutWaitingAndUnsentFilesAreNoPasses) {
  Folder f;
  const std::vector<test::SpecialFile> special = test::MakeSpecialFiles(f.path, ".kss");
  ASSERT_EQ(special.size(), 4u);
  const std::string unsent = f / "quorvel-sids-unsent-20260314-104207.txt";
  ASSERT_TRUE(WriteFile(unsent, test::FrameList(TestBlocks(40, 1), kMorning)));
  ASSERT_TRUE(WriteFile(f / "quorvel-unsent-20260314-104207.lp", "quorvel4_hk,station=x a=1 1\n"));

  const test::ToolRun run = RunTlm({"passes", f.path}, f.dir.path(), {}, 20s);
  ASSERT_FALSE(run.timed_out) << "waited for a FIFO";
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, Header() + Line(f / "b-morning.KSS") + Line(f / "a-evening.kss") + Line(f / "notes.txt") +
                         Line(f / "plain.kss"));
  for (const test::SpecialFile& s : special) {
    EXPECT_NE(run.err.find("error: skipped " + (f / s.name.c_str()) + ": " + s.kind + ", not a regular file\n"),
              std::string::npos)
        << run.err;
  }

  const std::string fifo = f / "fifo.kss";
  const test::ToolRun named = RunTlm({"passes", unsent, fifo}, f.dir.path(), {}, 20s);
  ASSERT_FALSE(named.timed_out) << "waited for a FIFO";
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(named.out, Header() + Line(unsent));
  EXPECT_NE(named.out.find(unsent + ";2026-03-14T10:42:07.000Z;"), std::string::npos) << named.out;
  EXPECT_EQ(named.err, "quorvel-tlm: error: skipped " + fifo + ": a FIFO, not a regular file\n");
}

TEST(TlmPasses, CountsOutOfLimitsAndWritesTheListIntoTheFolderItLists) {
  Folder f;
  // The test blocks tag their records 4 * seed + frame in one channel: the
  // evening's 40..59, the morning's 80..99.
  const std::string limits_path = (f.dir / "limits.ini").string();
  ASSERT_TRUE(WriteFile(limits_path, "# channel red_low yellow_low yellow_high red_high\n" +
                                         std::to_string(test::kTagChannel) + " - - 50 90\n"));
  const LimitsParseResult limits = ParseLimitsFile(limits_path, BuiltInDefinition().channelCount());
  ASSERT_TRUE(limits.ok()) << limits.error;

  const std::string out = f / "passes.txt";
  const std::string expected = Header() + Line(f / "b-morning.KSS", &*limits.table) +
                               Line(f / "a-evening.kss", &*limits.table) +
                               Line(f / "notes.txt", &*limits.table) + Line(f / "plain.kss", &*limits.table);
  // A second run finds the first one's list in the folder and leaves it out.
  for (int run_number = 1; run_number <= 2; ++run_number) {
    const test::ToolRun run = RunTlm({"passes", f.path, "--limits", limits_path, "--csv", out}, f.dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWholeFile(out), expected) << "run " << run_number;
  }
  // 91..99 red, 51..90 yellow.
  EXPECT_TRUE(Line(f / "b-morning.KSS", &*limits.table).ends_with(";9;11\r\n"));
  EXPECT_TRUE(Line(f / "a-evening.kss", &*limits.table).ends_with(";0;9\r\n"));
  EXPECT_TRUE(Line(f / "notes.txt", &*limits.table).ends_with(";0;0\r\n"));
}

TEST(TlmPasses, UsageAndLimitsErrors) {
  Folder f;
  EXPECT_EQ(RunTlm({"passes"}, f.dir.path()).exit_code, 2);
  EXPECT_EQ(RunTlm({"passes", f.path, "--bogus"}, f.dir.path()).exit_code, 2);
  // The list may not replace a recording it lists.
  const test::ToolRun replace = RunTlm({"passes", f / "plain.kss", "--csv", f / "plain.kss"}, f.dir.path());
  EXPECT_EQ(replace.exit_code, 2);
  EXPECT_NE(replace.err.find("would replace the input"), std::string::npos) << replace.err;

  const std::string bad = (f.dir / "limits.ini").string();
  ASSERT_TRUE(WriteFile(bad, "4 3.5 3.3 4.15 4.25\n"));  // out of order
  const test::ToolRun run = RunTlm({"passes", f.path, "--limits", bad}, f.dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(bad + " line 1"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace quorvel
