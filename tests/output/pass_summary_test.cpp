// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/pass_summary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "output/capture_writer.h"
#include "tests/decode/decode_test_support.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel {
namespace {

using test::Join;
using test::TempDir;
using test::WriteFile;

constexpr double k104205 = 826'800'125.0;            // 2026-03-14 10:42:05 in onboard seconds
using namespace std::chrono_literals;

constexpr UnixMillis kRx{1'773'484'927'250ms};  // 2026-03-14T10:42:07.250Z

// A block of four housekeeping frames with these master-channel counts, the
// records one onboard second apart from `onboard`.
Bytes Block(const std::array<std::uint8_t, 4>& mc, double onboard) {
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < 4; ++f) {
    frames[f] = test::HousekeepingFrame(static_cast<std::int64_t>(f));
    frames[f].mc = mc[f];
    frames[f].raw[test::OnboardTimeChannel()] =
        RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), onboard + static_cast<double>(f));
  }
  return BuildBlock(frames);
}

// Block n of a pass: counts 4n to 4n+3, onboard from 10:42:05 + n minutes.
Bytes Numbered(int n) {
  const auto c = static_cast<std::uint8_t>(4 * n);
  return Block({c, static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(c + 2),
                static_cast<std::uint8_t>(c + 3)},
               k104205 + 60.0 * n);
}

Bytes Foreign() {
  Bytes b = Numbered(9);
  b[0] = kForeignBlockMark;
  return b;
}

// One line of the CSV for the summary of `path`.
std::string ScanLine(const std::string& path, const LimitsTable* limits = nullptr) {
  const PassScan scan = ScanPassFile(path, nullptr, limits);
  EXPECT_TRUE(scan.summary.has_value()) << scan.error;
  if (!scan.summary) return {};
  std::string line;
  AppendPassCsvLine(line, *scan.summary);
  return line;
}

