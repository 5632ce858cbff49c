// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_grid.h"

#include <stdexcept>
#include <string>

namespace quorvel {

// Rows run top to bottom; in each row: column 1, 2, 3.
const PanelGrid kPanelGrid{{
    {{
        // "Telemetry #1"
        {ch::kSolarArrayBusVoltage, ch::kMax21000Lsm303, ch::kOnboardComputer0},
        {ch::kAntennaRelease0, ch::kBattery1Voltage, ch::kWheelDriveElectronic},
        {ch::kAntennaRelease1, ch::kTnc1, ch::k5VBusVoltage},
        {ch::kGyroscope1, ch::kTnc0, ch::kMagneticCoilZ},
        {ch::kBattery0Voltage, ch::kTransceiver1, ch::kMagneticCoilY},
        {ch::kTransceiver0, ch::kMagneticCoilX, ch::kOnboardComputer1},
        {ch::kMagnFieldSensor0, ch::kTemperatureSensors, ch::k5VMainSwitch},
        {ch::kSunSensorSystem, ch::kCanBus0, ch::kStartupObdhId},
        {ch::kGpsReceiver, ch::kCanBus1, ch::kBattery0Temperature},
        {ch::k3V3BusVoltage, ch::kWdeCanBus0, ch::kBattery1Temperature},
        {ch::kPayloadDataHandling, ch::kCharger1OutputCurrent, ch::kTrx0SignalStrength},
        {ch::kMagnFieldSensor1, ch::kCharger0OutputCurrent, ch::kWdeCanBus1},
        {ch::kWheelSpeedX, ch::kCtrActiveObcBoot, ch::kMagnCoilYPolarity},
        {ch::kMfs0Temperature, ch::kSatelliteMode, ch::kMagnCoilZPolarity},
        {ch::kPcuExtAdc0Temperature, ch::kErrCtrCanBus, ch::kObcBootSlot},
        {ch::kCharger1InputCurrent, ch::kObcSelectCanBus, ch::kBeaconMode},
        {ch::kSolarArrayXMinusCurrent, ch::kPcuUptime, ch::kDesiredQuaternSc},
        {ch::kCtrPcuBoot, ch::kComSystemMode, ch::kMagnCoilXPolarity},
    }},
    {{
        // "Telemetry #2"
        {ch::kRxTncQualityByte, ch::kErrTimeTaggedTc, ch::kTxBaudrate},
        {ch::kFreeCommandPool, ch::kErrImmediateTc, ch::kActiveObcId},
        {ch::kHousekeepingRate, ch::kErrCommandCheck, ch::kReceivingTncId},
        {ch::kFreePages, ch::kCtrTimeTaggedTc, ch::kWheelDriveElectronicCurrent},
        {ch::kObdhUptime, ch::kCtrImmediateTc, ch::kTrx1SignalStrength},
        {ch::kErrCommandCode, ch::kErrTimeTag, ch::kCharger0InputCurrent},
        {ch::kChipErase, ch::kSolarArrayZPlusCurrent, ch::kGyro1RateXCal},
        {ch::kAcsCurrMode, ch::kSolarArrayYMinusCurrent, ch::kGyro1RateYCal},
        {ch::kZPositionEf, ch::kSolarArrayZMinusCurrent, ch::kGyro1RateZCal},
        {ch::kYPositionEf, ch::kXPositionEci, ch::kObcExtAdc0Temperature},
        {ch::kXPositionEf, ch::kYPositionEci, ch::kSolarArrayXPlusCurrent},
        {ch::kZPositionEci, ch::kSolarArrayYPlusCurrent, ch::kAcsErrorCode},
        {ch::kDesiredQuaternY, ch::kMfs0VectorY, ch::kAcsQuaternionZ},
        {ch::kDesiredQuaternZ, ch::kMfs0VectorX, ch::kAcsQuaternionY},
        {ch::kAcsMode, ch::kSunVectorZ, ch::kAcsQuaternionX},
        {ch::kGsContactFlag, ch::kSunVectorY, ch::kWheelSpeedZ},
        {ch::kShadowFlag, ch::kSunVectorX, ch::kWheelSpeedY},
        {ch::kDesiredQuaternX, ch::kMfs0VectorZ, ch::kAcsQuaternionSc},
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

int UnitWidth(ChannelIndex k) {
  const bool gyro_rate = k == ch::kGyro1RateXCal || k == ch::kGyro1RateYCal || k == ch::kGyro1RateZCal;
  return gyro_rate ? kWideUnitWidth : kUnitWidth;
}

}  // namespace

CellPlace PlaceOfChannel(ChannelIndex k) {
  if (k == kOnboardTimeChannel) return {CellArea::kTopRow, 0, 0};
  if (k == kHiddenChannel) return {CellArea::kHidden, 0, 0};
  for (int tab = 0; tab < kGridTabs; ++tab) {
    for (int row = 0; row < kGridRows; ++row) {
      for (int column = 0; column < kGridColumns; ++column) {
        if (kPanelGrid[tab][row][column] == k) {
          return {tab == 0 ? CellArea::kFirstTab : CellArea::kSecondTab, row + 1, column + 1};
        }
      }
    }
  }
  // Every channel has a cell (the grid's tests walk them all): this is a
  // grid that lost one.
  throw std::logic_error("channel " + std::to_string(k.number()) + " has no cell in the panel grid");
}

CellGeometry GeometryOfCell(ChannelIndex k) {
  const CellPlace place = PlaceOfChannel(k);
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
    case CellArea::kFirstTab:
    case CellArea::kSecondTab:
      break;
  }
  const int x = kColumnLeft[place.column - 1];
  const int y = kFirstRowTop + kRowPitch * (place.row - 1);
  return {{x, y, kOptionWidth, kOptionHeight},
          {x + 2040, y, kValueWidth, kValueHeight},
          {x + 2880, y, UnitWidth(k), kUnitHeight}};
}

}  // namespace quorvel
