// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarm_list.h"

#include <QColor>
#include <algorithm>

#include "decode/definition.h"
#include "decode/value_text.h"
#include "ui/value_box.h"

namespace quorvel {

namespace {

QString Utf8Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool IsLow(LimitState s) { return s == LimitState::kRedLow || s == LimitState::kYellowLow; }

}  // namespace

std::string LimitPassedText(ChannelIndex channel, LimitState state, const std::optional<double>& limit,
                            char decimal_separator, const Definition& definition) {
  // Empty when no limit is held or the row is back within limits; otherwise the side passed picks
  // the sign, so kYellowLow with limit 3.3 gives "< " followed by the definition's display text
  // for 3.3.
  if (!limit || state == LimitState::kWithin) return {};
  return (IsLow(state) ? "< " : "> ") + definition.DisplayText(channel, *limit, decimal_separator);
}

AlarmList::AlarmList(char decimal_separator, QObject* parent)
    : QAbstractTableModel(parent), decimal_separator_(decimal_separator) {}

std::size_t AlarmList::unacknowledgedCount() const {
  return static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const AlarmRow& r) { return !r.acknowledged; }));
}

void AlarmList::Take(const AlarmEvent& event) {
  // row_of_ has kMaxChannels entries, so event.channel must be below that; -1 there means the
  // channel has no row.
  const std::int32_t at = row_of_[static_cast<std::size_t>(event.channel)];
  const auto it = at < 0 ? rows_.end() : rows_.begin() + at;
  const bool cleared = event.kind == AlarmEventKind::kCleared;
  if (it == rows_.end()) {
    // A channel that clears without a row was acknowledged and has gone.
    if (cleared) return;
    // A new row goes at the end, so rows stay in the order their alarms were first raised; row_of_
    // is set before the push so it points at the index the row is about to take.
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    row_of_[static_cast<std::size_t>(event.channel)] = row;
    // First and last both start at this event's receive time, with one event and not acknowledged.
    rows_.push_back(AlarmRow{event.channel, event.state, event.value, event.limit, event.rx_time,
                             event.rx_time, 1, false});
    endInsertRows();
    // Inside TakeAll the count is sent once at its end instead of once per event.
    if (!batching_) emit countChanged(unacknowledgedCount());
    return;
  }
  const int row = static_cast<int>(it - rows_.begin());
  if (cleared && it->acknowledged) {
    // Acknowledged and back within limits: nothing more to see.
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(it);
    // erase moved every later row up by one, so their row_of_ entries would point one row too far
    // until rebuilt.
    IndexRows();
    endRemoveRows();
    // The rows after it moved up: those already marked are marked again.
    if (batching_ && changed_first_ <= changed_last_ && changed_last_ >= static_cast<std::size_t>(row)) {
      changed_first_ = std::min(changed_first_, static_cast<std::size_t>(row));
      changed_last_ = rows_.empty() ? 0 : rows_.size() - 1;
      // The list emptied: first 1 and last 0 mark nothing.
      if (rows_.empty()) changed_first_ = 1;
    }
    return;
  }
  // A clear turns the row to kWithin and drops the limit but keeps the acknowledged flag; every
  // event, clear or not, adds to events and moves last.
  it->state = cleared ? LimitState::kWithin : event.state;
  it->value = event.value;
  it->limit = cleared ? std::nullopt : event.limit;
  it->last = event.rx_time;
  ++it->events;
  // Any out-of-limit event, also a change between out-of-limit states, makes the row need
  // acknowledging again.
  if (!cleared) it->acknowledged = false;
  RowChanged(static_cast<std::size_t>(row));
  if (!batching_) emit countChanged(unacknowledgedCount());
}

void AlarmList::TakeAll(std::span<const AlarmEvent> events) {
  if (events.empty()) return;
  batching_ = true;
  for (const AlarmEvent& event : events) Take(event);
  batching_ = false;
  // One dataChanged covers every row marked during the batch, across all columns, and only when a
  // range is marked and still lies inside the list.
  if (changed_first_ <= changed_last_ && changed_last_ < rows_.size()) {
    emit dataChanged(index(static_cast<int>(changed_first_), 0),
                     index(static_cast<int>(changed_last_), kColumnCount - 1));
  }
  // Back to the empty range so the next batch starts with nothing marked.
  changed_first_ = 1;
  changed_last_ = 0;
  // Sent once per batch, even if no event changed the count.
  emit countChanged(unacknowledgedCount());
}

