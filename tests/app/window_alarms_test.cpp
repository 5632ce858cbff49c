// SPDX-License-Identifier: GPL-3.0-or-later
// The window's alarms: the live link's records raise them by the limits in
// use (files opened never do), the Alarms list and the count in the link
// health text, conf.ini's ALARM_PERSISTENCE and ALARM_NOTIFY, the ways to
// open the Alarms window, and an alarm acknowledged from its desktop
// notification.
#include "app/window_alarms.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <chrono>

#include "app/desktop_notifier.h"
#include "app/window_menus.h"
#include "decode/block_builder.h"
#include "decode/definition.h"
#include "tests/app/notification_desktop.h"
#include "tests/app/window_fixture.h"
#include "tests/decode/decode_test_support.h"
#include "tests/input/recording_fixtures.h"
#include "ui/alarm_list.h"
#include "ui/alarms_window.h"
#include "ui/channel_panel.h"
#include "ui/link_health.h"

namespace quorvel {
namespace {

// The test values 5, 30, 55, 61 and 62 are whole numbers, so each is an exact multiple of the
// 0.125 steps.
const ChannelIndex kHeat = test::Channel("PCU ext. ADC #0 (°C)");  // 0.125 °C steps
const ChannelIndex kSpin = test::Channel("Wheel speed X (rpm)");

// One line per channel: its index, then four limits, with "-" leaving a limit out, so the wheel
// has no low limits. In the tests 30 is OK, 55 YELLOW_HIGH, 61 RED_HIGH and 5 below the red low
// limit of 10; a wheel speed of 5500 is YELLOW_HIGH and 6100 or 6500 RED_HIGH.
std::string AlarmLimits() {
  return std::to_string(kHeat) + " 10 20 50 60\n" + std::to_string(kSpin) + " - - 5000 6000\n";
}

class WindowAlarmsTest : public testing::WindowTest {
 protected:
  // limits.ini has to be in the program folder before Start so that the window loads it; the
  // default conf.ini turns notifications off, so these tests need no desktop.
  std::unique_ptr<MainWindow> StartWithLimits(const std::string& conf_ini = "ALARM_NOTIFY = NO\n") {
    testing::PutFile(program_dir_.filePath("limits.ini"), QByteArray::fromStdString(AlarmLimits()));
    auto w = Start(conf_ini);
    w->parts().panel.SetDecimalSeparator('.');
    return w;
  }
  // Each alarm row as "<channel name> <state>", with " ack" once it has been acknowledged.
  static QStringList States(MainWindow& w) {
    QStringList states;
    for (const AlarmRow& row : w.parts().alarms.list().alarms())
      states << QString::fromUtf8(BuiltInDefinition().ChannelName(row.channel)) + ' ' +
                    QString::fromUtf8(AlarmStateName(row.state)) + (row.acknowledged ? " ack" : "");
    return states;
  }
  static QString Health(MainWindow& w) { return w.parts().link_health.label()->text(); }

