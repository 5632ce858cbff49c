// SPDX-License-Identifier: GPL-3.0-or-later
// Control positions are designed in twips (1/1440 inch) and placed in pixels
// with the screen's logical DPI: 15 twips per pixel at 96 dpi. Qt scales the
// logical pixels again for HiDPI screens.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

#include "ui/twips_rect.h"

class QWidget;

namespace quorvel {

class Twips {
 public:
  explicit Twips(double logical_dpi = 96.0) : dpi_(logical_dpi > 0 ? logical_dpi : 96.0) {}

  // The logical DPI of the screen the widget is on (the primary screen when
  // the widget is null or not yet on a screen).
  static Twips ForWidget(const QWidget* widget);

  double dpi() const { return dpi_; }
  int ToPixels(int twips) const { return static_cast<int>(std::lround(twips * dpi_ / 1440.0)); }
  QPoint Point(int left, int top) const { return {ToPixels(left), ToPixels(top)}; }
  QSize Size(int width, int height) const { return {ToPixels(width), ToPixels(height)}; }
  QRect Rect(int left, int top, int width, int height) const {
    return {Point(left, top), Size(width, height)};
  }
  QRect Rect(const TwipsRect& r) const { return Rect(r.left, r.top, r.width, r.height); }

 private:
  double dpi_;
};

}  // namespace quorvel