void AlarmList::RowChanged(std::size_t row) {
  if (!batching_) {
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), kColumnCount - 1));
    return;
  }
  // first above last means nothing is marked yet, so this row starts the range; otherwise the
  // range only widens to include it.
  if (changed_first_ > changed_last_) {
    changed_first_ = changed_last_ = row;
  } else {
    changed_first_ = std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
  }
}

bool AlarmList::AcknowledgeRow(std::size_t row) {
  // row must be below rows_.size(); every caller checks this or loops within the list.
  AlarmRow& alarm = rows_[row];
  // Copied before the erase below, which leaves `alarm` dangling.
  const ChannelIndex channel = alarm.channel;
  const bool was = alarm.acknowledged;
  bool gone = false;
  if (alarm.state == LimitState::kWithin) {
    beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    IndexRows();
    endRemoveRows();
    gone = true;
  } else {
    alarm.acknowledged = true;
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), kColumnCount - 1));
  }
  // The signal goes out only when the row was not already acknowledged, also when the row is
  // removed.
  if (!was) emit acknowledged(channel);
  return gone;
}

void AlarmList::Acknowledge(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  AcknowledgeRow(static_cast<std::size_t>(row));
  emit countChanged(unacknowledgedCount());
}

void AlarmList::IndexRows() {
  // Rebuilt from scratch: every channel is reset to -1, then each remaining row writes its own
  // index.
  std::fill(row_of_.begin(), row_of_.end(), -1);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    row_of_[static_cast<std::size_t>(rows_[row].channel)] = static_cast<std::int32_t>(row);
  }
}

void AlarmList::AcknowledgeChannel(ChannelIndex channel) {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    // row_of_ keeps at most one row per channel, so the first match is the only one.
    if (rows_[row].channel != channel) continue;
    AcknowledgeRow(row);
    emit countChanged(unacknowledgedCount());
    return;
  }
}

void AlarmList::AcknowledgeAll() {
  // From the end, so the rows still to do keep their places.
  for (std::size_t row = rows_.size(); row-- > 0;) AcknowledgeRow(row);
  // Each AcknowledgeRow call leaves the count unsent; it is sent once here.
  emit countChanged(unacknowledgedCount());
}

int AlarmList::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no child rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlarmList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant AlarmList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const AlarmRow& r = rows_[static_cast<std::size_t>(index.row())];
  // Only the State column is coloured, red or yellow by severity; a row within limits keeps the
  // view's default colour.
  if (role == Qt::ForegroundRole && index.column() == kState) {
    if (IsRed(r.state)) return kRedLimitText;
    if (IsYellow(r.state)) return kYellowLimitText;
    return {};
  }
  if (role == Qt::TextAlignmentRole && (index.column() == kValue || index.column() == kEvents))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kChannel:
      // definition_ is the built-in definition until SetDefinition, and must outlive the list.
      return Utf8Text(definition_->ChannelName(r.channel));
    case kState:
      return r.state == LimitState::kWithin ? QStringLiteral("OK") : Utf8Text(LimitStateName(r.state));
    case kValue:
      return Utf8Text(definition_->DisplayText(r.channel, r.value, decimal_separator_));
    case kLimit:
      return Utf8Text(LimitPassedText(r.channel, r.state, r.limit, decimal_separator_, *definition_));
    case kFirst:
      return Utf8Text(TimeText(r.first, TimeForm::kIsoSeconds));
    case kLast:
      return Utf8Text(TimeText(r.last, TimeForm::kIsoSeconds));
    case kEvents:
      return r.events;
    case kAcknowledged:
      return r.acknowledged ? QStringLiteral("yes") : QStringLiteral("no");
    default:
      return {};
  }
}

QVariant AlarmList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kChannel:
      return QStringLiteral("Channel");
    case kState:
      return QStringLiteral("State");
    case kValue:
      return QStringLiteral("Value");
    case kLimit:
      return QStringLiteral("Limit");
    case kFirst:
      return QStringLiteral("First (UTC)");
    case kLast:
      return QStringLiteral("Last (UTC)");
    case kEvents:
      return QStringLiteral("Events");
    case kAcknowledged:
      return QStringLiteral("Acknowledged");
    default:
      return {};
  }
}

}  // namespace quorvel
