// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/alarm_list.h"

namespace quorvel {

// The window owns its widgets through Qt parenting; the AlarmList model is only referred to.
AlarmsWindow::AlarmsWindow(AlarmList& alarms, QWidget* parent)
    : QWidget(parent, Qt::Window), alarms_(alarms) {
  setObjectName(QStringLiteral("AlarmsWindow"));
  setWindowTitle(QStringLiteral("Alarms"));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("AlarmTable"));
  table_->setModel(&alarms_);
  // Whole rows are selected, several at once, and cells cannot be edited.
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Sized to their contents once shown (showEvent): a hidden list in a
  // storm of alarms would otherwise measure every cell at every change.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);

  acknowledge_ = new QPushButton(QStringLiteral("&Acknowledge"), this);
  acknowledge_->setObjectName(QStringLiteral("AcknowledgeButton"));
  acknowledge_all_ = new QPushButton(QStringLiteral("Acknowledge A&ll"), this);
  acknowledge_all_->setObjectName(QStringLiteral("AcknowledgeAllButton"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(acknowledge_);
  buttons->addWidget(acknowledge_all_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  resize(820, 300);

  // Acknowledge All goes straight to the model; Acknowledge works on the current selection.
  connect(acknowledge_, &QPushButton::clicked, this, &AlarmsWindow::AcknowledgeChosen);
  connect(acknowledge_all_, &QPushButton::clicked, &alarms_, &AlarmList::AcknowledgeAll);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &AlarmsWindow::FollowChoice);
  // FollowChoice keeps the buttons in step whenever the selection, the rows or the unacknowledged
  // count may have changed.
  connect(&alarms_, &QAbstractItemModel::modelReset, this, &AlarmsWindow::FollowChoice);
  connect(&alarms_, &QAbstractItemModel::rowsRemoved, this, &AlarmsWindow::FollowChoice);
  connect(&alarms_, &AlarmList::countChanged, this, &AlarmsWindow::FollowChoice);
  // Sets the buttons for the list as it is when the window is built.
  FollowChoice();
}

void AlarmsWindow::showEvent(QShowEvent* event) {
  // Columns fit their contents only while the window is visible.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  QWidget::showEvent(event);
}

void AlarmsWindow::hideEvent(QHideEvent* event) {
  // Back to manual widths while hidden, so changes to the list do not measure every cell.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  QWidget::hideEvent(event);
}

void AlarmsWindow::ShowAlarms() {
  show();
  raise();
  activateWindow();
}

void AlarmsWindow::AcknowledgeChosen() {
  std::vector<int> rows;
  // selectedRows gives one index per fully selected row.
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // From the last, so a row that goes leaves the others in their places.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  // Each Acknowledge sends countChanged, which updates the buttons through FollowChoice.
  for (const int row : rows) alarms_.Acknowledge(row);
}

void AlarmsWindow::FollowChoice() {
  // Acknowledge needs a selection; Acknowledge All is enabled only while some row is
  // unacknowledged, so rows already acknowledged but still out of limits leave it disabled.
  acknowledge_->setEnabled(table_->selectionModel()->hasSelection());
  acknowledge_all_->setEnabled(alarms_.unacknowledgedCount() > 0);
}

}  // namespace quorvel
