// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#include <algorithm>

#include "app/installed_layout.h"

namespace quorvel {

namespace {

QDBusMessage NotificationsCall(const QString& method) {
  return QDBusMessage::createMethodCall(DesktopNotifier::kService, DesktopNotifier::kPath,
                                        DesktopNotifier::kInterface, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  if (!bus_.isConnected()) {
    // No session bus at all: nothing will ever be shown, and nothing is said.
    state_ = ServiceState::kAbsent;
    absent_since_.start();
    return;
  }
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
  // A service started after the window (a desktop's notification daemon
  // restarted) is used from its first notice on.
  auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    if (state_ == ServiceState::kAbsent) state_ = ServiceState::kUnknown;
  });
}

void DesktopNotifier::Show(const DesktopNotice& notice) {
  if (state_ == ServiceState::kAbsent) {
    if (!bus_.isConnected() || absent_since_.elapsed() < kAskAgainAfterMs) return;
    state_ = ServiceState::kUnknown;
  }
  Slot& slot = slots_[notice.channel];
  slot.next = notice;
  slot.withdraw_when_known = false;
  if (state_ != ServiceState::kReady) {
    // The first notice asks what the service can do; notices wait for its answer.
    if (std::find(waiting_.begin(), waiting_.end(), notice.channel) == waiting_.end())
      waiting_.push_back(notice.channel);
    if (state_ == ServiceState::kUnknown) AskCapabilities();
    return;
  }
  // While a Notify is on its way the id it brings is not known yet: the
  // newer notice follows it, replacing it, so a channel never has two.
  if (!slot.in_flight) Send(notice.channel);
}

void DesktopNotifier::Withdraw(ChannelIndex channel) {
  Slot& slot = slots_[channel];
  slot.next.reset();
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), channel), waiting_.end());
  if (slot.in_flight) {
    slot.withdraw_when_known = true;
    return;
  }
  if (slot.id != 0) Close(slot.id);
  Forget(channel);
}

void DesktopNotifier::AskCapabilities() {
  state_ = ServiceState::kAsking;
  auto* call = new QDBusPendingCallWatcher(
      bus_.asyncCall(NotificationsCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::CapabilitiesAnswered);
}

void DesktopNotifier::CapabilitiesAnswered(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusPendingReply<QStringList> reply = *call;
  if (reply.isError()) {
    GiveUp();
    return;
  }
  capabilities_ = reply.value();
  actions_ = capabilities_.contains(QStringLiteral("actions"));
  markup_ = capabilities_.contains(QStringLiteral("body-markup"));
  state_ = ServiceState::kReady;
  std::vector<ChannelIndex> waiting;
  waiting.swap(waiting_);
  for (const ChannelIndex channel : waiting) {
    if (slots_[channel].next && !slots_[channel].in_flight) Send(channel);
  }
}

void DesktopNotifier::Send(ChannelIndex channel) {
  Slot& slot = slots_[channel];
  if (!slot.next) return;
  const DesktopNotice notice = std::move(*slot.next);
  slot.next.reset();
  QStringList actions;
  if (actions_) actions << kAcknowledgeKey << kAcknowledgeText;
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.urgency)));
  // The desktop entry the notification belongs to: its icon and name.
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopId));
  QDBusMessage message = NotificationsCall(QStringLiteral("Notify"));
  // A service that reads markup would take a "<" in "(< 3.30)" for a tag.
  message << QCoreApplication::applicationName() << slot.id << QString() << notice.summary
          << (markup_ ? notice.body.toHtmlEscaped() : notice.body) << actions << hints << -1;
  slot.in_flight = true;
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, channel](QDBusPendingCallWatcher* answered) { NotifyAnswered(channel, answered); });
}

void DesktopNotifier::NotifyAnswered(ChannelIndex channel, QDBusPendingCallWatcher* call) {
  call->deleteLater();
  Slot& slot = slots_[channel];
  slot.in_flight = false;
  const QDBusPendingReply<uint> reply = *call;
  if (reply.isError()) {
    GiveUp();
    return;
  }
  if (slot.id != 0 && slot.id != reply.value()) channel_of_id_.remove(slot.id);
  slot.id = reply.value();
  channel_of_id_.insert(slot.id, channel);
  if (slot.withdraw_when_known) {
    Close(slot.id);
    Forget(channel);
    return;
  }
  if (slot.next) Send(channel);
}

void DesktopNotifier::Close(uint id) {
  QDBusMessage message = NotificationsCall(QStringLiteral("CloseNotification"));
  message << id;
  // Nobody waits for the answer: a notification already gone is no fault.
  bus_.asyncCall(message, kCallTimeoutMs);
}

void DesktopNotifier::GiveUp() {
  state_ = ServiceState::kAbsent;
  absent_since_.start();
  waiting_.clear();
  channel_of_id_.clear();
  for (Slot& slot : slots_) {
    // An answer still on its way finds its slot forgotten.
    slot = Slot{.in_flight = slot.in_flight};
  }
}

void DesktopNotifier::Forget(ChannelIndex channel) {
  Slot& slot = slots_[channel];
  if (slot.id != 0) channel_of_id_.remove(slot.id);
  slot.id = 0;
  slot.withdraw_when_known = false;
}

void DesktopNotifier::ActionInvoked(uint id, const QString& action_key) {
  const auto it = channel_of_id_.constFind(id);
  if (it == channel_of_id_.constEnd() || action_key != kAcknowledgeKey) return;
  emit acknowledged(*it);
}

void DesktopNotifier::NotificationClosed(uint id, uint /*reason*/) {
  const auto it = channel_of_id_.constFind(id);
  if (it == channel_of_id_.constEnd()) return;
  const ChannelIndex channel = *it;
  channel_of_id_.erase(it);
  // A Notify on its way replaces nothing now: the next one opens a new one.
  slots_[channel].id = 0;
}

}  // namespace quorvel
