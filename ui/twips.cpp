// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quorvel {

Twips Twips::ForWidget(const QWidget* widget) {
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // When neither the widget nor the application has a screen, falls back to 96 dpi, the
  // constructor's own default.
  return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
}

}  // namespace quorvel
