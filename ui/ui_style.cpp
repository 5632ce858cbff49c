// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ui_style.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace quorvel {

QFont DialogFont(double point_size, bool bold) {
  // The classic face is narrower than most modern sans serifs; DejaVu's
  // condensed face keeps the captions inside their twips-sized controls.
  QFont f;
  // Families are matched in order: the classic face where installed, the condensed faces only
  // where it is missing.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                 QStringLiteral("Liberation Sans Narrow")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(point_size);
  f.setBold(bold);
  return f;
}

QFont FixedFont(double point_size) {
  QFont f(QStringLiteral("Consolas"));
  // Hint and fixed pitch steer the fallback when the named face is absent.
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPointSizeF(point_size);
  return f;
}

void SetBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  // Button is set as well, so widgets that paint with that role get the same colour.
  p.setColor(QPalette::Button, colour);
  w->setPalette(p);
  // Without auto-fill, widgets such as labels would not paint the Window colour behind them.
  w->setAutoFillBackground(true);
}

void SetBoxColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);
  w->setPalette(p);
}

void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  w->setPalette(p);
}

void CentreOnScreen(QWidget* w) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect r(QPoint(0, 0), w->size());
  // A 400x300 widget on a 1920x1040 free area starting at (0,0) gets its top-left at (760, 370).
  r.moveCenter(screen->availableGeometry().center());
  w->move(r.topLeft());
}

}  // namespace quorvel
