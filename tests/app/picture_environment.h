// SPDX-License-Identifier: GPL-3.0-or-later
// The README's pictures come out the same on any machine: numbers with a
// decimal point and times in UTC whatever the user's locale and time zone,
// and the window's two faces drawn with DejaVu (installed with the build's
// packages) whichever fonts a desktop answers "MS Sans Serif" and "Consolas"
// with. Call PinPictureEnvironment() before the QApplication is made, and
// PinPictureFonts() right after.
#pragma once

#include <QFont>
#include <QStringList>
#include <cstdlib>
#include <ctime>

namespace quorvel::testing {

inline void PinPictureEnvironment() {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  tzset();
}

inline void PinPictureFonts() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans Condensed")});
  QFont::insertSubstitutions(QStringLiteral("Consolas"), {QStringLiteral("DejaVu Sans Mono")});
}

}  // namespace quorvel::testing
