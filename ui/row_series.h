// SPDX-License-Identifier: GPL-3.0-or-later
// What the history chart's two series share: one value per row, rows at keys
// 1..n, drawn aliased and never selectable. Each series draws its rows its
// own way (BarSeries, LineSeries).
#pragma once

#include <qcustomplot.h>

#include <utility>
#include <vector>

namespace quorvel {

class RowSeries : public QCPAbstractPlottable {
 public:
  RowSeries(QCPAxis* key_axis, QCPAxis* value_axis) : QCPAbstractPlottable(key_axis, value_axis) {
    setAntialiased(false);
    setSelectable(QCP::stNone);
  }

  // values[i] is the value of row i + 1.
  void SetValues(std::vector<double> values) { values_ = std::move(values); }

  double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

 protected:
  std::vector<double> values_;
};

}  // namespace quorvel
