// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm explain end to end: the built program on recordings of every
// kind holding a packet whose fields were worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "tests/decode/decode_test_support.h"
#include "tests/decode/hand_packet.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

using test::RunTlm;
using test::SplitLines;
using test::TempDir;

// One housekeeping frame carrying the hand-made packet, then three of other APIDs.
Bytes HandPacketBlock() {
  // The block holds one housekeeping frame followed by three frames of other APIDs; the hand-made
  // packet is then written over the housekeeping frame's packet bytes.
  Bytes block = BuildBlock({test::HousekeepingFrame(0), test::OtherFrame(1), test::OtherFrame(2), test::OtherFrame(3)});
  const auto packet = test::HandPacket();
  // The packet overwrites the block from index 4 + kPacketFirstByte - 1 onward, leaving the other
  // frames' bytes to BuildBlock.
  std::copy(packet.begin(), packet.end(), block.begin() + 4 + kPacketFirstByte - 1);
  return block;
}

// The hand-made packet's record first, then eight of random values.
std::vector<Bytes> ExplainBlocks() {
  std::vector<Bytes> blocks{HandPacketBlock()};
  // Each random block yields four records, so these two add eight to the hand block's one: nine
  // records in all.
  for (Bytes& b : test::TestBlocks(5, 2)) blocks.push_back(std::move(b));
  return blocks;
}

TEST(TlmExplain, ReadsTheFieldsOfAnyKindOfRecordingAsWorkedOutByHand) {
  TempDir dir;
  const std::vector<Bytes> blocks = ExplainBlocks();
  ASSERT_TRUE(test::WriteFile(dir / "pass.kss", test::KissRecording(blocks)));
  ASSERT_TRUE(test::WriteFile(dir / "pass.txt", test::MixedStyleLog(blocks)));
  ASSERT_TRUE(test::WriteFile(dir / "pass.frames", test::FrameList(blocks, InstantOfStamp(1772373787250ULL))));

  const test::ToolRun kss = RunTlm({"explain", (dir / "pass.kss").string()}, dir.path());
  ASSERT_EQ(kss.exit_code, 0) << kss.err;
  EXPECT_EQ(kss.err, "");
  const std::vector<std::string> lines = SplitLines(kss.out, "\n");
  // The output is a header, one line per each of the 110 channels, a blank line, then eight
  // hex-dump lines of the packet's 126 bytes (0x70 + 14).
  ASSERT_EQ(lines.size(), 1u + 110u + 1u + 8u);
  // Fields count bits from 1, most significant first. Battery #0 at bit 16 for 12 bits takes the
  // last bit of C5 (1), all of 4B (0100 1011) and the top three of 9F (100), giving 1010 0101 1100
  // = A5C = 2652.
  for (const char* line : {"channel;caption;bit;bits;raw_hex;raw;value",
                           "0;Solar array bus;1;12;ABC;2748;4.451153093208",
                           "4;Battery #0;16;12;A5C;2652;8.94394032276459",
                           "52;Onboard time UTC;268;32;FFFFFFFF;-1;-1",
                           "53;OBDH uptime;300;32;80000001;-2147483647;-2147483647",
                           "109;Desired quatern SC;989;16;BEEF;48879;4.8879",
                           "", "0000: AB C5 4B 9F 00 00 00 00 00 00 00 00 00 00 00 00",
                           "0070: 00 00 00 00 00 00 00 00 00 00 00 0B EE F5"}) {
    // Only presence is checked, so the order of these lines is not asserted.
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }

  // The same packet read from a hex-dump log and from a frame list, and
  // --record 1 is the default.
  for (const char* name : {"pass.txt", "pass.frames"}) {
    // Passing --record 1 explicitly and matching the default run's output shows that record 1 is
    // the default.
    const test::ToolRun other = RunTlm({"explain", (dir / name).string(), "--record", "1"}, dir.path());
    EXPECT_EQ(other.exit_code, 0) << name << ": " << other.err;
    EXPECT_EQ(other.out, kss.out) << name;
  }
}

// Every value is the one decode writes into the CSV for the same record.
TEST(TlmExplain, ValuesAreTheCsvsOfTheSameRecord) {
  TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir / "pass.kss", test::KissRecording(ExplainBlocks())));
  const test::ToolRun csv = RunTlm({"decode", (dir / "pass.kss").string()}, dir.path());
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const std::vector<std::string> csv_lines = SplitLines(csv.out, "\r\n");
  // decode ends its lines with CRLF, while explain uses a bare newline; this CSV has a header and
  // nine records.
  ASSERT_EQ(csv_lines.size(), 1u + 9u);

  for (int record : {1, 2, 9}) {
    SCOPED_TRACE(record);
    const test::ToolRun run =
        RunTlm({"explain", (dir / "pass.kss").string(), "--record", std::to_string(record)}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> columns = SplitLines(csv_lines[static_cast<std::size_t>(record)], ";");
    const std::vector<std::string> lines = SplitLines(run.out, "\n");
    ASSERT_GE(lines.size(), 111u);
    for (int k = 0; k < BuiltInDefinition().channelCount(); ++k) {
      const std::string& line = lines[static_cast<std::size_t>(k) + 1];
      // The last field of explain line k + 1 (after its header) must equal CSV column k + 1, for
      // every channel of the built-in definition.
      EXPECT_EQ(line.substr(line.rfind(';') + 1), columns[static_cast<std::size_t>(k) + 1]) << line;
    }
  }
}

TEST(TlmExplain, ARecordThatDoesNotExistIsAUsageError) {
  TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir / "pass.kss", test::KissRecording(ExplainBlocks())));
  ASSERT_TRUE(test::WriteFile(dir / "empty.kss", Bytes{}));
  const std::string pass = (dir / "pass.kss").string();
  const std::string empty = (dir / "empty.kss").string();
  struct Case {
    std::vector<std::string> args;
    std::string error;  // part of standard error
  };
  // 18446744073709551615 is the largest 64-bit unsigned value; it still gets the "holds 9 records"
  // reply. Record 0 and a non-number are refused by the option parser instead.
  for (const Case& c : std::vector<Case>{
           {{"explain", pass, "--record", "10"}, "record 10 does not exist: " + pass + " holds 9 records"},
           {{"explain", pass, "--record", "18446744073709551615"}, " holds 9 records"},
           {{"explain", empty}, "record 1 does not exist: " + empty + " holds no records"},
           {{"explain", pass, "--record", "0"}, "--record"},
           {{"explain", pass, "--record", "x"}, "--record"},
           {{"explain"}, "file"},
       }) {
    SCOPED_TRACE(c.args.back());
    const test::ToolRun run = RunTlm(c.args, dir.path());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  // An unreadable file is an input error with status 1, unlike the usage errors above, which exit
  // with status 2.
  const test::ToolRun missing = RunTlm({"explain", (dir / "gone.kss").string()}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("gone.kss"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace quorvel
