// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's notifications of alarms: one notification per channel, shown
// by the desktop's notification service (org.freedesktop.Notifications on
// the session bus) and replaced in place when the channel's alarm changes.
// Where the service offers actions, each notification carries an
// "Acknowledge" action, and choosing it on the desktop acknowledges the
// channel's alarm in the window.
//
// The window never waits for the service: every call is asynchronous. A
// desktop without a notification service (no session bus, nobody owning
// the name, a call that fails) is quietly done without: nothing is said, the
// notices are dropped, and the service is asked again only when it appears
// on the bus or a minute has passed, never once per alarm.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "decode/telemetry.h"

class QDBusPendingCallWatcher;

namespace quorvel {

// The urgency hint of the notification protocol.
enum class NoticeUrgency : unsigned char { kLow = 0, kNormal = 1, kCritical = 2 };

struct DesktopNotice {
  ChannelIndex channel;
  NoticeUrgency urgency = NoticeUrgency::kNormal;
  QString summary;
  QString body;  // plain text; escaped here where the service reads markup
};

class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  // The service's well-known name, object and interface.
  static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
  // The key and the words of the action a notification offers.
  static inline const QString kAcknowledgeKey = QStringLiteral("acknowledge");
  static inline const QString kAcknowledgeText = QStringLiteral("Acknowledge");
  // How long an absent service is left alone, unless it appears on the bus.
  static constexpr qint64 kAskAgainAfterMs = 60000;
  // How long one call may take before the service is taken for absent.
  static constexpr int kCallTimeoutMs = 5000;

  enum class ServiceState { kUnknown, kAsking, kReady, kAbsent };

  // `bus`: the session bus in the window; tests give a private one.
  explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

  // Shows `notice`, replacing the channel's notification where one is shown.
  void Show(const DesktopNotice& notice);
  // Takes the channel's notification off the desktop (its alarm was
  // acknowledged in the window).
  void Withdraw(ChannelIndex channel);

  ServiceState serviceState() const { return state_; }
  // What the service said it can do (GetCapabilities), once it has answered.
  const QStringList& capabilities() const { return capabilities_; }
  // The service's id of the channel's notification; 0 for none.
  uint notificationId(ChannelIndex channel) const { return slots_[channel].id; }

 signals:
  // "Acknowledge" was chosen on the channel's notification.
  void acknowledged(quorvel::ChannelIndex channel);

 private slots:
  // The service's signals, as the protocol names them.
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);

 private:
  // One channel's notification: the service's id once known, whether a Notify
  // is on its way (its answer brings the id), and what to show once it is.
  struct Slot {
    uint id = 0;
    bool in_flight = false;
    bool withdraw_when_known = false;
    std::optional<DesktopNotice> next;
  };

  void AskCapabilities();
  void CapabilitiesAnswered(QDBusPendingCallWatcher* call);
  void Send(ChannelIndex channel);
  void NotifyAnswered(ChannelIndex channel, QDBusPendingCallWatcher* call);
  void Close(uint id);
  // The service failed: everything waiting is dropped, nothing is said.
  void GiveUp();
  void Forget(ChannelIndex channel);

  QDBusConnection bus_;
  ServiceState state_ = ServiceState::kUnknown;
  QStringList capabilities_;
  bool actions_ = false;
  bool markup_ = false;
  QElapsedTimer absent_since_;
  std::array<Slot, kMaxChannels> slots_{};  // by channel, for any definition
  QHash<uint, ChannelIndex> channel_of_id_;
  // Channels with a notice waiting for the service's capabilities, in order.
  std::vector<ChannelIndex> waiting_;
};

}  // namespace quorvel
