// SPDX-License-Identifier: GPL-3.0-or-later
// The Alarms list and window: rows after raised, changed and cleared events,
// what acknowledging one row, a channel or all of them leaves, and the
// window's buttons.
#include "ui/alarm_list.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <chrono>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/ui/qt_test_app.h"
#include "ui/alarms_window.h"

namespace quorvel {
namespace {

using std::chrono::milliseconds;

// Channels are looked up by their captions in the built-in definition, so these tests follow the
// built-in channel table.
const ChannelIndex kAlarmBattery = test::Channel("Battery #0 (V)");
const ChannelIndex kAlarmWheel = test::Channel("Wheel speed X (rpm)");
// 2026-03-14 10:03:41 UTC.
const UnixMillis kT0{milliseconds(1'773'482'621'000)};

// Builds the event the list would receive. Its receive time is kT0 plus seconds_later, so
// seconds_later 2 reads 2026-03-14T10:03:43Z, and its name and limit name come from the built-in
// definition and the state.
AlarmEvent Event(AlarmEventKind kind, ChannelIndex channel, LimitState state, double value,
                 std::optional<double> limit, int seconds_later) {
  AlarmEvent e;
  e.kind = kind;
  e.rx_time = kT0 + std::chrono::seconds(seconds_later);
  e.channel = channel;
  e.name = BuiltInDefinition().ChannelName(channel);
  e.state = state;
  e.value = value;
  e.limit = limit;
  e.limit_name = PassedLimitName(state);
  return e;
}

// Reads the display text of each column of one row, in column order: name, state, value, passed
// limit, first and last event time, event count and acknowledged.
QStringList AlarmCells(const AlarmList& list, int row) {
  QStringList texts;
  for (int c = 0; c < AlarmList::kColumnCount; ++c) texts << list.index(row, c).data().toString();
  return texts;
}

class AlarmListTest : public testing::WidgetTest {
 protected:
  // The ',' is the decimal separator, which is why values below read "3,21" rather than "3.21".
  AlarmList list_{','};
};

// Applying a batch with TakeAll must leave the same rows as taking its events one at a time, yet
// emit a single dataChanged and a single countChanged.
TEST_F(AlarmListTest, AnArrivalsEventsLeaveTheRowsTheyLeaveOneByOneAndAreSaidOnce) {
  const ChannelIndex heater = test::Channel("Battery #0 (°C)");
  // Battery acknowledged while out of limits, so its clearing removes its row
  // in the middle of the batch and the rows after it move up.
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmBattery, LimitState::kYellowLow, 3.41, 3.5, 0));
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmWheel, LimitState::kRedHigh, 6500, 6000, 0));
  list_.Take(Event(AlarmEventKind::kRaised, heater, LimitState::kYellowHigh, 41, 40, 0));
  list_.AcknowledgeChannel(kAlarmBattery);
  const std::vector<AlarmEvent> arrival{
      Event(AlarmEventKind::kChanged, heater, LimitState::kRedHigh, 52, 50, 1),
      Event(AlarmEventKind::kCleared, kAlarmBattery, LimitState::kWithin, 3.6, std::nullopt, 1),
      Event(AlarmEventKind::kChanged, kAlarmWheel, LimitState::kYellowHigh, 5900, 5800, 2),
      Event(AlarmEventKind::kRaised, kAlarmBattery, LimitState::kRedLow, 3.1, 3.3, 3),
  };
  AlarmList one_by_one{','};
  // The reference list starts from the same rows, re-raised at time zero. Its times and event
  // counts therefore differ, so only the first four columns (name, state, value, limit) are
  // compared.
  for (const AlarmRow& row : list_.alarms()) {
    one_by_one.Take(Event(AlarmEventKind::kRaised, row.channel, row.state, row.value, row.limit, 0));
  }
  one_by_one.AcknowledgeChannel(kAlarmBattery);
  for (const AlarmEvent& e : arrival) one_by_one.Take(e);

  QSignalSpy changed(&list_, &AlarmList::dataChanged);
  QSignalSpy counts(&list_, &AlarmList::countChanged);
  list_.TakeAll(arrival);
  ASSERT_EQ(list_.rowCount(), one_by_one.rowCount());
  for (int row = 0; row < list_.rowCount(); ++row) {
    EXPECT_EQ(AlarmCells(list_, row).mid(0, 4), AlarmCells(one_by_one, row).mid(0, 4)) << row;
  }
  ASSERT_EQ(changed.count(), 1);
  // The one change said covers every row still there that changed.
  const auto first = changed[0][0].value<QModelIndex>();
  const auto last = changed[0][1].value<QModelIndex>();
  EXPECT_EQ(first.row(), 0);
  // After the batch the acknowledged battery row is gone and its new raise is appended, leaving
  // wheel, heater, battery. The change spans rows 0..1, and the appended row is an insertion,
  // hence rowCount() - 2.
  EXPECT_EQ(last.row(), list_.rowCount() - 2);
  ASSERT_EQ(counts.count(), 1);
  EXPECT_EQ(counts[0][0].value<std::size_t>(), list_.unacknowledgedCount());
  // Wheel, heater and the newly raised battery are each unacknowledged, so the count is 3.
  EXPECT_EQ(list_.unacknowledgedCount(), 3u);
}

