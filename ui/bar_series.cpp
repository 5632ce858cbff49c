// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bar_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

// Row i (1-based) sits at key i, so the range runs from half a bar left of key 1 to half a bar
// right of key n: with 3 rows and width 0.7 that is 0.65..3.35.
QCPRange BarSeries::getKeyRange(bool& found_range, QCP::SignDomain) const {
  found_range = !values_.empty();
  if (values_.empty()) return {};
  return {1.0 - bar_width_ / 2, static_cast<double>(values_.size()) + bar_width_ / 2};
}

QCPRange BarSeries::getValueRange(bool& found_range, QCP::SignDomain, const QCPRange&) const {
  found_range = !values_.empty();
  if (values_.empty()) return {};
  // Bars stand on zero, so zero is always in range.
  double lo = 0;
  double hi = 0;
  for (double v : values_) {
    // Non-finite values are left out; if every value is, the range stays 0..0.
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

void BarSeries::draw(QCPPainter* painter) {
  if (values_.empty() || mKeyAxis.isNull() || mValueAxis.isNull()) return;
  const QCPAxis* key = mKeyAxis.data();
  const QCPRange range = key->range();
  const auto n = static_cast<double>(values_.size());
  // Rows whose bar can reach the visible key range.
  const double first_key = std::max(1.0, std::floor(range.lower - bar_width_));
  const double last_key = std::min(n, std::ceil(range.upper + bar_width_));
  // A view wholly left of key 1 ends here, before a negative key could be cast to size_t.
  if (last_key < first_key) return;
  const auto first = static_cast<std::size_t>(first_key) - 1;
  const auto last = static_cast<std::size_t>(last_key) - 1;

  // Pixels per row; below one, several rows share a pixel column and are merged into strokes.
  const double row_pixels = std::abs(key->coordToPixel(2.0) - key->coordToPixel(1.0));
  applyDefaultAntialiasingHint(painter);
  if (row_pixels >= 1.0) {
    DrawEachBar(painter, first, last);
  } else {
    DrawColumns(painter, first, last);
  }
}

void BarSeries::DrawEachBar(QCPPainter* painter, std::size_t first, std::size_t last) const {
  const QCPAxis* key = mKeyAxis.data();
  const QCPAxis* value = mValueAxis.data();
  const double base = value->coordToPixel(0.0);
  painter->setPen(mPen);
  painter->setBrush(mBrush);
  for (std::size_t i = first; i <= last; ++i) {
    const double v = values_[i];
    if (!std::isfinite(v)) continue;
    const double k = static_cast<double>(i + 1);
    const double left = key->coordToPixel(k - bar_width_ / 2);
    const double right = key->coordToPixel(k + bar_width_ / 2);
    // normalized() gives a positive height to bars below the baseline, whose top pixel lies under
    // it.
    painter->drawRect(QRectF(QPointF(left, base), QPointF(right, value->coordToPixel(v))).normalized());
  }
}

void BarSeries::DrawColumns(QCPPainter* painter, std::size_t first, std::size_t last) const {
  const QCPAxis* key = mKeyAxis.data();
  const QCPAxis* value = mValueAxis.data();
  QVector<QLineF> strokes;
  // About one stroke per pixel column the rows span, plus room for the partial columns at both
  // ends.
  strokes.reserve(static_cast<qsizetype>(std::abs(key->coordToPixel(static_cast<double>(last + 1)) -
                                                  key->coordToPixel(static_cast<double>(first + 1)))) +
                  2);
  // The minimum long marks "no column yet", so the first flush adds nothing.
  long column = std::numeric_limits<long>::min();
  double lo = 0;
  double hi = 0;
  auto flush = [&] {
    if (column == std::numeric_limits<long>::min()) return;
    // The half pixel centres the one-pixel stroke on its column.
    const double x = static_cast<double>(column) + 0.5;
    strokes.append(QLineF(x, value->coordToPixel(hi), x, value->coordToPixel(lo)));
  };
  for (std::size_t i = first; i <= last; ++i) {
    const double v = values_[i];
    if (!std::isfinite(v)) continue;
    const auto c = static_cast<long>(std::floor(key->coordToPixel(static_cast<double>(i + 1))));
    if (c != column) {
      flush();
      column = c;
      // Starting at 0 makes each stroke reach the baseline, as the bars do.
      lo = 0;
      hi = 0;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The loop flushes only when the column changes, so the last column is added here.
  flush();
  painter->setPen(QPen(mPen.color(), 1));
  painter->drawLines(strokes);
}

void BarSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
  painter->setPen(mPen);
  painter->setBrush(mBrush);
  // A quarter of the width comes off each side: a 20-pixel icon shows a 10-pixel bar.
  painter->drawRect(rect.adjusted(rect.width() * 0.25, 0, -rect.width() * 0.25, 0));
}

}  // namespace quorvel
