// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_grid.h"
#include "tests/decode/decode_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvel {
namespace {

TEST(ChannelGrid, EveryChannelHasExactlyOneCell) {
  std::multiset<ChannelIndex> in_tabs;
  for (const auto& tab : kPanelGrid)
    for (const auto& row : tab)
      for (ChannelIndex k : row) in_tabs.insert(k);
  EXPECT_EQ(in_tabs.size(), 108u);
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const std::size_t expected = (k == test::OnboardTimeChannel() || k == kHiddenChannel) ? 0 : 1;
    EXPECT_EQ(in_tabs.count(k), expected) << "channel " << k;
  }
  EXPECT_EQ(PlaceOfChannel(test::OnboardTimeChannel()).area, CellArea::kTopRow);
  EXPECT_EQ(PlaceOfChannel(kHiddenChannel).area, CellArea::kHidden);
}

TEST(ChannelGrid, TabsHoldTheirChannelRanges) {
  // "Telemetry #1": 0..35, 54..58, 60..71 and 109; "Telemetry #2": 36..51, 53, 72..108.
  auto first_tab = [](ChannelIndex k) {
    return k <= 35 || (k >= 54 && k <= 58) || (k >= 60 && k <= 71) || k == 109;
  };
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    if (k == test::OnboardTimeChannel() || k == kHiddenChannel) continue;
    EXPECT_EQ(PlaceOfChannel(k).area, first_tab(k) ? CellArea::kFirstTab : CellArea::kSecondTab) << k;
  }
}

TEST(ChannelGrid, CellsStandAtTheirRowAndColumn) {
  struct Case {
    ChannelIndex k;
    CellArea area;
    int row, column;
    TwipsRect option, value, unit;
  };
  const Case cases[] = {
      {test::Channel("Solar array bus (V)"),
       CellArea::kFirstTab,
       1,
       1,
       {120, 480, 1935, 255},
       {2160, 480, 735, 285},
       {3000, 480, 375, 255}},
      {test::Channel("Onboard computer #1"),
       CellArea::kFirstTab,
       6,
       3,
       {7200, 1680, 1935, 255},
       {9240, 1680, 735, 285},
       {10080, 1680, 375, 255}},
      {test::Channel("Desired quatern SC"),
       CellArea::kFirstTab,
       17,
       3,
       {7200, 4320, 1935, 255},
       {9240, 4320, 735, 285},
       {10080, 4320, 375, 255}},
      {test::Channel("Com system mode"),
       CellArea::kFirstTab,
       18,
       2,
       {3720, 4560, 1935, 255},
       {5760, 4560, 735, 285},
       {6600, 4560, 375, 255}},
      {test::Channel("Free pages"),
       CellArea::kSecondTab,
       4,
       1,
       {120, 1200, 1935, 255},
       {2160, 1200, 735, 285},
       {3000, 1200, 375, 255}},
      {test::Channel("Gyro #1 rate Z Cal (deg/s)"),
       CellArea::kSecondTab,
       9,
       3,
       {7200, 2400, 1935, 255},
       {9240, 2400, 735, 285},
       {10080, 2400, 495, 255}},
      {test::Channel("ACS quaternion SC"),
       CellArea::kSecondTab,
       18,
       3,
       {7200, 4560, 1935, 255},
       {9240, 4560, 735, 285},
       {10080, 4560, 375, 255}},
      {test::Channel("Onboard time UTC (s)"),
       CellArea::kTopRow,
       0,
       0,
       {120, 120, 1935, 255},
       {2160, 120, 1695, 285},
       {14160, 8640, 375, 255}},
      {test::Channel("reserve10"),
       CellArea::kHidden,
       0,
       0,
       {12120, 8160, 1935, 255},
       {14160, 8160, 735, 285},
       {15000, 8160, 375, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const CellPlace place = PlaceOfChannel(c.k);
    EXPECT_EQ(place.area, c.area);
    EXPECT_EQ(place.row, c.row);
    EXPECT_EQ(place.column, c.column);
    const CellGeometry g = GeometryOfCell(c.k);
    EXPECT_EQ(g.option, c.option);
    EXPECT_EQ(g.value, c.value);
    EXPECT_EQ(g.unit, c.unit);
  }
}

TEST(ChannelGrid, OnlyTheGyroRatesHaveWideUnitLabels) {
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    EXPECT_EQ(GeometryOfCell(k).unit.width, BuiltInDefinition().channel(k).unit == "deg/s" ? 495 : 375) << k;
  }
}

}  // namespace
}  // namespace quorvel
