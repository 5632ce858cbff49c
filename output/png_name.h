// SPDX-License-Identifier: GPL-3.0-or-later
// The name the converter gives a picture's PNG. Header-only, so the window
// can announce the very name the converter will write without linking it.
#pragma once

#include <QChar>
#include <QString>
#include <algorithm>

namespace quorvel {

// FILE with its extension replaced by ".png" (".png" added when the name has
// none); the folder is kept as written.
inline QString PngPathFor(const QString& source) {
  const qsizetype name_start =
      std::max(source.lastIndexOf(QLatin1Char('/')), source.lastIndexOf(QLatin1Char('\\'))) + 1;
  const qsizetype dot = source.lastIndexOf(QLatin1Char('.'));
  // A dot that opens the name (".hidden") is no extension.
  if (dot > name_start) return source.left(dot) + QStringLiteral(".png");
  return source + QStringLiteral(".png");
}

}  // namespace quorvel
