// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notifications against a real notification service (dunst on a
// private bus and display): one notification per channel replaced in place,
// the urgency of red and yellow, the Acknowledge action, a closed
// notification forgotten, and a desktop without a service.
#include "app/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/app/notification_desktop.h"
#include "tests/input/event_wait.h"
#include "tests/ui/qt_test_app.h"

namespace quorvel {
namespace {

using testing::KeptNotification;
using testing::NotificationDesktop;

class DesktopNotifierTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    const QStringList missing = NotificationDesktop::MissingPrograms();
    if (!missing.isEmpty())
      GTEST_SKIP() << "needs a notification desktop; missing: " << missing.join(", ").toStdString();
    ASSERT_TRUE(desktop_.StartBus()) << desktop_.problem().toStdString();
  }

  void StartService(const QString& settings = QString()) {
    ASSERT_TRUE(desktop_.StartService(settings)) << desktop_.problem().toStdString();
  }

  static DesktopNotice Notice(ChannelIndex channel, NoticeUrgency urgency, const QString& body) {
    return {channel, urgency, QStringLiteral("alarm %1").arg(channel.number()), body};
  }

  NotificationDesktop desktop_;
};

TEST_F(DesktopNotifierTest, OneNotificationPerChannelReplacedInPlaceWithItsUrgency) {
  StartService();
  DesktopNotifier notifier(desktop_.bus());
  // The second notice of channel 3 comes before the service has answered
  // the first: it must still replace it, not open a second one.
  notifier.Show(Notice(3, NoticeUrgency::kNormal, QStringLiteral("Battery #0 (V) 3.41 YELLOW_LOW (< 3.50)")));
  notifier.Show(Notice(3, NoticeUrgency::kCritical, QStringLiteral("Battery #0 (V) 3.21 RED_LOW (< 3.30)")));
  notifier.Show(Notice(7, NoticeUrgency::kNormal, QStringLiteral("Wheel 4.50 YELLOW_HIGH (> 4.20)")));
  ASSERT_TRUE(
      test::WaitFor([&] { return notifier.notificationId(3) != 0 && notifier.notificationId(7) != 0; }));
  const uint first_id = notifier.notificationId(3);
  // A later change of channel 3, once its id is known.
  notifier.Show(Notice(3, NoticeUrgency::kCritical, QStringLiteral("Battery #0 (V) 3.05 RED_LOW (< 3.30)")));
  ASSERT_TRUE(testing::PollFor([&] { return desktop_.DisplayedCount() == 2; }));
  EXPECT_EQ(notifier.notificationId(3), first_id);
  EXPECT_TRUE(notifier.capabilities().contains(QStringLiteral("actions")));

  const std::vector<KeptNotification> kept = desktop_.CloseAllAndReadHistory();
  ASSERT_EQ(kept.size(), 2u);
  const auto of = [&](uint id) {
    for (const KeptNotification& k : kept) {
      if (k.id == static_cast<int>(id)) return k;
    }
    return KeptNotification{};
  };
  const KeptNotification battery = of(first_id);
  EXPECT_EQ(battery.summary, QStringLiteral("alarm 3"));
  EXPECT_EQ(battery.body, QStringLiteral("Battery #0 (V) 3.05 RED_LOW (< 3.30)"));
  EXPECT_EQ(battery.timeout_us, NotificationDesktop::TimeoutOf(NotificationDesktop::kCriticalTimeout));
  const KeptNotification wheel = of(notifier.notificationId(7));
  EXPECT_EQ(wheel.body, QStringLiteral("Wheel 4.50 YELLOW_HIGH (> 4.20)"));
  EXPECT_EQ(wheel.timeout_us, NotificationDesktop::TimeoutOf(NotificationDesktop::kNormalTimeout));

  // Closed on the desktop: the ids are forgotten, and the channel's next
  // notice opens a new notification.
  ASSERT_TRUE(
      test::WaitFor([&] { return notifier.notificationId(3) == 0 && notifier.notificationId(7) == 0; }));
  notifier.Show(Notice(3, NoticeUrgency::kCritical, QStringLiteral("again")));
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(3) != 0; }));
  EXPECT_NE(notifier.notificationId(3), first_id);
  EXPECT_EQ(desktop_.DisplayedCount(), 1);
}

