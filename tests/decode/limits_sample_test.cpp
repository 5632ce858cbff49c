// SPDX-License-Identifier: GPL-3.0-or-later
// The example limits file under samples/ against the sample pass: it parses,
// names each channel it limits, and flags a few values of the pass, red and
// yellow, without flagging the whole pass.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/limits.h"
#include "decode/session.h"
#include "input/recording.h"
#include "tests/recording_loads.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

const std::string kSamples = QUORVEL_SAMPLES_DIR;

TEST(SampleLimits, ParsesAndEachRemarkIsTheChannelsName) {
  const LimitsParseResult r = ParseLimitsFile(kSamples + "/limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GE(r.table->size(), 10u);
  // The remarks tell the reader which channel a line limits; a remark that
  // is not the channel's name would mean the index is wrong.
  for (const LimitsTable::Entry& e : r.table->entries()) {
    EXPECT_EQ(r.table->remark(e.channel), BuiltInDefinition().ChannelName(e.channel)) << "channel " << e.channel;
  }
}

TEST(SampleLimits, FlagAFewValuesOfTheSamplePass) {
  const LimitsParseResult limits = ParseLimitsFile(kSamples + "/limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(limits.ok()) << limits.error;

  std::ifstream in(kSamples + "/pass-sample.kss", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TelemetrySession session;
  test::LoadKissFile(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), session);
  ASSERT_GE(session.RecordCount(), 300u);

  int red = 0, yellow = 0;
  std::size_t flagged_records = 0;
  std::vector<LimitViolation> out;
  for (std::size_t n = 1; n <= session.RecordCount(); ++n) {
    out.clear();
    if (AppendOutOfLimits(session.store().record(n).values, *limits.table, out) > 0) ++flagged_records;
    for (const LimitViolation& v : out) {
      red += IsRed(v.state);
      yellow += IsYellow(v.state);
    }
  }
  EXPECT_GE(red, 1);
  EXPECT_GE(yellow, 1);
  // An example that flags most of a normal pass would teach to ignore it.
  EXPECT_LT(flagged_records, session.RecordCount() / 5) << red << " red, " << yellow << " yellow";
}

}  // namespace
}  // namespace quorvel
