// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_grid.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

namespace {

// The QUORVEL-4 panel as designed, each cell naming its channel. Rows run top
// to bottom; in each row: column 1, 2, 3.
using DesignedGrid =
    std::array<std::array<std::array<std::string_view, kGridColumns>, kGridRows>, kDesignedTabs>;
const DesignedGrid kDesignedGrid{{
    {{
        // "Telemetry #1"
        {"Solar array bus (V)", "MAX21000 LSM303", "Onboard computer #0"},
        {"Antenna release #0", "Battery #1 (V)", "Wheel drive electronic"},
        {"Antenna release #1", "TNC #1", "5V bus (V)"},
        {"Gyroscope #1", "TNC #0", "Magnetic coil Z"},
        {"Battery #0 (V)", "Transceiver #1", "Magnetic coil Y"},
        {"Transceiver #0", "Magnetic coil X", "Onboard computer #1"},
        {"Magn field sensor #0", "Temperature sensors", "5V main switch"},
        {"Sun sensor system", "CAN bus #0", "Startup OBDH ID"},
        {"GPS receiver", "CAN Bus #1", "Battery #0 (°C)"},
        {"3V3 bus (V)", "WDE CAN bus #0", "Battery #1 (°C)"},
        {"Payload data handling", "Charger #1 output (mA)", "TRX #0 signal strength (S)"},
        {"Magn field sensor #1", "Charger #0 output (mA)", "WDE CAN bus #1"},
        {"Wheel speed X (rpm)", "Ctr active OBC boot", "Magn coil Y polarity"},
        {"MFS #0 (°C)", "Satellite mode", "Magn coil Z polarity"},
        {"PCU ext. ADC #0 (°C)", "Err ctr CAN bus", "OBC boot slot"},
        {"Charger #1 input (mA)", "OBC select CAN bus", "Beacon mode"},
        {"Solar array X- (mA)", "PCU uptime (s)", "Desired quatern SC"},
        {"Ctr PCU boot", "Com system mode", "Magn coil X polarity"},
    }},
    {{
        // "Telemetry #2"
        {"RX TNC quality byte (dB)", "Err time-tagged TC", "TX baudrate (bps)"},
        {"Free command pool", "Err immediate TC", "Active OBC ID"},
        {"Housekeeping rate (s)", "Err command check", "Receiving TNC ID"},
        {"Free pages", "Ctr time tagged TC", "Wheel drive electronic (mA)"},
        {"OBDH uptime (s)", "Ctr immediate TC", "TRX #1 signal strength (S)"},
        {"Err command code", "Err time tag", "Charger #0 input (mA)"},
        {"Chip erase", "Solar array Z+ (mA)", "Gyro #1 rate X cal (deg/s)"},
        {"ACS curr mode", "Solar array Y- (mA)", "Gyro #1 rate Y cal (deg/s)"},
        {"Z Position EF (km)", "Solar array Z- (mA)", "Gyro #1 rate Z Cal (deg/s)"},
        {"Y Position EF (km)", "X Position ECI (km)", "OBC ext. ADC #0 (°C)"},
        {"X Position EF (km)", "Y Position ECI (km)", "Solar array X+ (mA)"},
        {"Z Position ECI (km)", "Solar array Y+ (mA)", "ACS Error Code"},
        {"Desired quatern Y", "MFS #0: Vector Y (nT)", "ACS quaternion Z"},
        {"Desired quatern Z", "MFS #0: Vector X (nT)", "ACS quaternion Y"},
        {"ACS mode", "Sun vector Z", "ACS quaternion X"},
        {"G/S contact flag", "Sun vector Y", "Wheel speed Z (rpm)"},
        {"Shadow flag", "Sun vector X", "Wheel speed Y (rpm)"},
        {"Desired quatern X", "MFS #0: Vector Z (nT)", "ACS quaternion SC"},
    }},
}};

// The reserve field the design keeps beyond the window's right edge, and the
// onboard time it shows in the window's top row.
constexpr std::string_view kHiddenName = "reserve10";
constexpr std::string_view kTopRowName = "Onboard time UTC (s)";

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

// The three gyro rates of the design, whose unit "deg/s" needs a wider label.
bool IsGyroRate(std::string_view name) {
  return name == "Gyro #1 rate X cal (deg/s)" || name == "Gyro #1 rate Y cal (deg/s)" ||
         name == "Gyro #1 rate Z Cal (deg/s)";
}

// Whether `definition` has every channel of the designed panel, by name (a
// corrected calibration keeps the design, and so does a definition that adds
// channels to it).
bool HasDesignedChannels(const Definition& definition) {
  if (!definition.FindByName(kHiddenName) || !definition.FindByName(kTopRowName)) return false;
  for (const auto& tab : kDesignedGrid) {
    for (const auto& row : tab) {
      for (std::string_view name : row) {
        if (!definition.FindByName(name)) return false;
      }
    }
  }
  return true;
}

}  // namespace

