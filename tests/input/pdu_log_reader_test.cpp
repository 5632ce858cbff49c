// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/pdu_log_reader.h"

#include <gtest/gtest.h>

#include "input/recording.h"

#include <algorithm>
#include <string>
#include <vector>

#include "decode/session.h"
#include "decode/time_services.h"
#include "tests/input/recording_fixtures.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::AsBytes;
using test::DumpLines;
using test::NewStylePacket;
using test::OldStylePacket;
using test::TestBlock;

struct LogRead {
  PduLogScan result;
  std::vector<Bytes> blocks;
};

// Reads a log in slices of `chunk` bytes (0: all at once); `length` carries
// over from an earlier log when given.
LogRead ReadLog(const std::string& text, std::size_t chunk = 0, PduLength* carried = nullptr) {
  std::vector<Bytes> blocks;
  PduLength fresh;
  PduLength& length = carried != nullptr ? *carried : fresh;
  PduLogReader reader(
      [&blocks](const Frame& f) { blocks.emplace_back(f.data.begin(), f.data.end()); },
      length, DetectLineEnd(AsBytes(text)));
  if (chunk == 0) chunk = text.size();
  // The last slice ends with the text: a span may not reach past its end.
  for (std::size_t at = 0; at < text.size(); at += chunk)
    reader.Feed(AsBytes(text).subspan(at, std::min(chunk, text.size() - at)));
  return {reader.Finish(), std::move(blocks)};
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(PduLogReader, RebuildsPacketsOfBothPrintersWithEitherLineEnd) {
  const Bytes a = TestBlock(1), b = TestBlock(2);
  for (const char* eol : {"\n", "\r\n"}) {
    const std::string log = OldStylePacket(a, eol) + "some other line" + eol + NewStylePacket(b, eol);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{57}}) {
      const LogRead r = ReadLog(log, chunk);
      EXPECT_EQ(r.blocks, (std::vector<Bytes>{a, b}))
          << "eol " << (eol[0] == '\r' ? "CR LF" : "LF") << ", chunk " << chunk;
      EXPECT_EQ(r.result.packets_decoded, 2u);
      EXPECT_EQ(r.result.packets_skipped, 0u);
    }
  }
}

TEST(PduLogReader, ABareLfInACrLfLogStaysInsideItsLine) {
  const Bytes a = TestBlock(3);
  std::string log = OldStylePacket(a, "\r\n");
  // Join the dump line of offset 0x20 to the line before it with a bare LF:
  // it is no longer a line of its own, so its 16 bytes are missing.
  log = Replace(log, " \r\n0020:", " \n0020:");
  const LogRead r = ReadLog(log);
  EXPECT_TRUE(r.blocks.empty());
  EXPECT_EQ(r.result.skipped_incomplete, 1u);
  EXPECT_EQ(r.result.packets_decoded, 0u);
  EXPECT_EQ(r.result.packets_skipped, 1u);
}

TEST(PduLogReader, SkipsPacketsThatCannotBeWholeAndKeepsTheOthersClean) {
  const Bytes good = TestBlock(4), next = TestBlock(5);
  struct Case {
    const char* what;
    std::string bad;
    std::size_t PduLogScan::*reason;
  };
  std::string dropped_line = OldStylePacket(TestBlock(6));
  {
    // Remove the dump line at offset 0x30.
    const std::size_t at = dropped_line.find("0030:");
    dropped_line.erase(at, dropped_line.find('\n', at) + 1 - at);
  }
  const Bytes seven = TestBlock(7);
  const Bytes short_packet(seven.begin(), seven.begin() + 300);
  std::string unclosed = OldStylePacket(TestBlock(8));
  unclosed.erase(unclosed.rfind("***"));
  unclosed.erase(unclosed.find_last_not_of('*') + 1);

  const std::vector<Case> cases = {
      {"a missing dump line", dropped_line, &PduLogScan::skipped_incomplete},
      {"an announced length other than 600", OldStylePacket(short_packet),
       &PduLogScan::skipped_wrong_length},
      {"printing disabled", NewStylePacket(TestBlock(9), "\n", true),
       &PduLogScan::skipped_printing_disabled},
      {"a packet with no closing line", unclosed, &PduLogScan::skipped_unclosed},
      {"a length that does not fit 16 bits", Replace(OldStylePacket(TestBlock(10)), "= 600", "= 70000"),
       &PduLogScan::skipped_wrong_length},
  };
  for (const Case& c : cases) {
    // The bad packet stands between two good ones whose bytes must not mix with it.
    const LogRead r = ReadLog(OldStylePacket(good) + c.bad + NewStylePacket(next));
    EXPECT_EQ(r.blocks, (std::vector<Bytes>{good, next})) << c.what;
    EXPECT_EQ(r.result.*c.reason, 1u) << c.what;
    EXPECT_EQ(r.result.packets_skipped, 1u) << c.what;
    EXPECT_EQ(r.result.packets_decoded, 2u) << c.what;
  }
}

