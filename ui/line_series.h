// SPDX-License-Identifier: GPL-3.0-or-later
// A line series for the history chart: rows at keys 1..n joined by a thick
// line.
//
// With more rows than pixel columns, a thick polyline that runs through many
// rows per column covers, in each column, the band from the column's lowest
// to its highest value, joined to the last value of the column before. This
// series fills exactly those bands (one rectangle per column, as wide as the
// pen) instead of stroking thousands of wide segments, which costs a few
// percent of the time for the same picture. With fewer rows it draws the
// polyline itself.
#pragma once

#include "ui/row_series.h"

namespace quorvel {

class LineSeries final : public RowSeries {
 public:
  using RowSeries::RowSeries;

  QCPRange getKeyRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth,
                         const QCPRange& in_key_range = QCPRange()) const override;

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  void DrawPolyline(QCPPainter* painter, std::size_t first, std::size_t last) const;
  void DrawColumnBands(QCPPainter* painter, std::size_t first, std::size_t last) const;
};

}  // namespace quorvel
