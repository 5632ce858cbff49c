// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/alarm_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "decode/alarm_road.h"
#include "decode/definition.h"
#include "tests/decode/allocation_counter.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Battery #0 (V) with all four limits, the battery's temperature, a channel
// limited above only, and one with a yellow low limit and no red one.
constexpr const char* kAlarmLimits =
    "4   3.30  3.50  4.15  4.25\n"
    "33  -10   0     40    50\n"
    "81  -     -     600   800\n"
    "5   -     1     -     -\n";

// Parses the limits text against the built-in definition's channel count. On a parse error the
// test fails with the parser's message, and an empty table comes back.
LimitsTable AlarmTable(const char* text = kAlarmLimits) {
  LimitsParseResult r = ParseLimits(text, "limits.ini", BuiltInDefinition().channelCount());
  EXPECT_TRUE(r.ok()) << r.error;
  return r.ok() ? *r.table : LimitsTable();
}

// The fixed start has a milliseconds part, which is why every log line below ends its time with
// .042.
constexpr UnixMillis kPassStart{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 18h + 30min + 5s +
                                42ms};

// A record whose channels all lie within their limits but `k`, which has `v`;
// received one second after the previous one.
TelemetryRecord AlarmRecord(int n, ChannelIndex k, double v) {
  TelemetryRecord r;
  // One value per channel of the built-in definition; channels not set here stay 0.
  r.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  r.rx_time = kPassStart + std::chrono::seconds(n);
  // These four values lie within kAlarmLimits; for example, 4.0 is between 3.50 and 4.15. Only the
  // value set for k can pass a limit.
  r.values[4] = 4.0;
  r.values[33] = 20;
  r.values[81] = 0;
  r.values[5] = 1;
  // This assignment comes last so that it overrides the in-limits value when k is one of the four
  // channels above.
  r.values[k] = v;
  return r;
}

// "record:event:STATE" for each event, in order.
std::string Brief(const AlarmEvent& e) {
  return std::to_string(e.record) + ":" + std::string(AlarmEventKindName(e.kind)) + ":" +
         std::string(AlarmStateName(e.state));
}

std::vector<std::string> Watch(AlarmWatch& watch, ChannelIndex k, const std::vector<double>& values) {
  std::vector<std::string> events;
  for (double v : values) {
    // The next record's number is the count already observed plus one. The event numbers and the
    // receive times then both read 1, 2, 3 and so on.
    const int n = static_cast<int>(watch.records()) + 1;
    for (const AlarmEvent& e : watch.Observe(AlarmRecord(n, k, v))) events.push_back(Brief(e));
  }
  return events;
}

struct AlarmCase {
  const char* what;
  int persistence;
  ChannelIndex channel;
  std::vector<double> values;
  std::vector<std::string> events;
};

// Failures and test names show what the case is about, not its bytes.
void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.what; }

class AlarmSequence : public testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmSequence, MakesTheseEvents) {
  const AlarmCase& c = GetParam();
  // Each case gets a fresh watch with its own persistence.
  AlarmWatch watch(AlarmTable(), c.persistence);
  EXPECT_EQ(Watch(watch, c.channel, c.values), c.events);
}

