// SPDX-License-Identifier: GPL-3.0-or-later
// Record navigation: the scroll bar HScroll1 points at a record and the
// counter Text2 beside it reads "#<position> / <records>".
//
// While the store is empty there is no record to point at: the scroll bar
// stands disabled at 1 (its range 1..1), the counter reads "#0 / 0" and the
// panel shows no record. The scroll bar never offers a number outside
// 1..RecordCount to the panel.
#pragma once

#include <QObject>
#include <cstddef>

#include "decode/telemetry.h"
#include "ui/twips.h"

class QLineEdit;
class QScrollBar;
class QWidget;

namespace quorvel {

class ChannelPanel;

class RecordNavigator : public QObject {
  Q_OBJECT

 public:
  // Builds Text2 and HScroll1 inside host. The store and the panel must
  // outlive the navigator.
  RecordNavigator(QWidget* host, const Twips& twips, const TelemetryStore& store, ChannelPanel& panel);

  // Writes the counter from the scroll position and the store's RecordCount.
  void ShowCounter();
  // The scroll bar's change handling: the counter, then the record at the
  // scroll position. Runs whenever the position changes (not while the thumb
  // is being dragged) and may be run directly by an input path.
  void ScrollChanged();
  // Sets the scroll bar's maximum to the record count. A maximum below the
  // position moves the position to it, which runs the change handling.
  void SetMaximum(std::size_t record_count);

  // The keys, while the counter or the scroll bar has focus: Left/Right one
  // record, Page Up/Page Down ten, Home/End the first and the last. A click
  // on the scroll bar's track still moves by one.
  static constexpr int kPageRecords = 10;

  int position() const;
  QScrollBar* scrollBar() const { return scroll_; }
  QLineEdit* counter() const { return counter_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const TelemetryStore& store_;
  ChannelPanel& panel_;
  QScrollBar* scroll_ = nullptr;
  QLineEdit* counter_ = nullptr;
};

}  // namespace quorvel
