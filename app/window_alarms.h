// SPDX-License-Identifier: GPL-3.0-or-later
// The window's alarms: the live road's records go, one by one, to an
// AlarmWatch judging them by the window's limits (the limits file in use);
// each event goes to the Alarms list, and each raised or changed one also to
// the desktop as a notification. The link health text counts the alarms not
// acknowledged, and a click on that count, like View > Alarms, opens the
// Alarms window. Only the live link alarms: files opened never reach the road.
// The alarm states last the program's run: a channel still out of limits
// when the link is ticked again is not raised a second time, and one that
// came back meanwhile clears with its first record.
//
// conf.ini: ALARM_PERSISTENCE (1..100, default 1) and ALARM_NOTIFY (NO: no
// notifications).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "decode/alarm_watch.h"
#include "decode/record_road.h"

class QWidget;

namespace quorvel {

class AlarmList;
class AlarmsWindow;
class DesktopNotifier;
class LimitWatch;
class LinkHealth;

// "Battery #0 (V) 3.21 RED_LOW (< 3.30) at 10:03:41Z": the channel, its
// value and state, the limit passed and the receive time's UTC time of day.
// `definition` is the one of the event's channel.
QString AlarmNoticeText(const AlarmEvent& event, char decimal_separator,
                        const Definition& definition = BuiltInDefinition());

class WindowAlarms : public QObject, public RecordOutput {
  Q_OBJECT

 public:
  // The parts must outlive this; `window` is the main window, parent of the
  // Alarms window.
  WindowAlarms(LimitWatch& limits, LinkHealth& health, char decimal_separator, QWidget& window);
  ~WindowAlarms() override;

  AlarmList& list() const { return *list_; }
  AlarmsWindow& alarmsWindow() const { return *window_; }
  // Null until the first notification, and without notifications.
  DesktopNotifier* notifier() const { return notifier_.get(); }
  // Null without limits.
  const AlarmWatch* watch() const { return watch_ ? &*watch_ : nullptr; }

  // conf.ini's ALARM_PERSISTENCE and ALARM_NOTIFY.
  void SetPersistence(int persistence);
  void SetNotify(bool on) { notify_ = on; }
  int persistence() const { return persistence_; }
  bool notify() const { return notify_; }
  // The bus the notifications go over (the session bus unless a test gives
  // another); set before the first alarm.
  void setNotificationBus(const QDBusConnection& bus) { bus_ = bus; }

  // The live road's records; their events reach the list and the desktop
  // once the arrival has been taken.
  void TakeRecord(const TelemetryRecord& record) override;
  void ArrivalDone(const ArrivalResult& arrival) override;

 public slots:
  // View > Alarms, or a click on the alarm count.
  void ShowAlarms();

 private:
  // The limits file was (re)read: the watch follows it.
  void FollowLimits();
  void TakeAll(std::span<const AlarmEvent> events);
  void Notify(const AlarmEvent& event);

  LimitWatch& limits_;
  LinkHealth& health_;
  char decimal_separator_;
  AlarmList* list_ = nullptr;
  AlarmsWindow* window_ = nullptr;
  std::optional<AlarmWatch> watch_;
  std::vector<AlarmEvent> pending_;  // of the arrival being taken
  int persistence_ = AlarmWatch::kDefaultPersistence;
  bool notify_ = true;
  std::optional<QDBusConnection> bus_;
  std::unique_ptr<DesktopNotifier> notifier_;
};

}  // namespace quorvel