TEST_F(DesktopNotifierTest, AcknowledgeChosenOnTheDesktopNamesTheChannel) {
  StartService();
  DesktopNotifier notifier(desktop_.bus());
  QSignalSpy acknowledged(&notifier, &DesktopNotifier::acknowledged);
  notifier.Show(Notice(12, NoticeUrgency::kCritical, QStringLiteral("red")));
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(12) != 0; }));
  // dunst's "action" on the top notification invokes its one action.
  ASSERT_TRUE(desktop_.Control({QStringLiteral("action"), QStringLiteral("0")}));
  ASSERT_TRUE(test::WaitFor([&] { return acknowledged.count() == 1; }));
  EXPECT_EQ(acknowledged.at(0).at(0).value<ChannelIndex>(), ChannelIndex(12));
}

TEST_F(DesktopNotifierTest, WithdrawTakesTheNotificationOffTheDesktop) {
  StartService();
  DesktopNotifier notifier(desktop_.bus());
  notifier.Show(Notice(1, NoticeUrgency::kCritical, QStringLiteral("red")));
  notifier.Show(Notice(2, NoticeUrgency::kCritical, QStringLiteral("red too")));
  // Withdrawn while its Notify is still on its way: closed once its id comes.
  notifier.Withdraw(2);
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(1) != 0; }));
  ASSERT_TRUE(testing::PollFor([&] { return desktop_.DisplayedCount() == 1; }));
  notifier.Withdraw(1);
  EXPECT_EQ(notifier.notificationId(1), 0u);
  ASSERT_TRUE(testing::PollFor([&] { return desktop_.DisplayedCount() == 0; }));
}

TEST_F(DesktopNotifierTest, BodyIsEscapedForAServiceThatReadsMarkup) {
  StartService(QStringLiteral("markup = full"));
  DesktopNotifier notifier(desktop_.bus());
  notifier.Show(Notice(4, NoticeUrgency::kCritical, QStringLiteral("Temp & co 3.21 RED_LOW (< 3.30)")));
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(4) != 0; }));
  ASSERT_TRUE(notifier.capabilities().contains(QStringLiteral("body-markup")));
  const std::vector<KeptNotification> kept = desktop_.CloseAllAndReadHistory();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].body, QStringLiteral("Temp &amp; co 3.21 RED_LOW (&lt; 3.30)"));
}

TEST_F(DesktopNotifierTest, WithoutAServiceNothingIsShownUntilOneAppears) {
  DesktopNotifier notifier(desktop_.bus());
  notifier.Show(Notice(5, NoticeUrgency::kCritical, QStringLiteral("nobody listens")));
  ASSERT_TRUE(
      test::WaitFor([&] { return notifier.serviceState() == DesktopNotifier::ServiceState::kAbsent; }));
  // Further alarms do not ask the absent service again.
  notifier.Show(Notice(5, NoticeUrgency::kCritical, QStringLiteral("still nobody")));
  EXPECT_EQ(notifier.serviceState(), DesktopNotifier::ServiceState::kAbsent);
  EXPECT_EQ(notifier.notificationId(5), 0u);

  // A service that appears later is used from the next alarm on.
  StartService();
  ASSERT_TRUE(
      test::WaitFor([&] { return notifier.serviceState() == DesktopNotifier::ServiceState::kUnknown; }));
  notifier.Show(Notice(5, NoticeUrgency::kCritical, QStringLiteral("heard")));
  ASSERT_TRUE(test::WaitFor([&] { return notifier.notificationId(5) != 0; }));
  EXPECT_EQ(desktop_.DisplayedCount(), 1);
}

TEST(DesktopNotifierWithoutBus, ShowsNothingAndGoesOn) {
  testing::TestApp();
  DesktopNotifier notifier(QDBusConnection(QStringLiteral("no such bus")));
  EXPECT_EQ(notifier.serviceState(), DesktopNotifier::ServiceState::kAbsent);
  notifier.Show({ChannelIndex(0), NoticeUrgency::kCritical, QStringLiteral("s"), QStringLiteral("b")});
  notifier.Withdraw(0);
  EXPECT_EQ(notifier.serviceState(), DesktopNotifier::ServiceState::kAbsent);
  EXPECT_EQ(notifier.notificationId(0), 0u);
}

}  // namespace
}  // namespace quorvel
