// SPDX-License-Identifier: GPL-3.0-or-later
// Where each of the 110 channel cells stands. A cell is three controls: the
// option button with the channel's caption, the value box and the unit label.
// 108 cells fill the first two tabs in 3 columns of 18 rows; the onboard time
// (kOnboardTimeChannel) stands in the window's top row and a reserve field
// (kHiddenChannel) lies beyond the window's right edge.
#pragma once

#include <array>

#include "decode/channel_table.h"
#include "decode/telemetry.h"
#include "ui/twips_rect.h"

namespace quorvel {

inline constexpr int kGridTabs = 2;
inline constexpr int kGridRows = 18;
inline constexpr int kGridColumns = 3;

// The channel in each cell: kPanelGrid[tab][row][column], all 0-based.
using PanelGrid = std::array<std::array<std::array<ChannelIndex, kGridColumns>, kGridRows>, kGridTabs>;
extern const PanelGrid kPanelGrid;

inline constexpr ChannelIndex kHiddenChannel = ch::kReserve10;

enum class CellArea {
  kFirstTab,   // "Telemetry #1"
  kSecondTab,  // "Telemetry #2"
  kTopRow,     // the window's top row (kOnboardTimeChannel)
  kHidden,     // beyond the window's right edge (kHiddenChannel)
};

struct CellPlace {
  CellArea area = CellArea::kHidden;
  int row = 0;     // 1..18 in a tab, 0 outside the tabs
  int column = 0;  // 1..3 in a tab, 0 outside the tabs
};

// The place of channel k (0..109).
CellPlace PlaceOfChannel(ChannelIndex k);

struct CellGeometry {
  TwipsRect option;  // Option1(k)
  TwipsRect value;   // Text1(k)
  TwipsRect unit;    // Label1(k)
};

// The twips geometry of channel k's controls. Cells in a tab are measured from
// the tab control's top-left corner; the top-row and hidden cells from the
// window's client area.
CellGeometry GeometryOfCell(ChannelIndex k);

}  // namespace quorvel