// A row keeps its first event time while its last time and event count grow. The battery, raised
// at 0 s and changed at 2 s, reads 10:03:41 to 10:03:43 with 2 events.
TEST_F(AlarmListTest, AnAlarmKeepsItsRowThroughChangesAndAfterItClears) {
  QSignalSpy counts(&list_, &AlarmList::countChanged);
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmBattery, LimitState::kYellowLow, 3.41, 3.5, 0));
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmWheel, LimitState::kRedHigh, 6500, 6000, 1));
  list_.Take(Event(AlarmEventKind::kChanged, kAlarmBattery, LimitState::kRedLow, 3.21, 3.3, 2));
  ASSERT_EQ(list_.rowCount(), 2);
  EXPECT_EQ(AlarmCells(list_, 0), QStringList({"Battery #0 (V)", "RED_LOW", "3,21", "< 3,30",
                                               "2026-03-14T10:03:41Z", "2026-03-14T10:03:43Z", "2", "no"}));
  EXPECT_EQ(AlarmCells(list_, 1), QStringList({"Wheel speed X (rpm)", "RED_HIGH", "6500", "> 6000",
                                               "2026-03-14T10:03:42Z", "2026-03-14T10:03:42Z", "1", "no"}));
  // Back within limits, not acknowledged: still listed, as "OK".
  list_.Take(Event(AlarmEventKind::kCleared, kAlarmBattery, LimitState::kWithin, 3.6, std::nullopt, 5));
  ASSERT_EQ(list_.rowCount(), 2);
  // Cleared at 5 s, the state reads OK and the limit cell empties. The last time moves to 10:03:46
  // and the count to 3, while the row still counts as unacknowledged.
  EXPECT_EQ(AlarmCells(list_, 0), QStringList({"Battery #0 (V)", "OK", "3,60", "", "2026-03-14T10:03:41Z",
                                               "2026-03-14T10:03:46Z", "3", "no"}));
  EXPECT_EQ(list_.unacknowledgedCount(), 2u);
  // Raised again before anyone looked: the same row, one more event.
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmBattery, LimitState::kYellowLow, 3.45, 3.5, 9));
  ASSERT_EQ(list_.rowCount(), 2);
  EXPECT_EQ(AlarmCells(list_, 0).mid(1, 3), QStringList({"YELLOW_LOW", "3,45", "< 3,50"}));
  EXPECT_EQ(AlarmCells(list_, 0).at(AlarmList::kEvents), "4");
  ASSERT_FALSE(counts.isEmpty());
  // The last count emitted matches the two unacknowledged rows.
  EXPECT_EQ(counts.last().at(0).value<std::size_t>(), 2u);
}

// An acknowledged row leaves the list if its channel is already back within limits; otherwise it
// stays marked "yes" until it clears. acknowledged is emitted only for rows whose acknowledgement
// actually changed.
TEST_F(AlarmListTest, AcknowledgingRemovesClearedAlarmsAndKeepsActiveOnesUntilTheyClear) {
  QSignalSpy acknowledged(&list_, &AlarmList::acknowledged);
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmBattery, LimitState::kRedLow, 3.2, 3.3, 0));
  list_.Take(Event(AlarmEventKind::kRaised, kAlarmWheel, LimitState::kYellowHigh, 5500, 5000, 1));
  list_.Take(Event(AlarmEventKind::kCleared, kAlarmBattery, LimitState::kWithin, 3.6, std::nullopt, 2));

  list_.Acknowledge(0);  // cleared: it goes
  ASSERT_EQ(list_.rowCount(), 1);
  EXPECT_EQ(list_.alarms()[0].channel, kAlarmWheel);
  list_.Acknowledge(0);  // still out of limits: it stays, acknowledged
  ASSERT_EQ(list_.rowCount(), 1);
  EXPECT_EQ(AlarmCells(list_, 0).at(AlarmList::kAcknowledged), "yes");
  EXPECT_EQ(list_.unacknowledgedCount(), 0u);
  list_.Acknowledge(0);  // again: nothing new to tell the desktop
  // The third Acknowledge(0) found the row already acknowledged, so only two signals went out,
  // battery then wheel.
  ASSERT_EQ(acknowledged.count(), 2);
  EXPECT_EQ(acknowledged.at(0).at(0).value<ChannelIndex>(), kAlarmBattery);
  EXPECT_EQ(acknowledged.at(1).at(0).value<ChannelIndex>(), kAlarmWheel);

  // Worse after acknowledging: the operator is asked again.
  list_.Take(Event(AlarmEventKind::kChanged, kAlarmWheel, LimitState::kRedHigh, 6100, 6000, 3));
  // A kChanged to a worse state undoes the acknowledgement, so the row must be acknowledged again.
  EXPECT_EQ(AlarmCells(list_, 0).at(AlarmList::kAcknowledged), "no");
  EXPECT_EQ(list_.unacknowledgedCount(), 1u);
  list_.AcknowledgeChannel(kAlarmWheel);
  // Acknowledged and then back within limits: gone at once.
  list_.Take(Event(AlarmEventKind::kCleared, kAlarmWheel, LimitState::kWithin, 10, std::nullopt, 4));
  EXPECT_EQ(list_.rowCount(), 0);
  // A cleared event for a channel no longer listed adds nothing.
  list_.Take(Event(AlarmEventKind::kCleared, kAlarmWheel, LimitState::kWithin, 10, std::nullopt, 5));
  EXPECT_EQ(list_.rowCount(), 0);
  // Neither an out-of-range row nor a channel with no row emits acknowledged. The count stays at
  // the three real acknowledgements: battery, wheel, then wheel again.
  list_.Acknowledge(3);  // no such row
  list_.AcknowledgeChannel(kAlarmBattery);
  EXPECT_EQ(acknowledged.count(), 3);
}