TEST(PassSummary, ReadsEveryKindWithAndWithoutReceiveTimes) {
  TempDir dir;
  // A plain KISS file: two blocks, a short frame, a foreign block and a
  // frame longer than a block, whose first 600 bytes count.
  const Bytes long_frame = Join(Numbered(2), Bytes(100, 0x55));
  const Bytes kiss = Join(KissEncode(Numbered(0)), KissEncode(Numbered(1)), KissEncode(Bytes(100, 0x11)),
                          KissEncode(Foreign()), KissEncode(long_frame));
  // The same frames captured, a timestamp frame before each; the third
  // stamp is earlier than the second (a clock set back): first and last go
  // by file order.
  Bytes capture;
  AppendCapturedFrame(capture, kRx, 0, Numbered(0));
  AppendCapturedFrame(capture, kRx + 2'500ms, 0, Numbered(1));
  AppendCapturedFrame(capture, kRx + 1'000ms, 0, Bytes(100, 0x11));
  AppendCapturedFrame(capture, kRx + 7'500ms, 0, Foreign());
  AppendCapturedFrame(capture, kRx + 10'999ms, 0, long_frame);
  // A frame list: lines 1.25 s apart from 10:42:07.000, even lines written
  // without their milliseconds (so the third reads 10:42:09, not 09.500).
  const std::string frame_list = test::FrameList({Numbered(0), Numbered(1), Numbered(2)}, kRx - 250ms);
  // A log: two packets decoded, one printed without its bytes (skipped).
  const std::string log = test::OldStylePacket(Numbered(0)) + test::NewStylePacket(Numbered(1), "\n", true) +
                          test::NewStylePacket(Numbered(1));
  ASSERT_TRUE(WriteFile(dir / "plain.kss", kiss));
  ASSERT_TRUE(WriteFile(dir / "capture.kss", capture));
  ASSERT_TRUE(WriteFile(dir / "list.txt", frame_list));
  ASSERT_TRUE(WriteFile(dir / "dump.txt", log));
  ASSERT_TRUE(WriteFile(dir / "capture-without-name", capture));  // the kind told by content

  struct Case {
    const char* name;
    std::string line;  // after the path
  };
  const std::vector<Case> cases = {
      {"plain.kss", ";;;;5;3;12;1;1;0;0;2026-03-14T10:42:05Z;2026-03-14T10:44:08Z;;\r\n"},
      {"capture.kss",
       ";2026-03-14T10:42:07.250Z;2026-03-14T10:42:18.249Z;10;5;3;12;1;1;0;0;2026-03-14T10:42:05Z;"
       "2026-03-14T10:44:08Z;;\r\n"},
      {"capture-without-name",
       ";2026-03-14T10:42:07.250Z;2026-03-14T10:42:18.249Z;10;5;3;12;1;1;0;0;2026-03-14T10:42:05Z;"
       "2026-03-14T10:44:08Z;;\r\n"},
      {"list.txt",
       ";2026-03-14T10:42:07.000Z;2026-03-14T10:42:09.000Z;2;3;3;12;0;0;0;0;2026-03-14T10:42:05Z;"
       "2026-03-14T10:44:08Z;;\r\n"},
      {"dump.txt", ";;;;3;2;8;1;0;0;0;2026-03-14T10:42:05Z;2026-03-14T10:43:08Z;;\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    EXPECT_EQ(ScanLine(path), path + c.line) << c.name;
  }
}

TEST(PassSummary, CountsFramesLostOverTheSummarisedBlocksOfTheFile) {
  TempDir dir;
  const auto mc = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return Block({a, b, c, d}, k104205);
  };
  // A block with three markers is neither summarised nor decoded: its
  // counts are not part of the sequence.
  Bytes three_markers = mc(200, 201, 202, 203);
  std::fill(three_markers.begin() + 450, three_markers.end(), 0);
  struct Case {
    const char* what;
    std::vector<Bytes> blocks;
    std::uint64_t gaps;
    std::uint64_t lost;
  };
  const std::vector<Case> cases = {
      {"steps of one through the wrap",
       {mc(248, 249, 250, 251), mc(252, 253, 254, 255), mc(0, 1, 2, 3)},
       0,
       0},
      {"a block lost across the wrap", {mc(248, 249, 250, 251), mc(0, 1, 2, 3)}, 1, 4},
      {"a block received twice", {mc(8, 9, 10, 11), mc(8, 9, 10, 11), mc(12, 13, 14, 15)}, 0, 0},
      {"a frame repeated inside a block", {mc(8, 9, 9, 10), mc(11, 12, 13, 14)}, 0, 0},
      {"a gap at a block's edge and one inside a block",
       {mc(0, 1, 2, 3), mc(6, 7, 8, 9), mc(10, 11, 13, 14)},
       2,
       3},
      {"an unsummarised block in between", {mc(0, 1, 2, 3), three_markers, mc(4, 5, 6, 7)}, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "pass.kss").string();
    ASSERT_TRUE(WriteFile(path, test::KissRecording(c.blocks)));
    const PassScan scan = ScanPassFile(path, nullptr, nullptr);
    ASSERT_TRUE(scan.summary) << c.what;
    EXPECT_EQ(scan.summary->mc_gaps, c.gaps) << c.what;
    EXPECT_EQ(scan.summary->frames_lost, c.lost) << c.what;
  }
}

TEST(PassSummary, CountsRecordsOutOfLimitsRedBeforeYellow) {
  const ChannelIndex kTemperature = test::Channel("PCU ext. ADC #0 (°C)");
  const ChannelIndex kWheel = test::Channel("Wheel speed X (rpm)");
  const LimitsParseResult limits = ParseLimits(
      std::to_string(kTemperature) + " 10 20 50 60\n" + std::to_string(kWheel) + " - - 5000 6000\n",
      "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(limits.ok()) << limits.error;
  // (temperature, wheel) of four records: within; red and yellow (counts as
  // red); yellow twice (counts once); both on their yellow limit (within).
  const std::array<std::pair<double, double>, 4> values = {{{30, 100}, {5, 5500}, {55, 5500}, {50, 5000}}};
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < 4; ++f) {
    frames[f] = test::HousekeepingFrame(static_cast<std::int64_t>(f));
    frames[f].raw[kTemperature] = RawForValue(BuiltInDefinition(), kTemperature, values[f].first);
    frames[f].raw[kWheel] = RawForValue(BuiltInDefinition(), kWheel, values[f].second);
  }
  TempDir dir;
  const std::string path = (dir / "pass.kss").string();
  ASSERT_TRUE(WriteFile(path, test::KissRecording({BuildBlock(frames), BuildBlock(frames)})));

  const PassScan with = ScanPassFile(path, nullptr, &*limits.table);
  ASSERT_TRUE(with.summary);
  EXPECT_EQ(with.summary->red_records, 2u);
  EXPECT_EQ(with.summary->yellow_records, 2u);
  EXPECT_EQ(PassFieldText(*with.summary, PassColumn::kRedRecords), "2");

  const PassScan without = ScanPassFile(path, nullptr, nullptr);
  ASSERT_TRUE(without.summary);
  EXPECT_EQ(PassFieldText(*without.summary, PassColumn::kRedRecords), "");
  EXPECT_EQ(PassFieldText(*without.summary, PassColumn::kYellowRecords), "");
}

TEST(PassSummary, NamesWhatCannotBeReadAndStopsWhenCancelled) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.kss");
  const std::string missing = (dir / "missing.kss").string();
  EXPECT_EQ(ScanPassFile(missing, nullptr, nullptr).error,
            "cannot open " + missing + ": " + std::strerror(ENOENT));
  // A folder named like a recording is no recording.
  const std::string folder = (dir / "folder.kss").string();
  const PassScan scan = ScanPassFile(folder, nullptr, nullptr);
  EXPECT_FALSE(scan.summary);
  EXPECT_EQ(scan.error, "skipped " + folder + ": a folder, not a regular file");

  const std::string pass = (dir / "pass.kss").string();
  ASSERT_TRUE(WriteFile(pass, test::KissRecording({Numbered(0)})));
  std::atomic<bool> cancel{true};
  const PassScan cancelled = ScanPassFile(pass, nullptr, nullptr, &cancel);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.summary);
  EXPECT_TRUE(cancelled.error.empty());
}

TEST(PassSummary, AFileWithoutReadPermissionIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
  TempDir dir;
  const std::string path = (dir / "locked.kss").string();
  ASSERT_TRUE(WriteFile(path, test::KissRecording({Numbered(0)})));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_EQ(ScanPassFile(path, nullptr, nullptr).error, "cannot open " + path + ": " + std::strerror(EACCES));
}

TEST(PassFiles, AFolderStandsForItsRecordingsInNameOrder) {
  TempDir dir;
  for (const char* name : {"b.kss", "a.TXT", "notes.md", "c.txt", "kss"})
    ASSERT_TRUE(WriteFile(dir / name, ""));
  std::filesystem::create_directory(dir / "sub.kss");
  std::filesystem::create_directory(dir / "deeper");
  ASSERT_TRUE(WriteFile(dir / "deeper" / "d.kss", ""));
  const std::string folder = dir.path().string();
  const PassFiles files = ListPassFiles({folder + "/", "given.bin"});
  EXPECT_EQ(files.files, (std::vector<std::string>{folder + "/a.TXT", folder + "/b.kss", folder + "/c.txt",
                                                   folder + "/sub.kss", "given.bin"}));
  EXPECT_TRUE(files.errors.empty());
}

// The senders leave their unsent files in the capture folder: frames of
// passes listed already, and points. A folder's list leaves them out by
// their names; one named alone stands for itself.
TEST(PassFiles, AFolderLeavesOutTheSendersUnsentFiles) {
  TempDir dir;
  for (const char* name : {"quorvel-sids-unsent-20261213-100002.txt", "quorvel-unsent-20261213-100002.lp",
                           "quorvel4-20261213-100002.kss", "my-quorvel-sids-unsent-1.txt"})
    ASSERT_TRUE(WriteFile(dir / name, ""));
  const std::string folder = dir.path().string();
  const std::string unsent = folder + "/quorvel-sids-unsent-20261213-100002.txt";
  const PassFiles files = ListPassFiles({folder, unsent});
  EXPECT_EQ(files.files, (std::vector<std::string>{folder + "/my-quorvel-sids-unsent-1.txt",
                                                   folder + "/quorvel4-20261213-100002.kss", unsent}));
}

TEST(PassCsv, HeaderOrderAndFieldsToTheCharacter) {
  std::string header;
  AppendPassCsvHeader(header);
  EXPECT_EQ(
      header,
      "file;first_rx_utc;last_rx_utc;duration_s;frames;blocks;records;short_frames;foreign_frames;mc_gaps;"
      "frames_lost;first_onboard_utc;last_onboard_utc;red_records;yellow_records\r\n");

  PassSummary a;
  a.file = "passes/a;b \"x\".kss";
  a.first_rx_ms = kRx;
  a.last_rx_ms = kRx + 1'999ms;
  a.frames = 7;
  a.red_records = 0;
  a.yellow_records = 3;
  std::string line;
  AppendPassCsvLine(line, a);
  EXPECT_EQ(line,
            "\"passes/a;b "
            "\"\"x\"\".kss\";2026-03-14T10:42:07.250Z;2026-03-14T10:42:09.249Z;1;7;0;0;0;0;0;0;;;0;3\r\n");

  // Rounded down, also backwards.
  a.last_rx_ms = kRx - 1ms;
  EXPECT_EQ(a.duration_s(), -1);
  EXPECT_EQ(IsoOnboardText(k104205 + 0.75), "2026-03-14T10:42:05Z");

  PassSummary none, early, late, tie;
  none.file = "a.txt";
  early.file = "z.kss";
  early.first_rx_ms = kRx;
  late.file = "b.kss";
  late.first_rx_ms = kRx + 1ms;
  tie.file = "y.kss";
  tie.first_rx_ms = kRx;
  std::vector<PassSummary> passes = {none, late, early, tie};
  OrderPasses(passes);
  std::vector<std::string> order;
  for (const PassSummary& p : passes) order.push_back(p.file);
  EXPECT_EQ(order, (std::vector<std::string>{"y.kss", "z.kss", "b.kss", "a.txt"}));
}

}  // namespace
}  // namespace quorvel
