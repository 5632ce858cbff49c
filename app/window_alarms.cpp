// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_alarms.h"

#include <QWidget>
#include <vector>

#include "app/desktop_notifier.h"
#include "app/limit_watch.h"
#include "decode/time_services.h"
#include "decode/value_text.h"
#include "ui/alarm_list.h"
#include "ui/alarms_window.h"
#include "ui/link_health.h"

namespace quorvel {

namespace {

QString Utf8String(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QString AlarmNoticeText(const AlarmEvent& event, char decimal_separator, const Definition& definition) {
  std::string text = std::string(event.name) + ' ' +
                     definition.DisplayText(event.channel, event.value, decimal_separator) + ' ' +
                     std::string(AlarmStateName(event.state));
  const std::string limit =
      LimitPassedText(event.channel, event.state, event.limit, decimal_separator, definition);
  if (!limit.empty()) text += " (" + limit + ')';
  text += " at ";
  AppendTimeText(text, event.rx_time, TimeForm::kTimeOfDay);
  text += 'Z';
  return Utf8String(text);
}

WindowAlarms::WindowAlarms(LimitWatch& limits, LinkHealth& health, char decimal_separator, QWidget& window)
    : QObject(&window), limits_(limits), health_(health), decimal_separator_(decimal_separator) {
  list_ = new AlarmList(decimal_separator, this);
  list_->SetDefinition(limits_.definition());
  window_ = new AlarmsWindow(*list_, &window);
  connect(list_, &AlarmList::countChanged, &health_, &LinkHealth::SetAlarmCount);
  // Acknowledged in the window: its notification leaves the desktop.
  connect(list_, &AlarmList::acknowledged, this, [this](ChannelIndex channel) {
    if (notifier_) notifier_->Withdraw(channel);
  });
  connect(&health_, &LinkHealth::alarmsClicked, this, &WindowAlarms::ShowAlarms);
  connect(&limits_, &LimitWatch::limitsChanged, this, &WindowAlarms::FollowLimits);
  FollowLimits();
}

WindowAlarms::~WindowAlarms() = default;

void WindowAlarms::SetPersistence(int persistence) {
  persistence_ = persistence;
  // Set at start-up, before any record: the watch starts afresh with it.
  if (watch_) watch_.emplace(watch_->limits(), persistence_, &limits_.definition());
}

void WindowAlarms::FollowLimits() {
  const LimitsTable* table = limits_.table();
  if (table == nullptr) {
    // No limits any more: every alarm clears, and nothing more alarms.
    if (watch_) {
      TakeAll(watch_->SetLimits(LimitsTable()));
      watch_.reset();
    }
    return;
  }
  if (!watch_) {
    watch_.emplace(*table, persistence_, &limits_.definition());
    return;
  }
  TakeAll(watch_->SetLimits(*table));
}

void WindowAlarms::TakeRecord(const TelemetryRecord& record) {
  if (!watch_) return;
  // The limit watch has compared this record with the same limits just before.
  const std::vector<LimitViolation>* outside = limits_.OutsideOf(record);
  const std::span<const AlarmEvent> events =
      outside != nullptr ? watch_->Observe(record, *outside) : watch_->Observe(record);
  pending_.insert(pending_.end(), events.begin(), events.end());
}

void WindowAlarms::ArrivalDone(const ArrivalResult&) {
  TakeAll(pending_);
  pending_.clear();
}

void WindowAlarms::TakeAll(std::span<const AlarmEvent> events) {
  if (events.empty()) return;
  list_->TakeAll(events);
  if (!notify_) return;
  // A channel's notification is replaced in place, so of its events in one
  // arrival the desktop needs only the last raised or changed one: found
  // from the end, then shown in the order the events came.
  std::vector<bool> seen(static_cast<std::size_t>(kMaxChannels), false);
  std::vector<const AlarmEvent*> last;
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const auto k = static_cast<std::size_t>(it->channel);
    if (it->kind == AlarmEventKind::kCleared || seen[k]) continue;
    seen[k] = true;
    last.push_back(&*it);
  }
  for (auto it = last.rbegin(); it != last.rend(); ++it) Notify(**it);
}

void WindowAlarms::Notify(const AlarmEvent& event) {
  if (!notify_) return;
  if (!notifier_) {
    // The bus is first reached with the first alarm: a window that never
    // alarms never touches it.
    notifier_ = std::make_unique<DesktopNotifier>(bus_ ? *bus_ : QDBusConnection::sessionBus());
    connect(notifier_.get(), &DesktopNotifier::acknowledged, list_, &AlarmList::AcknowledgeChannel);
  }
  const QString text = AlarmNoticeText(event, decimal_separator_, limits_.definition());
  notifier_->Show({event.channel, IsRed(event.state) ? NoticeUrgency::kCritical : NoticeUrgency::kNormal,
                   Utf8String(event.name) + QLatin1Char(' ') + Utf8String(AlarmStateName(event.state)),
                   text});
}

void WindowAlarms::ShowAlarms() { window_->ShowAlarms(); }

}  // namespace quorvel