// For channel 4, 4.2 lies between yellow high 4.15 and red high 4.25, so it reads YELLOW_HIGH, and
// 4.3 reads RED_HIGH. Test names are "Case" plus the index.
INSTANTIATE_TEST_SUITE_P(
    Alarms, AlarmSequence,
    testing::Values(
        AlarmCase{"every change is an event with persistence 1",
                  1,
                  4,
                  {4.0, 4.2, 4.0, 4.2, 4.3, 4.2, 4.0},
                  {"2:raised:YELLOW_HIGH", "3:cleared:OK", "4:raised:YELLOW_HIGH", "5:changed:RED_HIGH",
                   "6:changed:YELLOW_HIGH", "7:cleared:OK"}},
        AlarmCase{"values on a limit are within; just past it is not",
                  1,
                  4,
                  {4.15, 3.50, 4.25, 3.30, 4.0},
                  {"3:raised:YELLOW_HIGH", "4:changed:YELLOW_LOW", "5:cleared:OK"}},
        AlarmCase{
            "flapping raises nothing with persistence 3", 3, 4, {4.2, 4.0, 4.2, 4.2, 4.0, 4.2, 4.3, 4.2}, {}},
        AlarmCase{"three records running raise, three within clear",
                  3,
                  4,
                  {4.2, 4.0, 4.2, 4.2, 4.2, 4.0, 4.0, 4.2, 4.0, 4.0, 4.0},
                  {"5:raised:YELLOW_HIGH", "11:cleared:OK"}},
        AlarmCase{
            "the first records count towards the persistence", 3, 4, {4.3, 4.3, 4.3}, {"3:raised:RED_HIGH"}},
        AlarmCase{"red after yellow is a change once red persists",
                  3,
                  4,
                  {4.2, 4.2, 4.2, 4.3, 4.3, 4.3, 4.2, 4.2, 4.2},
                  {"3:raised:YELLOW_HIGH", "6:changed:RED_HIGH", "9:changed:YELLOW_HIGH"}},
        AlarmCase{"a yellow run too short to alarm, then red: raised straight to red",
                  2,
                  4,
                  {4.2, 4.3, 4.3},
                  {"3:raised:RED_HIGH"}},
        AlarmCase{
            "low side", 1, 4, {3.4, 3.2, 3.6}, {"1:raised:YELLOW_LOW", "2:changed:RED_LOW", "3:cleared:OK"}},
        AlarmCase{"no lower limits: any low value is within",
                  1,
                  81,
                  {-1e9, 700, 900, -1e9},
                  {"2:raised:YELLOW_HIGH", "3:changed:RED_HIGH", "4:cleared:OK"}},
        AlarmCase{"no red low limit: far below is yellow",
                  1,
                  5,
                  {0.5, -1e9, 1},
                  {"1:raised:YELLOW_LOW", "3:cleared:OK"}},
        AlarmCase{"a channel without limits never alarms", 1, 6, {1e9, -1e9}, {}},
        AlarmCase{"persistence 100", 100, 33, std::vector<double>(100, 60.0), {"100:raised:RED_HIGH"}}),
    [](const testing::TestParamInfo<AlarmCase>& info) { return "Case" + std::to_string(info.index); });

TEST(AlarmWatch, EventsCarryTheRecordAndTheLimitPassedInChannelOrder) {
  AlarmWatch watch(AlarmTable());
  // The record is made with n = 7, so its receive time is 7 s after the start. The watch still
  // numbers it 1, as its first observation.
  TelemetryRecord r = AlarmRecord(7, 4, 4.3);
  r.values[33] = -12.5;
  // One record passing two limits gives two events, in channel order: 4, then 33.
  const std::span<const AlarmEvent> raised = watch.Observe(r);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0].channel, 4);
  EXPECT_EQ(raised[0].name, "Battery #0 (V)");
  EXPECT_EQ(raised[0].kind, AlarmEventKind::kRaised);
  EXPECT_EQ(raised[0].state, LimitState::kRedHigh);
  EXPECT_EQ(raised[0].value, 4.3);
  EXPECT_EQ(raised[0].limit, 4.25);
  EXPECT_EQ(raised[0].limit_name, "red_high");
  EXPECT_EQ(raised[0].record, 1u);
  EXPECT_EQ(raised[0].rx_time, kPassStart + 7s);
  EXPECT_EQ(raised[1].channel, 33);
  EXPECT_EQ(raised[1].name, "Battery #0 (°C)");
  EXPECT_EQ(raised[1].state, LimitState::kRedLow);
  EXPECT_EQ(raised[1].limit, -10);
  EXPECT_EQ(raised[1].limit_name, "red_low");
  EXPECT_EQ(watch.AlarmCount(), 2u);

  // Channel 33 is kept at -12.5, so only channel 4, back at 4.0, clears.
  const std::span<const AlarmEvent> cleared = watch.Observe(AlarmRecord(8, 33, -12.5));
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].channel, 4);
  EXPECT_EQ(cleared[0].kind, AlarmEventKind::kCleared);
  EXPECT_EQ(cleared[0].state, LimitState::kWithin);
  EXPECT_EQ(cleared[0].value, 4.0);
  // A cleared event names no limit, and its limit name is empty.
  EXPECT_EQ(cleared[0].limit, std::nullopt);
  EXPECT_EQ(cleared[0].limit_name, "");
  EXPECT_EQ(cleared[0].record, 2u);
  EXPECT_EQ(watch.alarm_state(4), LimitState::kWithin);
  EXPECT_EQ(watch.alarm_state(33), LimitState::kRedLow);
}

