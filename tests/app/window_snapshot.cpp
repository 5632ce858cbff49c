// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the decoder window with a synthetic pass of 120 housekeeping records
// and saves it as a PNG: window_snapshot <file.png> [WIDTHxHEIGHT]. Without a
// size the window has its designed size; with one it is enlarged to it. The
// README's pictures of the window are made with it, headless
// (QT_QPA_PLATFORM=offscreen or Xvfb).
#include <QApplication>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "app/main_window.h"
#include "decode/block_builder.h"
#include "decode/channel_table.h"
#include "ui/channel_selection.h"
#include "ui/record_navigator.h"
#include "tests/app/picture_environment.h"

namespace {

using quorvel::ChannelIndex;
using quorvel::RawForValue;
namespace ch = quorvel::ch;

// Calibrated values of record i of a ten-minute pass, one packet every 5 s.
quorvel::RawValues PassRecord(int i) {
  quorvel::RawValues raw = NoRawValues(BuiltInDefinition());
  const double t = i / 119.0;
  auto set = [&raw](ChannelIndex k, double v) { raw[static_cast<std::size_t>(k)] = RawForValue(BuiltInDefinition(), k, v); };
  set(ch::kSolarArrayBusVoltage, 5.2 + 1.1 * std::sin(t * 3.1));
  set(ch::kBattery0Voltage, 3.91 + 0.05 * std::sin(t * 2.0));
  set(ch::kBattery1Voltage, 3.89 + 0.05 * std::sin(t * 2.2));
  set(ch::k5VBusVoltage, 5.02);
  set(ch::k3V3BusVoltage, 3.31);
  set(ch::kCharger0OutputCurrent, 120 + 60 * std::sin(t * 3.1));
  set(ch::kCharger1OutputCurrent, 115 + 55 * std::sin(t * 3.0));
  set(ch::kBattery0Temperature, 12.5 + 2.0 * t);
  set(ch::kBattery1Temperature, 13.0 + 1.8 * t);
  set(ch::kTrx0SignalStrength, 40 + (i % 7));
  set(ch::kTrx1SignalStrength, 38 + (i % 5));
  set(ch::kWheelDriveElectronicCurrent, 85 + 10 * std::cos(t * 5));
  set(ch::kTxBaudrate, 1);
  set(ch::kRxTncQualityByte, 9.8 + (i % 4) * 0.3);
  set(ch::kFreeCommandPool, 48);
  set(ch::kHousekeepingRate, 5);
  set(ch::kOnboardTimeUtc, 572868000 + 5.0 * i);
  set(ch::kObdhUptime, 1203400 + 5.0 * i);
  set(ch::kComSystemMode, 6);
  set(ch::kSatelliteMode, 3);
  set(ch::kPcuUptime, 860200 + 5.0 * i);
  for (ChannelIndex k : {ch::kAntennaRelease0, ch::kAntennaRelease1, ch::kGyroscope1, ch::kTransceiver0,
                         ch::kTnc0, ch::kMax21000Lsm303, ch::kWheelDriveElectronic, ch::kOnboardComputer0,
                         ch::kGpsReceiver, ch::kSunSensorSystem, ch::kMagnFieldSensor0,
                         ch::kTemperatureSensors, ch::kCanBus0, ch::k5VMainSwitch}) {
    set(k, 1);
  }
  set(ch::kWheelSpeedX, 1500);
  set(ch::kWheelSpeedY, 1520);
  set(ch::kWheelSpeedZ, 1540);
  set(ch::kAcsQuaternionX, 0.12);
  set(ch::kAcsQuaternionY, 0.34);
  set(ch::kAcsQuaternionZ, 0.71);
  set(ch::kAcsQuaternionSc, 0.60);
  set(ch::kSunVectorX, 0.58);
  set(ch::kSunVectorY, 0.37);
  set(ch::kSunVectorZ, 0.72);
  set(ch::kSolarArrayXPlusCurrent, 310 * std::max(0.0, std::sin(t * 3.1)));
  set(ch::kSolarArrayYPlusCurrent, 250 * std::max(0.0, std::cos(t * 3.1)));
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  QSize enlarged;
  if (argc == 3) {
    const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
    if (parts.size() == 2) enlarged = QSize(parts[0].toInt(), parts[1].toInt());
  }
  if (argc < 2 || argc > 3 || (argc == 3 && enlarged.isEmpty())) {
    std::fprintf(stderr, "usage: window_snapshot <file.png> [WIDTHxHEIGHT]\n");
    return 2;
  }
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  QTemporaryDir program_dir;  // no conf.ini: the defaults
  quorvel::MainWindow window(program_dir.path());

  for (int i = 0; i < 120; i += 4) {
    std::array<quorvel::FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].mc = static_cast<std::uint8_t>(i + f);
      frames[f].vc = static_cast<std::uint8_t>((i + f) / 2);
      frames[f].raw = PassRecord(i + f);
    }
    window.session().Ingest(quorvel::BuildBlock(frames));
  }
  window.session().AppendApidSummary();
  window.setCurrentFilePath(QStringLiteral("pass-2018-02-25.kss"));
  window.ShowMessage(window.currentFilePath());
  window.RefreshAfterFile();
  window.navigator().scrollBar()->setValue(42);
  window.selection().SelectChannel(ch::kCharger0OutputCurrent);  // follows the sun

  window.show();
  if (enlarged.isValid()) window.resize(enlarged);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "window_snapshot: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