  // Blocks of four records, (temperature, wheel speed) each, the last one
  // repeated to fill the last block; the frames count on from call to call,
  // so the link sees none lost.
  BlockList AlarmBlocks(const std::vector<std::pair<double, double>>& values) {
    // Values go four to a block; a short tail repeats the last value, so six values give frames
    // 0-3 and then 4, 5, 5, 5, and each repeat is one more record at that value.
    BlockList blocks;
    for (std::size_t i = 0; i < values.size(); i += 4) {
      std::array<FrameFields, 4> frames;
      for (std::size_t f = 0; f < 4; ++f) {
        const auto& [heat, spin] = values[std::min(i + f, values.size() - 1)];
        // The frame counter runs on across calls, so a later block never looks like a jump and no
        // frames are counted lost.
        frames[f] = test::HousekeepingFrame(next_frame_++);
        // The engineering value is turned back into the raw reading that the definition decodes to
        // it.
        frames[f].raw[kHeat] = RawForValue(BuiltInDefinition(), kHeat, heat);
        frames[f].raw[kSpin] = RawForValue(BuiltInDefinition(), kSpin, spin);
      }
      blocks.push_back(BuildBlock(frames));
    }
    return blocks;
  }
  std::int64_t next_frame_ = 0;
};

const QString kHeatName = QString::fromUtf8("PCU ext. ADC #0 (°C)");

TEST_F(WindowAlarmsTest, LiveRecordsRaiseAlarmsListedUntilAcknowledged) {
  auto w = StartWithLimits();
  EXPECT_EQ(Health(*w), "");
  // Temperature yellow, then red, then back; the wheel red and staying so.
  w->parts().live.road().TakeBlocks(AlarmBlocks({{30, 0}, {55, 0}, {61, 0}, {30, 6500}}));
  EXPECT_EQ(States(*w), QStringList({kHeatName + " OK", "Wheel speed X (rpm) RED_HIGH"}));
  EXPECT_EQ(w->parts().alarms.list().alarms()[0].events, 3);
  EXPECT_EQ(Health(*w), QString::fromUtf8("2 alarms"));
  // The label takes clicks only while it shows a count to click on.
  EXPECT_FALSE(w->parts().link_health.label()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Acknowledging the heat row, which is back at OK, removes it; the wheel row, still red, stays
  // and is marked "ack".
  w->parts().alarms.list().Acknowledge(0);
  EXPECT_EQ(States(*w), QStringList({"Wheel speed X (rpm) RED_HIGH"}));
  EXPECT_EQ(Health(*w), QString::fromUtf8("1 alarm"));
  w->parts().alarms.alarmsWindow().acknowledgeAllButton()->click();
  EXPECT_EQ(States(*w), QStringList({"Wheel speed X (rpm) RED_HIGH ack"}));
  EXPECT_EQ(Health(*w), "") << "nothing is added once all are acknowledged";
  EXPECT_TRUE(w->parts().link_health.label()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The wheel back under its limits, with its alarm already acknowledged, leaves the list empty.
  w->parts().live.road().TakeBlocks(AlarmBlocks({{30, 100}}));
  EXPECT_TRUE(States(*w).isEmpty());

  // The count is said with the link ticked too (here it has not connected).
  w->parts().link_health.SetOn(true);
  // 5 is below the red low limit of 10; with the link ticked but not connected, the text is only
  // the count.
  w->parts().live.road().TakeBlocks(AlarmBlocks({{5, 100}}));
  EXPECT_EQ(Health(*w), "1 alarm");
  EXPECT_EQ(w->parts().alarms.notifier(), nullptr) << "ALARM_NOTIFY = NO";
}

TEST_F(WindowAlarmsTest, FilesOpenedNeverAlarm) {
  auto w = StartWithLimits();
  std::vector<Bytes> blocks;
  for (const Bytes& b : AlarmBlocks({{61, 6500}, {5, 7000}})) blocks.push_back(b);
  // The file's values would alarm on both channels, yet only the panel's colours reflect them: the
  // alarm watch takes in no record from a file.
  ASSERT_TRUE(w->OpenKissFileAt(PutData("hot.kss", testing::AsBytes(test::KissRecording(blocks)))));
  EXPECT_EQ(w->parts().panel.limitState(kHeat), LimitState::kRedHigh) << "the file is judged by the limits";
  EXPECT_TRUE(States(*w).isEmpty());
  EXPECT_EQ(Health(*w), "");
  ASSERT_NE(w->parts().alarms.watch(), nullptr);
  EXPECT_EQ(w->parts().alarms.watch()->records(), 0u);
}

TEST_F(WindowAlarmsTest, PersistenceAndNotifyComeFromConfIni) {
  {
    // Persistence 3: a state counts only after three records in a row. The first block has two
    // 61s, then 30, so no alarm is raised. The second has 61, 61, 62, which raises RED_HIGH, and
    // the single 30 after them is too short to clear it.
    auto w = StartWithLimits("ALARM_PERSISTENCE = 3\n");
    EXPECT_EQ(w->parts().alarms.persistence(), 3);
    EXPECT_TRUE(w->parts().alarms.notify());
    ASSERT_NE(w->parts().alarms.watch(), nullptr);
    EXPECT_EQ(w->parts().alarms.watch()->persistence(), 3);
    w->parts().alarms.SetNotify(false);  // this test has no desktop
    w->parts().live.road().TakeBlocks(AlarmBlocks({{30, 0}, {61, 0}, {61, 0}, {30, 0}}));
    EXPECT_TRUE(States(*w).isEmpty()) << "two records are not three";
    w->parts().live.road().TakeBlocks(AlarmBlocks({{61, 0}, {61, 0}, {62, 0}, {30, 0}}));
    EXPECT_EQ(States(*w), QStringList({kHeatName + " RED_HIGH"})) << "one record within does not clear it";
  }
  {
    auto w = StartWithLimits("ALARM_PERSISTENCE = 0\nALARM_NOTIFY = maybe\n");
    // An out-of-range value falls back to the default, and both rejected settings are reported on
    // one line, joined by "; ".
    EXPECT_EQ(w->parts().alarms.persistence(), AlarmWatch::kDefaultPersistence);
    EXPECT_EQ(w->parts().message_line.text(),
              "ALARM_PERSISTENCE = 0 not used: give a whole number from 1 to 100; "
              "ALARM_NOTIFY = maybe not used: give YES or NO");
  }
  {
    // Without limits nothing alarms, whatever conf.ini says.
    QFile::remove(program_dir_.filePath("limits.ini"));
    // Without limits.ini there is no watch, and the conf.ini values are neither used nor reported.
    auto w = Start("ALARM_PERSISTENCE = 2\nALARM_NOTIFY = NO\n");
    EXPECT_EQ(w->parts().alarms.watch(), nullptr);
    w->parts().live.road().TakeBlocks(AlarmBlocks({{61, 7000}, {61, 7000}}));
    EXPECT_TRUE(States(*w).isEmpty());
    EXPECT_EQ(w->parts().message_line.text(), "");
  }
}

TEST_F(WindowAlarmsTest, ViewMenuAndAClickOnTheCountOpenTheAlarmsWindow) {
  auto w = StartWithLimits();
  w->show();
  AlarmsWindow& alarms = w->parts().alarms.alarmsWindow();
  QAction* item = w->findChild<QAction*>("MnuAlarms");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "&Alarms");
  item->trigger();
  EXPECT_TRUE(alarms.isVisible());
  alarms.close();

  w->parts().live.road().TakeBlocks(AlarmBlocks({{61, 0}}));
  QLabel* health = w->parts().link_health.label();
  ASSERT_EQ(health->text(), "1 alarm");
  // A click left of the count (where the link's words stand) opens nothing.
  QTest::mouseClick(health, Qt::LeftButton, {}, QPoint(2, health->height() / 2));
  EXPECT_FALSE(alarms.isVisible());
  // The alarm count stands at the right end of the text, so a click near the right edge hits it.
  QTest::mouseClick(health, Qt::LeftButton, {}, QPoint(health->width() - 4, health->height() / 2));
  EXPECT_TRUE(alarms.isVisible());
}

// The value and the limit follow the decimal separator given, with "<" for a low limit and ">" for
// a high one; the time is written as hh:mm:ssZ in UTC, without its milliseconds.
TEST(AlarmNoticeText, SaysTheValueStateLimitAndUtcTime) {
  AlarmEvent e;
  e.kind = AlarmEventKind::kRaised;
  e.rx_time = UnixMillis(std::chrono::milliseconds(1'773'482'621'250));  // 2026-03-14 10:03:41.250 UTC
  e.channel = test::Channel("Battery #0 (V)");
  e.name = BuiltInDefinition().ChannelName(e.channel);
  e.state = LimitState::kRedLow;
  e.value = 3.214;
  e.limit = 3.3;
  EXPECT_EQ(AlarmNoticeText(e, '.'), "Battery #0 (V) 3.21 RED_LOW (< 3.30) at 10:03:41Z");
  EXPECT_EQ(AlarmNoticeText(e, ','), "Battery #0 (V) 3,21 RED_LOW (< 3,30) at 10:03:41Z");
  e.channel = kSpin;
  e.name = BuiltInDefinition().ChannelName(kSpin);
  e.state = LimitState::kYellowHigh;
  e.value = 5500;
  e.limit = 5000;
  EXPECT_EQ(AlarmNoticeText(e, '.'), "Wheel speed X (rpm) 5500 YELLOW_HIGH (> 5000) at 10:03:41Z");
}

// Parts are joined by " · ", and the count comes last, singular for one. With the link off or not
// connected only the count shows; connected but with no block yet, the text is "no block yet".
TEST(LinkHealthText, AlarmsNotAcknowledgedComeLast) {
  struct Case {
    LinkHealthFacts facts;
    const char* text;
  };
  const Case cases[] = {
      {{.on = false, .alarms = 0}, ""},
      {{.on = false, .alarms = 1}, "1 alarm"},
      {{.on = true, .connected = true, .alarms = 3}, "no block yet \u00B7 3 alarms"},
      {{.on = true, .connected = false, .alarms = 2}, "2 alarms"},
      {{.on = true,
        .connected = true,
        .seconds_since_last_block = 4,
        .frames_lost = 2,
        .waiting = {{"InfluxDB", 5}},
        .alarms = 12},
       "last block 4 s ago \u00B7 2 transfer frames lost \u00B7 InfluxDB: 5 waiting \u00B7 12 alarms"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkHealthText(c.facts), QString::fromUtf8(c.text));
}

class WindowAlarmsOnDesktopTest : public WindowAlarmsTest {
 protected:
  // The test is skipped when the desktop's programs are missing; otherwise it starts a private bus
  // and a notification service on it.
  void SetUp() override {
    const QStringList missing = testing::NotificationDesktop::MissingPrograms();
    if (!missing.isEmpty())
      GTEST_SKIP() << "needs a notification desktop; missing: " << missing.join(", ").toStdString();
    ASSERT_TRUE(desktop_.StartBus()) << desktop_.problem().toStdString();
    ASSERT_TRUE(desktop_.StartService()) << desktop_.problem().toStdString();
  }
  testing::NotificationDesktop desktop_;
};

TEST_F(WindowAlarmsOnDesktopTest, AlarmsReachTheDesktopAndAreAcknowledgedFromIt) {
  // An empty conf.ini leaves ALARM_NOTIFY at its default, which is on.
  auto w = StartWithLimits("");
  w->parts().alarms.setNotificationBus(desktop_.bus());
  w->parts().live.road().TakeBlocks(AlarmBlocks({{55, 0}, {61, 0}}));  // raised yellow, changed to red
  ASSERT_NE(w->parts().alarms.notifier(), nullptr);
  DesktopNotifier& notifier = *w->parts().alarms.notifier();
  // The id becomes non-zero once the notification service has answered for that channel.
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(kHeat) != 0; }));
  ASSERT_TRUE(testing::PollFor([&] { return desktop_.DisplayedCount() == 1; }));
  ASSERT_EQ(Health(*w), "1 alarm");

