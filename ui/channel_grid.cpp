#include "ui/channel_grid.h"

#include <stdexcept>

namespace quorvel {

// Rows run top to bottom; in each row: column 1, 2, 3.
const PanelGrid kPanelGrid{{
    {{
        // "Telemetry #1"
        {0, 10, 16},
        {1, 9, 15},
        {2, 8, 14},
        {3, 7, 13},
        {4, 6, 12},
        {5, 11, 17},
        {22, 25, 31},
        {21, 26, 32},
        {20, 27, 33},
        {19, 28, 34},
        {18, 29, 35},
        {23, 24, 30},
        {71, 61, 55},
        {70, 62, 56},
        {69, 63, 57},
        {68, 64, 58},
        {67, 65, 109},
        {66, 60, 54},
    }},
    {{
        // "Telemetry #2"
        {49, 46, 40},
        {50, 45, 39},
        {51, 44, 38},
        {108, 43, 37},
        {53, 42, 36},
        {48, 47, 41},
        {107, 97, 91},
        {106, 98, 92},
        {105, 99, 93},
        {104, 100, 94},
        {103, 101, 95},
        {102, 96, 90},
        {85, 82, 76},
        {86, 81, 75},
        {87, 80, 74},
        {88, 79, 73},
        {89, 78, 72},
        {84, 83, 77},
    }},
}};

namespace {

constexpr int kOptionWidth = 1935;
constexpr int kOptionHeight = 255;
constexpr int kValueWidth = 735;
constexpr int kValueHeight = 285;
constexpr int kUnitWidth = 375;
constexpr int kWideUnitWidth = 495;  // "deg/s" of the gyro rates
constexpr int kUnitHeight = 255;
constexpr std::array<int, kGridColumns> kColumnLeft{120, 3720, 7200};
constexpr int kFirstRowTop = 480;
constexpr int kRowPitch = 240;  // less than the box height: neighbouring boxes overlap by 45

int UnitWidth(ChannelIndex k) { return (k >= 91 && k <= 93) ? kWideUnitWidth : kUnitWidth; }

}  // namespace

CellPlace PlaceOfChannel(ChannelIndex k) {
  if (k == kOnboardTimeChannel) return {CellArea::TopRow, 0, 0};
  if (k == kHiddenChannel) return {CellArea::Hidden, 0, 0};
  for (int tab = 0; tab < kGridTabs; ++tab) {
    for (int row = 0; row < kGridRows; ++row) {
      for (int column = 0; column < kGridColumns; ++column) {
        if (kPanelGrid[tab][row][column] == k) {
          return {tab == 0 ? CellArea::FirstTab : CellArea::SecondTab, row + 1, column + 1};
        }
      }
    }
  }
  throw std::out_of_range("channel index outside 0..109");
}

CellGeometry GeometryOfCell(ChannelIndex k) {
  const CellPlace place = PlaceOfChannel(k);
  switch (place.area) {
    case CellArea::TopRow:
      // The value box is wider so the whole date and time fit; the unit label
      // ("s") is kept out of sight but still read for the chart's caption.
      return {{120, 120, kOptionWidth, kOptionHeight},
              {2160, 120, 1695, kValueHeight},
              {14160, 8640, kUnitWidth, kUnitHeight}};
    case CellArea::Hidden:
      return {{12120, 8160, kOptionWidth, kOptionHeight},
              {14160, 8160, kValueWidth, kValueHeight},
              {15000, 8160, kUnitWidth, kUnitHeight}};
    case CellArea::FirstTab:
    case CellArea::SecondTab:
      break;
  }
  const int x = kColumnLeft[place.column - 1];
  const int y = kFirstRowTop + kRowPitch * (place.row - 1);
  return {{x, y, kOptionWidth, kOptionHeight},
          {x + 2040, y, kValueWidth, kValueHeight},
          {x + 2880, y, UnitWidth(k), kUnitHeight}};
}

}  // namespace quorvel
