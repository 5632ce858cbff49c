// SPDX-License-Identifier: GPL-3.0-or-later
// Colours and fonts shared by the window's controls.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace quorvel {

inline const QColor kWindowGrey{240, 240, 240};    // window and control background
inline const QColor kChosenYellow{255, 255, 192};  // value box of the charted channel
inline const QColor kBoxWhite{255, 255, 255};      // value boxes of the other channels
inline const QColor kQuietGrey{128, 128, 128};     // message line and link text

// The classic dialog font, 8.25 pt; where it is missing (Linux), DejaVu Sans
// Condensed, and failing that the system's sans serif.
QFont DialogFont(double point_size = 8.25, bool bold = false);
// The font of the channel cells: a little smaller than the dialog font, so
// the longest captions ("TRX #0 signal strength") fit their option buttons.
inline QFont CellFont() { return DialogFont(7.5); }
// Fixed-pitch font for the statistics list: asked for by name, monospace
// otherwise, so the columns of successive lines stand under each other.
QFont FixedFont(double point_size = 8.25);

// Background colour of a widget that paints its own background (labels,
// option buttons, check boxes).
void SetBackground(QWidget* w, const QColor& colour);
// Base colour of a text box (the area behind its text).
void SetBoxColour(QWidget* w, const QColor& colour);
void SetTextColour(QWidget* w, const QColor& colour);

// Moves a top-level widget to the middle of the primary screen's free area.
void CentreOnScreen(QWidget* w);

}  // namespace quorvel
