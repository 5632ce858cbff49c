// SPDX-License-Identifier: GPL-3.0-or-later
// A bar series for the history chart: one bar per row, rows at keys 1..n.
//
// At a few thousand rows the bars are narrower than a pixel and QCPBars spends
// most of its time stroking bars that land on the same pixel column. Where
// there are more rows than pixel columns this series draws, per column, the
// one vertical stroke that the column's overlapping bars cover (from the
// baseline to the column's lowest and highest value), which is the same
// picture at a small fraction of the cost. With fewer rows every bar is drawn
// as its own rectangle.
#pragma once

#include "ui/row_series.h"

namespace quorvel {

class BarSeries final : public RowSeries {
 public:
  using RowSeries::RowSeries;

  QCPRange getKeyRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth,
                         const QCPRange& in_key_range = QCPRange()) const override;

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  void DrawEachBar(QCPPainter* painter, std::size_t first, std::size_t last) const;
  void DrawColumns(QCPPainter* painter, std::size_t first, std::size_t last) const;

  double bar_width_ = 0.7;  // the share of a row that a bar covers (0..1)
};

}  // namespace quorvel