// Channels 10..13 are raised at 0..3 s and then channel 11 clears, so the chosen rows 1 and 2 are
// one cleared alarm and one active alarm.
TEST_F(AlarmListTest, WindowAcknowledgesTheChosenRowsOrAll) {
  for (int i = 0; i < 4; ++i) {
    const ChannelIndex channel = *BuiltInDefinition().FromNumber(10 + i);
    list_.Take(Event(AlarmEventKind::kRaised, channel, LimitState::kRedHigh, 9, 1, i));
  }
  list_.Take(
      Event(AlarmEventKind::kCleared, *BuiltInDefinition().FromNumber(11), LimitState::kWithin, 0, {}, 5));
  AlarmsWindow window(list_);
  // The acknowledge button follows the table selection, while acknowledge-all follows whether any
  // row is unacknowledged.
  EXPECT_FALSE(window.acknowledgeButton()->isEnabled()) << "nothing chosen";
  EXPECT_TRUE(window.acknowledgeAllButton()->isEnabled());
  QItemSelectionModel* choice = window.table()->selectionModel();
  choice->select(list_.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  choice->select(list_.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(window.acknowledgeButton()->isEnabled());
  window.acknowledgeButton()->click();
  // Row 1 had cleared and went; row 2 stays, acknowledged.
  ASSERT_EQ(list_.rowCount(), 3);
  // With row 1 removed, channel 12 moved up from row 2 to row 1.
  EXPECT_EQ(list_.alarms()[1].channel, *BuiltInDefinition().FromNumber(12));
  EXPECT_TRUE(list_.alarms()[1].acknowledged);
  // Channels 10 and 13 remain unacknowledged.
  EXPECT_EQ(list_.unacknowledgedCount(), 2u);

  window.acknowledgeAllButton()->click();
  EXPECT_EQ(list_.unacknowledgedCount(), 0u);
  EXPECT_EQ(list_.rowCount(), 3);
  // Every remaining row is still out of limits, so none leaves on acknowledging. The button greys
  // out once nothing is left unacknowledged.
  EXPECT_FALSE(window.acknowledgeAllButton()->isEnabled());
}

// The text is a side sign followed by the limit in the channel's own decimals: two for the battery
// voltage, none for the wheel speed. It uses the separator passed in, and a state within limits or
// a missing limit gives an empty text.
TEST(LimitPassedText, SaysTheSideAndTheLimitAsThePanelWritesIt) {
  EXPECT_EQ(LimitPassedText(kAlarmBattery, LimitState::kRedLow, 3.3, '.'), "< 3.30");
  EXPECT_EQ(LimitPassedText(kAlarmBattery, LimitState::kYellowLow, 3.5, ','), "< 3,50");
  EXPECT_EQ(LimitPassedText(kAlarmWheel, LimitState::kYellowHigh, 5000, '.'), "> 5000");
  EXPECT_EQ(LimitPassedText(kAlarmWheel, LimitState::kRedHigh, 6000, '.'), "> 6000");
  EXPECT_EQ(LimitPassedText(kAlarmWheel, LimitState::kWithin, 6000, '.'), "");
  EXPECT_EQ(LimitPassedText(kAlarmWheel, LimitState::kRedHigh, std::nullopt, '.'), "");
}

}  // namespace
}  // namespace quorvel
