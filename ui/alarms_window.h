// SPDX-License-Identifier: GPL-3.0-or-later
// The Alarms window: the alarms of the live link (AlarmList), with
// Acknowledge for the rows chosen and Acknowledge All. It is kept while the
// main window stands; closing it only hides it.
#pragma once

#include <QWidget>

class QPushButton;
class QTableView;

namespace quorvel {

class AlarmList;

class AlarmsWindow final : public QWidget {
  Q_OBJECT

 public:
  // `alarms` must outlive the window.
  explicit AlarmsWindow(AlarmList& alarms, QWidget* parent = nullptr);

  QTableView* table() const { return table_; }
  QPushButton* acknowledgeButton() const { return acknowledge_; }
  QPushButton* acknowledgeAllButton() const { return acknowledge_all_; }

 public slots:
  // Shown, brought to the front.
  void ShowAlarms();
  // The rows chosen in the table.
  void AcknowledgeChosen();

 protected:
  // The columns follow their contents only while the window is shown.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FollowChoice();

  AlarmList& alarms_;
  QTableView* table_ = nullptr;
  QPushButton* acknowledge_ = nullptr;
  QPushButton* acknowledge_all_ = nullptr;
};

}  // namespace quorvel