TEST(PduLogReader, ReadsDumpValuesBetweenAnyBlanksButNoGarbage) {
  const Bytes a = TestBlock(11);
  const std::string log = OldStylePacket(a);
  // Two blanks after the colon do not shift the bytes of the line.
  EXPECT_EQ(ReadLog(Replace(log, "0040: ", "0040:  ")).blocks, std::vector<Bytes>{a});

  // A value that is not a hexadecimal byte sets nothing, so the packet is incomplete.
  const std::string line40 = log.substr(log.find("0040:"), 9);  // "0040: xx "
  const LogRead bad = ReadLog(Replace(log, line40, "0040: zz "));
  EXPECT_TRUE(bad.blocks.empty());
  EXPECT_EQ(bad.result.skipped_incomplete, 1u);

  // A line starting with "0" that is not a dump line ("0 errors") stores nothing.
  const LogRead noise = ReadLog(Replace(log, "contents = \n", "contents = \n0 00 00 00\n0.5 s\n"));
  EXPECT_EQ(noise.blocks, std::vector<Bytes>{a});
}

TEST(PduLogReader, DumpLinesCountOnlyWhileTheLengthIs600AndTheLengthCarriesOver) {
  const Bytes a = TestBlock(12), b = TestBlock(13);
  // A log without a length line: its dump lines count only if an earlier log
  // announced 600.
  const std::string bare = DumpLines(b, "\n") + std::string(35, '*') + "\n";
  const LogRead alone = ReadLog(bare);
  EXPECT_TRUE(alone.blocks.empty());
  EXPECT_EQ(alone.result.skipped_wrong_length, 1u);

  PduLength carried;
  EXPECT_EQ(ReadLog(OldStylePacket(a), 0, &carried).blocks, std::vector<Bytes>{a});
  EXPECT_EQ(carried.announced, 600);
  EXPECT_EQ(ReadLog(bare, 0, &carried).blocks, std::vector<Bytes>{b});

  // A length line in upper case is not one.
  const LogRead upper = ReadLog(Replace(OldStylePacket(a), "pdu_length", "PDU_LENGTH"));
  EXPECT_TRUE(upper.blocks.empty());
}

TEST(PduLogReader, ClosingLinesWithoutAPacketHandNothingOn) {
  const Bytes a = TestBlock(14);
  const std::string stars = std::string(40, '*') + "\n";
  const LogRead r = ReadLog(stars + OldStylePacket(a) + stars + stars);
  EXPECT_EQ(r.blocks, std::vector<Bytes>{a}) << "the packet is not handed on a second time";
  EXPECT_EQ(r.result.packets_skipped, 0u);
  const PduLogScan empty = ReadLog("").result;
  EXPECT_EQ(empty.packets_decoded + empty.packets_skipped, 0u);
}

TEST(PduLogReader, LongLinesAreNotHeldWhole) {
  const Bytes a = TestBlock(15);
  const std::string noise(3 * PduLogReader::kMaxLineLength, 'x');
  const LogRead r = ReadLog(noise + "\n" + OldStylePacket(a) + noise, 1000);
  EXPECT_EQ(r.blocks, std::vector<Bytes>{a});
}

TEST(PduLogReader, ReadsTheAnnouncedLengthFromThe14thCharacter) {
  struct Case {
    const char* line;
    int length;
  };
  const Case cases[] = {
      {"pdu_length = 600", 600},
      {"pdu length =        600 bytes", 600},
      {"pdu length =        600 bytes (printing disabled)", 600},
      {"pdu_length = 600.5", 600},  // half to even
      {"pdu_length = 601.5", 602},
      {"pdu_length = +42", 42},
      {"pdu_length = -3", -3},
      {"pdu_length =", 0},
      {"pdu_length = n/a", 0},
      {"xx pdu_length = 600", 0},  // the position is fixed
      {"pdu_length = 70000", PduLength::kUnreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAnnouncedLength(c.line), c.length) << c.line;
}

TEST(PduLogReader, FillsTheSessionWithoutAnApidSummary) {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock);
  PduLength length;
  const std::string log = OldStylePacket(TestBlock(16)) + NewStylePacket(TestBlock(17));
  const RecordingOutcome r = test::LoadPduLog(AsBytes(log), session, length);
  EXPECT_EQ(r.records, 8u);
  EXPECT_EQ(session.RecordCount(), 8u);
  EXPECT_EQ(session.statistics_lines().size(), 2u);
  EXPECT_EQ(r.statistics_lines, 2u);
}

}  // namespace
}  // namespace quorvel
