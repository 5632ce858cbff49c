// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of the live link as the Alarms window lists them: one row per
// channel in alarm, in the order they were first raised, with its state, the
// value and the limit passed, the receive times of its first and last event,
// how many events it has had, and whether the operator has acknowledged it.
//
// An alarm stays listed until it is acknowledged, also after its channel is
// back within limits (state "OK"); one acknowledged while still out of
// limits stays listed until it clears. A new alarm on the channel, or a
// change to another out-of-limit state, needs acknowledging again.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/alarm_watch.h"
#include "decode/definition.h"
#include "decode/limits.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel {

struct AlarmRow {
  ChannelIndex channel;
  LimitState state = LimitState::kWithin;  // kWithin once cleared
  double value = 0;
  std::optional<double> limit;  // the limit passed; none once cleared
  UnixMillis first{};           // receive time of its first event
  UnixMillis last{};            // and of its latest
  int events = 0;
  bool acknowledged = false;
};

// "< 3.30" for a low limit passed, "> 4.20" for a high one, the limit as the
// panel writes the channel's values; empty for none.
// `definition` is the one of the channel.
std::string LimitPassedText(ChannelIndex channel, LimitState state, const std::optional<double>& limit,
                            char decimal_separator, const Definition& definition = BuiltInDefinition());

class AlarmList : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kChannel, kState, kValue, kLimit, kFirst, kLast, kEvents, kAcknowledged, kColumnCount };

  // decimal_separator: the one the panel writes values with.
  explicit AlarmList(char decimal_separator, QObject* parent = nullptr);

  // The definition of the channels listed (the built-in one until set); it
  // must outlive the list.
  void SetDefinition(const Definition& definition) { definition_ = &definition; }

  // One event of the alarm engine.
  void Take(const AlarmEvent& event);
  // The events of one arrival, in order. The rows change as Take changes
  // them, but the views and the count hear of it once, at the end: in a storm
  // of alarms a live arrival brings hundreds of events for a few rows.
  void TakeAll(std::span<const AlarmEvent> events);
  // The operator acknowledges a row, a channel's alarm, or all of them.
  void Acknowledge(int row);
  void AcknowledgeChannel(ChannelIndex channel);
  void AcknowledgeAll();

  const std::vector<AlarmRow>& alarms() const { return rows_; }
  // Rows not acknowledged yet.
  std::size_t unacknowledgedCount() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // The channel's alarm was acknowledged in the window.
  void acknowledged(quorvel::ChannelIndex channel);
  // The count of alarms not acknowledged may have changed.
  void countChanged(std::size_t unacknowledged);

 private:
  // Acknowledges row `row` (its channel said); a row whose channel is back
  // within limits goes. Returns whether the row went.
  bool AcknowledgeRow(std::size_t row);

  // Finds every channel's row again after a row went.
  void IndexRows();
  // Marks row `row` changed: said at once, or at the end of TakeAll.
  void RowChanged(std::size_t row);

  char decimal_separator_;
  const Definition* definition_ = &BuiltInDefinition();
  std::vector<AlarmRow> rows_;
  // Each channel's row in rows_, or -1: a storm of alarms brings an event for
  // a row many times an arrival.
  std::vector<std::int32_t> row_of_ = std::vector<std::int32_t>(static_cast<std::size_t>(kMaxChannels), -1);
  // While TakeAll runs: the first and last row changed so far (none while
  // first > last).
  bool batching_ = false;
  std::size_t changed_first_ = 1;
  std::size_t changed_last_ = 0;
};

}  // namespace quorvel
