// SPDX-License-Identifier: GPL-3.0-or-later
// The "Limits" tab: what is out of limits, at a glance. Its list has two
// parts: the channels out of limits in the record on view, then every
// channel that was out of limits since the file was opened or the link was
// started, with its worst state and value, how many records were out and the
// onboard times of the first and the last of them.
//
// Clicking a channel's line asks for that channel to be charted and, on a
// line of the second part, for its worst record to be shown.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/limit_history.h"
#include "decode/limits.h"
#include "decode/telemetry.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

class LimitsTab : public QWidget {
  Q_OBJECT

 public:
  // Columns of the list.
  enum Column { kChannel, kState, kValue, kRecords, kFirst, kLast, kColumnCount };

  // A channel out of limits in the record on view.
  struct OnView {
    ChannelIndex channel;
    LimitState state;
    QString value;  // in the panel's display form
  };

  // Fills `page` (a tab's page) with the list of `definition`'s channels
  // (which must outlive the tab).
  LimitsTab(QWidget* page, const Definition& definition);

  // The first part: the record on view's channels out of limits, in channel order.
  void ShowOnView(const std::vector<OnView>& rows);
  // The second part, from the history (which must outlive the tab).
  // separator: the panel's decimal separator. While the tab is not on view
  // the list is only brought up to date when it comes into view: a live
  // arrival then costs nothing here.
  void ShowHistory(const LimitHistory& history, char separator);

  QTreeWidget* list() const { return list_; }
  QTreeWidgetItem* onViewPart() const { return on_view_; }
  QTreeWidgetItem* historyPart() const { return history_; }

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // A line was clicked: chart `channel`; worst_sequence is the running
  // number (LimitHistory) of its worst record for a history line, 0 else.
  void channelChosen(ChannelIndex channel, quint64 worst_sequence);

 private:
  const Definition& definition_;
  QTreeWidget* list_ = nullptr;
  QTreeWidgetItem* on_view_ = nullptr;
  QTreeWidgetItem* history_ = nullptr;
  const LimitHistory* pending_ = nullptr;  // a history not yet listed
  char pending_separator_ = '.';

  void ListHistory(const LimitHistory& history, char separator);
};

}  // namespace quorvel