TEST(AlarmWatch, PersistenceIsHeldWithinItsRange) {
  // Persistence is clamped to the range 1 to 100.
  EXPECT_EQ(AlarmWatch(AlarmTable(), 0).persistence(), 1);
  EXPECT_EQ(AlarmWatch(AlarmTable(), -5).persistence(), 1);
  EXPECT_EQ(AlarmWatch(AlarmTable(), 101).persistence(), 100);
  // 255 records out stay raised once: the run counter never wraps around.
  AlarmWatch watch(AlarmTable(), 100);
  // Three hundred records past red high give exactly one raise, at record 100.
  EXPECT_EQ(Watch(watch, 4, std::vector<double>(300, 4.3)), std::vector<std::string>{"100:raised:RED_HIGH"});
}

TEST(AlarmWatch, ResetStartsANewRun) {
  AlarmWatch watch(AlarmTable(), 2);
  EXPECT_EQ(Watch(watch, 4, {4.3, 4.3, 4.3}), std::vector<std::string>{"2:raised:RED_HIGH"});
  // Reset zeroes the record count and the alarms.
  watch.Reset();
  EXPECT_EQ(watch.records(), 0u);
  EXPECT_EQ(watch.AlarmCount(), 0u);
  // The record before the reset does not count towards the persistence.
  EXPECT_EQ(Watch(watch, 4, {4.3, 4.3}), std::vector<std::string>{"2:raised:RED_HIGH"});
}

// --- Limits changed while live ------------------------------------------------

TEST(AlarmWatch, AChannelThatLosesItsLimitsIsClearedAtOnce) {
  AlarmWatch watch(AlarmTable(), 1);
  Watch(watch, 4, {4.3, 4.4});
  ASSERT_EQ(watch.alarm_state(4), LimitState::kRedHigh);
  // SetLimits returns a cleared event for each alarmed channel that lost its limits. The new table
  // here keeps only channel 33.
  const std::span<const AlarmEvent> cleared = watch.SetLimits(AlarmTable("33 -10 0 40 50\n"));
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(Brief(cleared[0]), "2:cleared:OK");
  EXPECT_EQ(cleared[0].channel, 4);
  EXPECT_EQ(cleared[0].value, 4.4);  // as last seen
  EXPECT_EQ(cleared[0].rx_time, kPassStart + 2s);
  EXPECT_EQ(cleared[0].limit, std::nullopt);
  EXPECT_EQ(watch.alarm_state(4), LimitState::kWithin);
  // Without limits it never alarms again; the channels that kept theirs do.
  EXPECT_EQ(Watch(watch, 4, {9.9}), std::vector<std::string>{});
  EXPECT_EQ(Watch(watch, 33, {60}), std::vector<std::string>{"4:raised:RED_HIGH"});
  // Taking every limit away clears every alarm; nothing more comes.
  EXPECT_EQ(watch.SetLimits(LimitsTable()).size(), 1u);
  EXPECT_EQ(watch.AlarmCount(), 0u);
  EXPECT_EQ(Watch(watch, 33, {60}), std::vector<std::string>{});
}