  // Invokes an action on the displayed notification; the window takes it as acknowledging the heat
  // alarm.
  ASSERT_TRUE(desktop_.Control({"action", "0"}));
  ASSERT_TRUE(test::WaitFor([&] { return Health(*w).isEmpty(); }));
  EXPECT_EQ(States(*w), QStringList({kHeatName + " RED_HIGH ack"}));
  // Acknowledged: the notification leaves the desktop.
  ASSERT_TRUE(testing::PollFor([&] { return desktop_.DisplayedCount() == 0; }));

  // The next alarm's notification, as the history keeps it.
  w->parts().live.road().TakeBlocks(AlarmBlocks({{30, 6100}}));
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(kSpin) != 0; }));
  const std::vector<testing::KeptNotification> kept = desktop_.CloseAllAndReadHistory();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().summary, "Wheel speed X (rpm) RED_HIGH");
  EXPECT_TRUE(
      QRegularExpression("^Wheel speed X \\(rpm\\) 6100 RED_HIGH \\(> 6000\\) at \\d\\d:\\d\\d:\\d\\dZ$")
          .match(kept.front().body)
          .hasMatch())
      << kept.front().body.toStdString();
  // A red alarm's notification carries the critical timeout.
  EXPECT_EQ(kept.front().timeout_us,
            testing::NotificationDesktop::TimeoutOf(testing::NotificationDesktop::kCriticalTimeout));
}

TEST_F(WindowAlarmsTest, WithoutANotificationServiceTheWindowGoesOnSilently) {
  auto w = StartWithLimits("");
  // A bus nobody answers on.
  w->parts().alarms.setNotificationBus(QDBusConnection(QStringLiteral("no such bus")));
  // A known message, so that any later text about the missing service would show in place of it.
  w->ShowMessage("-");
  w->parts().live.road().TakeBlocks(AlarmBlocks({{61, 0}, {30, 0}, {61, 7000}}));
  EXPECT_EQ(States(*w), QStringList({kHeatName + " RED_HIGH", "Wheel speed X (rpm) RED_HIGH"}));
  ASSERT_NE(w->parts().alarms.notifier(), nullptr);
  EXPECT_EQ(w->parts().alarms.notifier()->serviceState(), DesktopNotifier::ServiceState::kAbsent);
  const QString said = w->parts().message_line.text();
  EXPECT_FALSE(said.contains("notif", Qt::CaseInsensitive) || said.contains("D-Bus") ||
               said.contains("desktop"))
      << said.toStdString();
}

}  // namespace
}  // namespace quorvel
