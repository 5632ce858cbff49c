// SPDX-License-Identifier: GPL-3.0-or-later
// Where each channel cell of the panel stands. A cell is three controls: the
// option button with the channel's caption, the value box and the unit label.
// Cells fill tabs of 3 columns of 18 rows. The QUORVEL-4 channels keep their
// designed places: 108 cells on the first two tabs, the onboard time in the
// window's top row and a reserve field ("reserve10") beyond the window's
// right edge; a definition that has them all (a corrected calibration, say)
// keeps that design, and any channel it adds takes the next cells. Any other
// definition fills the cells in its channels' order, row after row, tab after
// tab, with its onboard time (if it has one) in the top row.
#pragma once

#include <array>
#include <vector>

#include "decode/definition.h"
#include "decode/telemetry.h"
#include "ui/twips_rect.h"

namespace quorvel {

inline constexpr int kGridRows = 18;
inline constexpr int kGridColumns = 3;
inline constexpr int kCellsPerTab = kGridRows * kGridColumns;
inline constexpr int kDesignedTabs = 2;  // "Telemetry #1", "Telemetry #2"

enum class CellArea {
  kTab,     // a cell of a telemetry tab
  kTopRow,  // the window's top row (the onboard time)
  kHidden,  // beyond the window's right edge (the reserve field)
};

struct CellPlace {
  CellArea area = CellArea::kHidden;
  int tab = 0;     // 0-based telemetry tab; 0 outside the tabs
  int row = 0;     // 1..18 in a tab, 0 outside the tabs
  int column = 0;  // 1..3 in a tab, 0 outside the tabs

  friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

struct CellGeometry {
  TwipsRect option;  // Option1(k)
  TwipsRect value;   // Text1(k)
  TwipsRect unit;    // Label1(k)
};

// The cells of one definition's channels.
class PanelLayout {
 public:
  explicit PanelLayout(const Definition& definition);

  // Telemetry tabs the cells need (at least one).
  int tabCount() const { return tab_count_; }
  // The place of channel k of the definition.
  CellPlace Place(ChannelIndex k) const;
  // The twips geometry of channel k's controls. Cells in a tab are measured
  // from the tab control's top-left corner; the top-row and hidden cells from
  // the window's client area.
  CellGeometry Geometry(ChannelIndex k) const;

 private:
  std::vector<CellPlace> places_;
  std::vector<bool> wide_unit_;  // a unit label wider than most ("deg/s")
  int tab_count_ = 1;
};

}  // namespace quorvel
