// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_grid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// The built-in definition fills two tabs. Apart from onboard time (top row) and reserve10
// (hidden), each channel must land in a tab cell no other channel shares, 108 cells in all.
TEST(ChannelGrid, EveryChannelHasExactlyOneCell) {
  const PanelLayout layout(BuiltInDefinition());
  EXPECT_EQ(layout.tabCount(), 2);
  std::set<std::tuple<int, int, int>> cells;
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const CellPlace place = layout.Place(k);
    if (k == test::OnboardTimeChannel()) {
      EXPECT_EQ(place.area, CellArea::kTopRow);
    } else if (k == test::Channel("reserve10")) {
      EXPECT_EQ(place.area, CellArea::kHidden);
    } else {
      ASSERT_EQ(place.area, CellArea::kTab) << "channel " << k;
      // insert returns false on a repeated (tab, row, column), which would mean two channels
      // placed in one cell.
      EXPECT_TRUE(cells.insert({place.tab, place.row, place.column}).second) << "channel " << k;
    }
  }
  EXPECT_EQ(cells.size(), 108u);
}

TEST(ChannelGrid, TabsHoldTheirChannelRanges) {
  // "Telemetry #1": 0..35, 54..58, 60..71 and 109; "Telemetry #2": 36..51, 53, 72..108.
  auto first_tab = [](ChannelIndex k) {
    // Channel indices of the first tab, as listed above; the two channels skipped in the loop are
    // never in a tab.
    return k <= 35 || (k >= 54 && k <= 58) || (k >= 60 && k <= 71) || k == 109;
  };
  const PanelLayout layout(BuiltInDefinition());
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    if (k == test::OnboardTimeChannel() || k == test::Channel("reserve10")) continue;
    EXPECT_EQ(layout.Place(k).tab, first_tab(k) ? 0 : 1) << k;
  }
}

TEST(ChannelGrid, CellsStandAtTheirRowAndColumn) {
  // Rectangles are in twips, given as {x, y, width, height}.
  struct Case {
    ChannelIndex k;
    CellArea area;
    int tab, row, column;
    TwipsRect option, value, unit;
  };
  // Tab rows stand 240 twips apart from y = 480 at row 1, so row 6 sits at 480 + 5 * 240 = 1680.
  // In each tab cell the value box starts 2040 twips right of the option and the unit label 840
  // right of the value box.
  const Case cases[] = {
      {test::Channel("Solar array bus (V)"),
       CellArea::kTab,
       0,
       1,
       1,
       {120, 480, 1935, 255},
       {2160, 480, 735, 285},
       {3000, 480, 375, 255}},
      {test::Channel("Onboard computer #1"),
       CellArea::kTab,
       0,
       6,
       3,
       {7200, 1680, 1935, 255},
       {9240, 1680, 735, 285},
       {10080, 1680, 375, 255}},
      {test::Channel("Desired quatern SC"),
       CellArea::kTab,
       0,
       17,
       3,
       {7200, 4320, 1935, 255},
       {9240, 4320, 735, 285},
       {10080, 4320, 375, 255}},
      {test::Channel("Com system mode"),
       CellArea::kTab,
       0,
       18,
       2,
       {3720, 4560, 1935, 255},
       {5760, 4560, 735, 285},
       {6600, 4560, 375, 255}},
      {test::Channel("Free pages"),
       CellArea::kTab,
       1,
       4,
       1,
       {120, 1200, 1935, 255},
       {2160, 1200, 735, 285},
       {3000, 1200, 375, 255}},
      {test::Channel("Gyro #1 rate Z Cal (deg/s)"),
       CellArea::kTab,
       1,
       9,
       3,
       {7200, 2400, 1935, 255},
       {9240, 2400, 735, 285},
       {10080, 2400, 495, 255}},
      {test::Channel("ACS quaternion SC"),
       CellArea::kTab,
       1,
       18,
       3,
       {7200, 4560, 1935, 255},
       {9240, 4560, 735, 285},
       {10080, 4560, 375, 255}},
      {test::Channel("Onboard time UTC (s)"),
       CellArea::kTopRow,
       0,
       0,
       0,
       {120, 120, 1935, 255},
       {2160, 120, 1695, 285},
       {14160, 8640, 375, 255}},
      {test::Channel("reserve10"),
       CellArea::kHidden,
       0,
       0,
       0,
       {12120, 8160, 1935, 255},
       {14160, 8160, 735, 285},
       {15000, 8160, 375, 255}},
  };
  const PanelLayout layout(BuiltInDefinition());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const CellPlace place = layout.Place(c.k);
    EXPECT_EQ(place.area, c.area);
    EXPECT_EQ(place.row, c.row);
    EXPECT_EQ(place.column, c.column);
    EXPECT_EQ(place.tab, c.tab);
    // Geometry is checked for the top-row and hidden channels as well, which have fixed rectangles
    // of their own outside the tab grid.
    const CellGeometry g = layout.Geometry(c.k);
    EXPECT_EQ(g.option, c.option);
    EXPECT_EQ(g.value, c.value);
    EXPECT_EQ(g.unit, c.unit);
  }
}