TEST(AlarmWatch, NewLimitsApplyFromTheNextRecord) {
  AlarmWatch watch(AlarmTable(), 2);
  // With persistence 2, the second 4.2 raises.
  EXPECT_EQ(Watch(watch, 4, {4.2, 4.2, 4.2}), std::vector<std::string>{"2:raised:YELLOW_HIGH"});
  // Limits widened: the alarm stays until the new limits see the value
  // within for the persistence.
  EXPECT_TRUE(watch.SetLimits(AlarmTable("4 3 3.2 4.5 4.6\n81 - - 600 800\n")).empty());
  EXPECT_EQ(watch.alarm_state(4), LimitState::kYellowHigh);
  EXPECT_EQ(Watch(watch, 4, {4.2, 4.2}), std::vector<std::string>{"5:cleared:OK"});

  // Kept limits keep the records counted towards the persistence.
  EXPECT_EQ(Watch(watch, 81, {700}), std::vector<std::string>{});
  EXPECT_TRUE(watch.SetLimits(AlarmTable("4 3 3.2 4.5 4.6\n81 - - 600 800\n33 -10 0 40 50\n")).empty());
  // Six records have been observed, so this one is number 7. It is channel 81's second record past
  // its limit, so it raises.
  TelemetryRecord r = AlarmRecord(7, 81, 700);
  // Channel 33 at 60 passes red high 50. Its count starts with this record, so the raise comes a
  // record later, at 8.
  r.values[33] = 60;  // a channel that gained limits starts counting now
  std::vector<std::string> events;
  for (const AlarmEvent& e : watch.Observe(r))
    events.push_back(Brief(e) + "@" + std::to_string(e.channel.number()));
  EXPECT_EQ(events, std::vector<std::string>{"7:raised:YELLOW_HIGH@81"});
  events.clear();
  r.rx_time += 1s;
  for (const AlarmEvent& e : watch.Observe(r))
    events.push_back(Brief(e) + "@" + std::to_string(e.channel.number()));
  EXPECT_EQ(events, std::vector<std::string>{"8:raised:RED_HIGH@33"});
}

// --- The road and the hot path -------------------------------------------------

TEST(AlarmWatch, RecordsWithoutEventsAllocateNothing) {
  // Limits on every channel, none of them ever passed.
  std::string text;
  // Limits of plus and minus 1e8 and 1e9 on every channel. No record value here comes near them.
  for (int k = 0; k < BuiltInDefinition().channelCount(); ++k) text += std::to_string(k) + " -1e9 -1e8 1e8 1e9\n";
  AlarmWatch watch(AlarmTable(text.c_str()), 3);
  TelemetryRecord r = AlarmRecord(1, 4, 4.0);
  // The first record is observed before counting starts, so only the repeated observations are
  // measured.
  watch.Observe(r);
  test::StartCountingAllocations();
  std::size_t events = 0;
  for (int i = 0; i < 1000; ++i) events += watch.Observe(r).size();
  const long allocations = test::StopCountingAllocations();
  EXPECT_EQ(events, 0u);
  EXPECT_EQ(allocations, 0);
  // 2e9 passes red high 1e9 on channel 100. With persistence 3 this gives exactly one raise over
  // the three records.
  r.values[100] = 2e9;
  for (int i = 0; i < 3; ++i) events += watch.Observe(r).size();
  EXPECT_EQ(events, 1u);
}

struct AlarmCollector final : AlarmOutput {
  std::vector<std::string> lines;
  void TakeAlarm(const AlarmEvent& e) override { lines.push_back(Brief(e)); }
};

// With persistence 1, each record's event reaches both outputs.
TEST(AlarmRoad, HandsEveryEventToEveryOutputInOrder) {
  AlarmRoad road(AlarmTable(), 1);
  AlarmCollector first;
  AlarmCollector second;
  road.Plug(first);
  road.Plug(second);
  // Record 2 sets 3.0, below red low 3.30, so it is a change to RED_LOW.
  for (int n = 1; n <= 3; ++n) road.TakeRecord(AlarmRecord(n, 4, n == 2 ? 3.0 : 4.3));
  const std::vector<std::string> expected{"1:raised:RED_HIGH", "2:changed:RED_LOW", "3:changed:RED_HIGH"};
  EXPECT_EQ(first.lines, expected);
  EXPECT_EQ(second.lines, expected);
  // After the second output is unplugged, the clear from taking the limits away reaches only the
  // first.
  road.Unplug(second);
  road.SetLimits(LimitsTable());
  EXPECT_EQ(first.lines.back(), "3:cleared:OK");
  EXPECT_EQ(second.lines.size(), 3u);
}

