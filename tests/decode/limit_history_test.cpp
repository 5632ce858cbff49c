// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/limit_history.h"
#include "tests/decode/decode_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using S = LimitState;

// Parses a limits text for the built-in channel count. A parse error fails the calling test and
// yields an empty table, so the test can still run to its end.
LimitsTable Table(std::string_view text) {
  LimitsParseResult r = ParseLimits(text, "limits.ini", BuiltInDefinition().channelCount());
  EXPECT_TRUE(r.ok()) << r.error;
  return r.ok() ? *r.table : LimitsTable();
}

// Feeds records of channel 4 (limits 3.3 / 3.5 / 4.15 / 4.25) through the
// classifier into the history, record n taken at "01.01.2020 00:00:0n".
struct Feed {
  // Channel 33 gets limits 0 / 5 / 40 / 45, so Record's default of 20 is within, and only the
  // voltage decides unless a temperature is passed.
  LimitsTable table = Table("4 3.30 3.50 4.15 4.25\n33 0 5 40 45\n");
  LimitHistory history;
  std::uint64_t sequence = 0;
  std::vector<LimitViolation> out;

  void Record(double battery_volts, double battery_celsius = 20) {
    std::vector<double> values = test::NoValues();
    values[4] = battery_volts;
    values[33] = battery_celsius;
    // Cleared first, so Note sees only this record's violations.
    out.clear();
    AppendOutOfLimits(values, table, out);
    // Incremented before Note, so the first record is sequence 1 and is stamped second 1, as the
    // expected texts read.
    ++sequence;
    history.Note(out, table, sequence, ObcSecondsToInstant(631152000.0 + static_cast<double>(sequence)));
  }
};

TEST(LimitHistory, KeepsTheWorstExcursionRedBeforeYellowThenFarthestThenFirst) {
  struct Case {
    const char* what;
    std::vector<double> volts;
    S worst_state;
    double worst_value;
    std::uint64_t worst_sequence;
  };
  // Distances are measured from the limit crossed. 3.25 lies 0.05 below red_low 3.30, while 4.28
  // lies only 0.03 above red_high 4.25, so the low one stays. 4.26 wins although the yellow 3.35,
  // 0.15 below 3.50, is farther.
  const Case cases[] = {
      {"a red after a farther yellow", {3.35, 4.26, 4.2}, S::kRedHigh, 4.26, 2},
      {"a yellow never replaces a red", {3.2, 4.24, 3.45}, S::kRedLow, 3.2, 1},
      {"farther beyond a red limit, either side", {3.25, 4.28, 3.28}, S::kRedLow, 3.25, 1},
      {"the high side farther", {3.28, 4.4}, S::kRedHigh, 4.4, 2},
      {"ties keep the first", {4.2, 4.2, 3.48}, S::kYellowHigh, 4.2, 1},
      {"within values between do not count", {4.2, 4.0, 4.22, 3.9}, S::kYellowHigh, 4.22, 3},
  };
  for (const Case& c : cases) {
    Feed feed;
    for (double v : c.volts) feed.Record(v);
    // Find gives null for a channel never seen out of limits.
    const LimitHistory::Entry* e = feed.history.Find(4);
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(e->worst_state, c.worst_state) << c.what;
    EXPECT_DOUBLE_EQ(e->worst_value, c.worst_value) << c.what;
    EXPECT_EQ(e->worst_sequence, c.worst_sequence) << c.what;
    EXPECT_EQ(OnboardTimeText(e->worst_time, TimeForm::kOnboard),
              "01.01.2020 00:00:0" + std::to_string(c.worst_sequence))
        << c.what;
  }
}

TEST(LimitHistory, CountsRecordsOutAndKeepsTheFirstAndLastTimesPerChannel) {
  Feed feed;
  feed.Record(4.0);      // 1: all within
  feed.Record(4.2, 41);  // 2: both out
  feed.Record(4.0, 46);  // 3: temperature red
  feed.Record(4.0);      // 4: all within
  feed.Record(3.4);      // 5: voltage yellow, farther than in record 2
  // Records 2, 3 and 5 each had something out, hence 3; only channels 4 and 33 ever were out.
  EXPECT_EQ(feed.history.RecordsOut(), 3u);
  EXPECT_EQ(feed.history.ChannelsOut(), 2u);

  // Entries come in channel order, so 4 comes before 33.
  const std::vector<const LimitHistory::Entry*> entries = feed.history.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->channel, 4);
  EXPECT_EQ(entries[0]->count, 2u);
  EXPECT_EQ(OnboardTimeText(entries[0]->first_time, TimeForm::kOnboard), "01.01.2020 00:00:02");
  EXPECT_EQ(OnboardTimeText(entries[0]->last_time, TimeForm::kOnboard), "01.01.2020 00:00:05");
  EXPECT_EQ(entries[0]->worst_state, S::kYellowLow);
  EXPECT_EQ(entries[0]->worst_sequence, 5u);
  EXPECT_EQ(entries[1]->channel, 33);
  EXPECT_EQ(entries[1]->count, 2u);
  EXPECT_EQ(entries[1]->first_sequence, 2u);
  EXPECT_EQ(entries[1]->last_sequence, 3u);
  EXPECT_EQ(entries[1]->worst_state, S::kRedHigh);
  EXPECT_DOUBLE_EQ(entries[1]->worst_value, 46);
  EXPECT_EQ(feed.history.Find(0), nullptr);

  // Reset drops every entry, so the next out-of-limit record starts a count of 1 and becomes the
  // worst itself.
  feed.history.Reset();
  EXPECT_TRUE(feed.history.empty());
  EXPECT_TRUE(feed.history.Entries().empty());
  EXPECT_EQ(feed.history.Find(4), nullptr);
  feed.Record(4.2);
  ASSERT_NE(feed.history.Find(4), nullptr);
  EXPECT_EQ(feed.history.Find(4)->count, 1u) << "nothing from before the reset is kept";
  EXPECT_EQ(feed.history.Find(4)->worst_state, S::kYellowHigh);
}

}  // namespace
}  // namespace quorvel
