// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/line_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

QCPRange LineSeries::getKeyRange(bool& found_range, QCP::SignDomain) const {
  found_range = !values_.empty();
  if (values_.empty()) return {};
  return {1.0, static_cast<double>(values_.size())};
}

QCPRange LineSeries::getValueRange(bool& found_range, QCP::SignDomain, const QCPRange&) const {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (double v : values_) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  found_range = std::isfinite(lo);
  if (!found_range) return {};
  return {lo, hi};
}

void LineSeries::draw(QCPPainter* painter) {
  if (values_.empty() || mKeyAxis.isNull() || mValueAxis.isNull()) return;
  const QCPAxis* key = mKeyAxis.data();
  const QCPRange range = key->range();
  const auto n = static_cast<double>(values_.size());
  // The visible rows and one more on each side, so the line runs to the edges.
  const double first_key = std::max(1.0, std::floor(range.lower) - 1);
  const double last_key = std::min(n, std::ceil(range.upper) + 1);
  if (last_key < first_key) return;
  const auto first = static_cast<std::size_t>(first_key) - 1;
  const auto last = static_cast<std::size_t>(last_key) - 1;

  applyDefaultAntialiasingHint(painter);
  const double row_pixels = std::abs(key->coordToPixel(2.0) - key->coordToPixel(1.0));
  if (row_pixels >= 1.0) {
    DrawPolyline(painter, first, last);
  } else {
    DrawColumnBands(painter, first, last);
  }
}

void LineSeries::DrawPolyline(QCPPainter* painter, std::size_t first, std::size_t last) const {
  const QCPAxis* key = mKeyAxis.data();
  const QCPAxis* value = mValueAxis.data();
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(last - first + 1));
  auto flush = [&] {
    if (line.size() == 1) {
      // A lone row still shows: a dot as wide as the pen.
      const double r = std::max(2.0, mPen.widthF());
      painter->setPen(Qt::NoPen);
      painter->setBrush(mPen.color());
      painter->drawEllipse(line.front(), r, r);
    } else if (line.size() > 1) {
      painter->setPen(mPen);
      painter->setBrush(Qt::NoBrush);
      painter->drawPolyline(line);
    }
    line.clear();
  };
  for (std::size_t i = first; i <= last; ++i) {
    const double v = values_[i];
    if (!std::isfinite(v)) {  // a gap in the line
      flush();
      continue;
    }
    line.append(QPointF(key->coordToPixel(static_cast<double>(i + 1)), value->coordToPixel(v)));
  }
  flush();
}

void LineSeries::DrawColumnBands(QCPPainter* painter, std::size_t first, std::size_t last) const {
  const QCPAxis* key = mKeyAxis.data();
  const QCPAxis* value = mValueAxis.data();
  // An aliased pen of odd width w covers the pixels within w / 2 of the line.
  // Sideways that is `reach` columns on each side. Beyond a vertex it reaches
  // w / 2 / sqrt(1 + s^2) rows, s being the slope in pixels per column: the
  // full half width where the line runs flat, nothing at the sharp turns of a
  // steep zigzag (the joins are bevelled).
  const double half_width = std::max(1.0, mPen.widthF()) / 2;
  const double reach = std::floor(half_width);
  QVector<QRectF> bands;
  bands.reserve(static_cast<qsizetype>(std::abs(key->coordToPixel(static_cast<double>(last + 1)) -
                                                key->coordToPixel(static_cast<double>(first + 1)))) +
                2);
  long column = std::numeric_limits<long>::min();
  double lo = 0;
  double hi = 0;
  double last_x = 0;  // the previous row, in pixels and as a value
  double last_v = 0;
  auto flush = [&] {
    if (column == std::numeric_limits<long>::min()) return;
    const double a = value->coordToPixel(hi);
    const double b = value->coordToPixel(lo);
    const double slope = std::abs(a - b);
    const double rows = std::floor(half_width / std::sqrt(1 + slope * slope));
    const double top = std::floor(std::min(a, b)) - rows;
    const double bottom = std::floor(std::max(a, b)) + rows + 1;
    const double left = static_cast<double>(column) - reach;
    bands.append(QRectF(left, top, 2 * reach + 1, bottom - top));
  };
  for (std::size_t i = first; i <= last; ++i) {
    const double v = values_[i];
    if (!std::isfinite(v)) continue;
    const double x = key->coordToPixel(static_cast<double>(i + 1));
    const auto c = static_cast<long>(std::floor(x));
    if (c != column) {
      if (column == std::numeric_limits<long>::min()) {
        lo = hi = v;
      } else {
        // The segment from the previous row crosses into this column: each
        // column gets the part of it that runs through it.
        const double edge = static_cast<double>(std::max(c, column));
        const double share = x != last_x ? std::clamp((edge - last_x) / (x - last_x), 0.0, 1.0) : 1.0;
        const double crossing = last_v + (v - last_v) * share;
        lo = std::min(lo, crossing);
        hi = std::max(hi, crossing);
        flush();
        lo = hi = crossing;
      }
      column = c;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    last_x = x;
    last_v = v;
  }
  flush();
  painter->setPen(Qt::NoPen);
  painter->setBrush(mPen.color());
  painter->drawRects(bands);
}

void LineSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
  painter->setPen(mPen);
  painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

}  // namespace quorvel
