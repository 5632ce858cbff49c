// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the pass list: one PassSummary per recording, in the columns of
// `quorvel-tlm passes`, kept in the order the operator sorted them by. A row
// added while the scan goes on takes its place in that order at once, so the
// table never needs sorting again.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "output/pass_summary.h"

namespace quorvel {

class PassTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit PassTableModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Orders the rows by one column, rows without a value in it last; equal
  // rows keep the order they had.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Inserts a row where the current order puts it.
  void AddPass(PassSummary pass);
  void Clear();

  const PassSummary& pass(int row) const { return passes_[static_cast<std::size_t>(row)]; }
  int sortColumn() const { return sort_column_; }
  Qt::SortOrder sortOrder() const { return sort_order_; }

  // Whether a goes before b in ascending order of the column: times and
  // counts as numbers, the file by its path; an empty field before any value.
  static bool Less(const PassSummary& a, const PassSummary& b, PassColumn column);

 private:
  bool Before(const PassSummary& a, const PassSummary& b) const;

  std::vector<PassSummary> passes_;
  // Newest first until the operator chooses otherwise.
  int sort_column_ = static_cast<int>(PassColumn::kFirstRxUtc);
  Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};

}  // namespace quorvel