PanelLayout::PanelLayout(const Definition& definition)
    : places_(static_cast<std::size_t>(definition.channelCount())),
      wide_unit_(static_cast<std::size_t>(definition.channelCount()), false) {
  std::vector<bool> placed(places_.size(), false);
  const auto place = [&](ChannelIndex k, CellPlace cell) {
    places_[k] = cell;
    placed[k] = true;
  };
  int cell = 0;  // the next free cell, counted over the tabs
  if (HasDesignedChannels(definition)) {
    for (int tab = 0; tab < kDesignedTabs; ++tab) {
      for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
          const std::string_view name = kDesignedGrid[tab][row][column];
          const ChannelIndex k = *definition.FindByName(name);
          place(k, {CellArea::kTab, tab, row + 1, column + 1});
          wide_unit_[k] = IsGyroRate(name);
        }
      }
    }
    place(*definition.FindByName(kHiddenName), {CellArea::kHidden, 0, 0, 0});
    place(*definition.FindByName(kTopRowName), {CellArea::kTopRow, 0, 0, 0});
    cell = kDesignedTabs * kCellsPerTab;
  } else if (const std::optional<ChannelIndex> top = definition.onboardTimeChannel()) {
    place(*top, {CellArea::kTopRow, 0, 0, 0});
  }
  // The channels without a designed place fill the cells in order, row after
  // row, tab after tab.
  for (ChannelIndex k : definition.Channels()) {
    if (placed[k]) continue;
    place(k, {CellArea::kTab, cell / kCellsPerTab, cell % kCellsPerTab / kGridColumns + 1,
              cell % kGridColumns + 1});
    wide_unit_[k] = definition.channel(k).unit.size() > 3;
    ++cell;
  }
  tab_count_ = std::max(1, (cell + kCellsPerTab - 1) / kCellsPerTab);
}

CellPlace PanelLayout::Place(ChannelIndex k) const { return places_.at(static_cast<std::size_t>(k)); }

CellGeometry PanelLayout::Geometry(ChannelIndex k) const {
  const CellPlace place = Place(k);
  switch (place.area) {
    case CellArea::kTopRow:
      // The value box is wider so the whole date and time fit; the unit label
      // ("s") is kept out of sight but still read for the chart's caption.
      return {{120, 120, kOptionWidth, kOptionHeight},
              {2160, 120, 1695, kValueHeight},
              {14160, 8640, kUnitWidth, kUnitHeight}};
    case CellArea::kHidden:
      return {{12120, 8160, kOptionWidth, kOptionHeight},
              {14160, 8160, kValueWidth, kValueHeight},
              {15000, 8160, kUnitWidth, kUnitHeight}};
    case CellArea::kTab:
      break;
  }
  const int x = kColumnLeft[place.column - 1];
  const int y = kFirstRowTop + kRowPitch * (place.row - 1);
  return {
      {x, y, kOptionWidth, kOptionHeight},
      {x + 2040, y, kValueWidth, kValueHeight},
      {x + 2880, y, wide_unit_.at(static_cast<std::size_t>(k)) ? kWideUnitWidth : kUnitWidth, kUnitHeight}};
}

}  // namespace quorvel