// --- The alarm log line -------------------------------------------------------

TEST(AlarmLogLine, WritesEachFieldAsTheLogHasIt) {
  // Each line holds the time in UTC with milliseconds, record, channel, name, state, value and
  // passed limit (empty on a clear), then the kind, ending in CRLF.
  AlarmWatch watch(AlarmTable(), 1);
  std::vector<std::string> lines;
  const auto observe = [&](int n, ChannelIndex k, double v) {
    for (const AlarmEvent& e : watch.Observe(AlarmRecord(n, k, v))) lines.push_back(AlarmLogLine(e));
  };
  // n = 0 here, so the first line carries kPassStart itself while the record is numbered 1.
  observe(0, 4, 4.3);
  observe(1, 4, 4.2);
  // The record for channel 33 puts channel 4 back at 4.0. That single record clears 4 and raises
  // 33, in channel order.
  observe(2, 33, -12.5);
  // A value of 1e21 is written as 1e+21.
  observe(3, 81, 1e21);
  observe(4, 5, 0.1 + 0.2);  // the shortest text that reads back, not a rounded one
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "2026-12-14T18:30:05.042Z;1;4;Battery #0 (V);RED_HIGH;4.3;4.25;raised\r\n",
                "2026-12-14T18:30:06.042Z;2;4;Battery #0 (V);YELLOW_HIGH;4.2;4.15;changed\r\n",
                "2026-12-14T18:30:07.042Z;3;4;Battery #0 (V);OK;4;;cleared\r\n",
                "2026-12-14T18:30:07.042Z;3;33;Battery #0 (°C);RED_LOW;-12.5;-10;raised\r\n",
                "2026-12-14T18:30:08.042Z;4;33;Battery #0 (°C);OK;20;;cleared\r\n",
                "2026-12-14T18:30:08.042Z;4;81;MFS #0: Vector X (nT);RED_HIGH;1e+21;800;raised\r\n",
                "2026-12-14T18:30:09.042Z;5;5;Transceiver #0;YELLOW_LOW;0.30000000000000004;1;raised\r\n",
                "2026-12-14T18:30:09.042Z;5;81;MFS #0: Vector X (nT);OK;0;;cleared\r\n",
            }));
}

TEST(AlarmLogLine, NamesOfKindsStatesAndLimits) {
  EXPECT_EQ(AlarmEventKindName(AlarmEventKind::kRaised), "raised");
  EXPECT_EQ(AlarmEventKindName(AlarmEventKind::kChanged), "changed");
  EXPECT_EQ(AlarmEventKindName(AlarmEventKind::kCleared), "cleared");
  // Judging by the cases below, the four limits are in the order red low, yellow low, yellow high,
  // red high.
  const ChannelLimits limits{1, 2, 3, 4};
  const struct {
    LimitState state;
    const char* state_name;
    const char* limit_name;
    std::optional<double> limit;
  } cases[] = {
      {LimitState::kWithin, "OK", "", std::nullopt},
      {LimitState::kRedLow, "RED_LOW", "red_low", 1},
      {LimitState::kYellowLow, "YELLOW_LOW", "yellow_low", 2},
      {LimitState::kYellowHigh, "YELLOW_HIGH", "yellow_high", 3},
      {LimitState::kRedHigh, "RED_HIGH", "red_high", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlarmStateName(c.state), c.state_name);
    EXPECT_EQ(PassedLimitName(c.state), c.limit_name);
    // PassedLimit picks out the matching one of the four limits, and nothing for kWithin.
    EXPECT_EQ(PassedLimit(c.state, limits), c.limit);
  }
}

}  // namespace
}  // namespace quorvel