TEST(ChannelGrid, OnlyTheGyroRatesHaveWideUnitLabels) {
  const PanelLayout layout(BuiltInDefinition());
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    // In the built-in table only the "deg/s" units get the 495-twip label; every other channel
    // gets 375.
    EXPECT_EQ(layout.Geometry(k).unit.width, BuiltInDefinition().channel(k).unit == "deg/s" ? 495 : 375) << k;
  }
}

// Another definition: its channels fill the cells in order, row after row
// and tab after tab, its onboard time in the top row.
TEST(ChannelGrid, AnotherDefinitionFillsTheCellsInOrder) {
  // 120 channels with distinct first bits and captions only, everything else left at its default.
  std::vector<ChannelDefinition> channels(120);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].caption = "Channel " + std::to_string(i);
    channels[i].first_bit = static_cast<int>(i) + 1;
  }
  // Channel 2 becomes the onboard time, which goes to the top row and takes no tab cell, leaving
  // 119 tab cells.
  channels[2].display = ValueDisplay::kOnboardTime;
  channels[2].bits = 32;
  // A unit longer than the built-in short ones, checked below for the wide label.
  channels[5].unit = "rad/s";
  const Definition definition("made up", "1", channels);
  const PanelLayout layout(definition);
  // Each tab holds 18 rows of 3 columns, 54 cells, so 119 cells need a third tab.
  EXPECT_EQ(layout.tabCount(), 3);  // 119 cells: 54 + 54 + 11
  struct Case {
    int channel;
    CellPlace place;
  };
  // Channel 3 takes row 1 column 3, the cell channel 2 would have had. Channel 55 is the 55th tab
  // cell, the first of tab 1, and channel 119 is the 11th cell of tab 2, at row 4 column 2.
  const Case cases[] = {
      {0, {CellArea::kTab, 0, 1, 1}},  {1, {CellArea::kTab, 0, 1, 2}},   {2, {CellArea::kTopRow, 0, 0, 0}},
      {3, {CellArea::kTab, 0, 1, 3}},  {4, {CellArea::kTab, 0, 2, 1}},   {54, {CellArea::kTab, 0, 18, 3}},
      {55, {CellArea::kTab, 1, 1, 1}}, {109, {CellArea::kTab, 2, 1, 1}}, {119, {CellArea::kTab, 2, 4, 2}},
  };
  for (const Case& c : cases) {
    const ChannelIndex k = *definition.FromNumber(c.channel);
    EXPECT_EQ(layout.Place(k), c.place) << "channel " << c.channel;
  }
  // A unit longer than the usual few letters gets the wide label.
  EXPECT_EQ(layout.Geometry(*definition.FromNumber(5)).unit.width, 495);
  EXPECT_EQ(layout.Geometry(*definition.FromNumber(4)).unit.width, 375);
  // Row 2 sits at y = 720, 240 twips below row 1, in the first column's option position.
  EXPECT_EQ(layout.Geometry(*definition.FromNumber(4)).option, (TwipsRect{120, 720, 1935, 255}));
}

}  // namespace
}  // namespace quorvel
