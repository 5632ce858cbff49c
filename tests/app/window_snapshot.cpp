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
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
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
  // t maps records 0 to 119 onto 0 to 1, so each curve below covers the same share of the pass.
  // For example, record 60 gives about 0.504.
  const double t = i / 119.0;
  // Stores, for channel k, the raw reading that RawForValue gives for calibrated value v. Channels
  // left unset keep the empty raw value from the line above.
  auto set = [&raw](ChannelIndex k, double v) { raw[static_cast<std::size_t>(k)] = RawForValue(BuiltInDefinition(), k, v); };
  set(quorvel::test::Channel("Solar array bus (V)"), 5.2 + 1.1 * std::sin(t * 3.1));
  set(quorvel::test::Channel("Battery #0 (V)"), 3.91 + 0.05 * std::sin(t * 2.0));
  set(quorvel::test::Channel("Battery #1 (V)"), 3.89 + 0.05 * std::sin(t * 2.2));
  set(quorvel::test::Channel("5V bus (V)"), 5.02);
  set(quorvel::test::Channel("3V3 bus (V)"), 3.31);
  set(quorvel::test::Channel("Charger #0 output (mA)"), 120 + 60 * std::sin(t * 3.1));
  set(quorvel::test::Channel("Charger #1 output (mA)"), 115 + 55 * std::sin(t * 3.0));
  set(quorvel::test::Channel("Battery #0 (°C)"), 12.5 + 2.0 * t);
  set(quorvel::test::Channel("Battery #1 (°C)"), 13.0 + 1.8 * t);
  set(quorvel::test::Channel("TRX #0 signal strength (S)"), 40 + (i % 7));
  set(quorvel::test::Channel("TRX #1 signal strength (S)"), 38 + (i % 5));
  set(quorvel::test::Channel("Wheel drive electronic (mA)"), 85 + 10 * std::cos(t * 5));
  set(quorvel::test::Channel("TX baudrate (bps)"), 1);
  set(quorvel::test::Channel("RX TNC quality byte (dB)"), 9.8 + (i % 4) * 0.3);
  set(quorvel::test::Channel("Free command pool"), 48);
  set(quorvel::test::Channel("Housekeeping rate (s)"), 5);
  set(quorvel::test::Channel("Onboard time UTC (s)"), 572868000 + 5.0 * i);
  set(quorvel::test::Channel("OBDH uptime (s)"), 1203400 + 5.0 * i);
  set(quorvel::test::Channel("Com system mode"), 6);
  set(quorvel::test::Channel("Satellite mode"), 3);
  set(quorvel::test::Channel("PCU uptime (s)"), 860200 + 5.0 * i);
  // Each status channel in this list gets the value 1.
  for (ChannelIndex k : {quorvel::test::Channel("Antenna release #0"), quorvel::test::Channel("Antenna release #1"), quorvel::test::Channel("Gyroscope #1"), quorvel::test::Channel("Transceiver #0"),
                         quorvel::test::Channel("TNC #0"), quorvel::test::Channel("MAX21000 LSM303"), quorvel::test::Channel("Wheel drive electronic"), quorvel::test::Channel("Onboard computer #0"),
                         quorvel::test::Channel("GPS receiver"), quorvel::test::Channel("Sun sensor system"), quorvel::test::Channel("Magn field sensor #0"),
                         quorvel::test::Channel("Temperature sensors"), quorvel::test::Channel("CAN bus #0"), quorvel::test::Channel("5V main switch")}) {
    set(k, 1);
  }
  set(quorvel::test::Channel("Wheel speed X (rpm)"), 1500);
  set(quorvel::test::Channel("Wheel speed Y (rpm)"), 1520);
  set(quorvel::test::Channel("Wheel speed Z (rpm)"), 1540);
  set(quorvel::test::Channel("ACS quaternion X"), 0.12);
  set(quorvel::test::Channel("ACS quaternion Y"), 0.34);
  set(quorvel::test::Channel("ACS quaternion Z"), 0.71);
  set(quorvel::test::Channel("ACS quaternion SC"), 0.60);
  set(quorvel::test::Channel("Sun vector X"), 0.58);
  set(quorvel::test::Channel("Sun vector Y"), 0.37);
  set(quorvel::test::Channel("Sun vector Z"), 0.72);
  set(quorvel::test::Channel("Solar array X+ (mA)"), 310 * std::max(0.0, std::sin(t * 3.1)));
  set(quorvel::test::Channel("Solar array Y+ (mA)"), 250 * std::max(0.0, std::cos(t * 3.1)));
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  QSize enlarged;
  // The size argument is split on 'x', so "1200x800" gives QSize(1200, 800). Any other number of
  // parts leaves enlarged a default, invalid QSize.
  if (argc == 3) {
    const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
    // A part that is not a number reads as 0, which makes the size empty. The check below then
    // rejects it.
    if (parts.size() == 2) enlarged = QSize(parts[0].toInt(), parts[1].toInt());
  }
  // Exits with 2 in three cases: no file name, too many arguments, or a size argument that did not
  // parse to a positive width and height.
  if (argc < 2 || argc > 3 || (argc == 3 && enlarged.isEmpty())) {
    std::fprintf(stderr, "usage: window_snapshot <file.png> [WIDTHxHEIGHT]\n");
    return 2;
  }
  // PinPictureEnvironment is called before the QApplication is made, and PinPictureFonts after it.
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  QTemporaryDir program_dir;  // no conf.ini: the defaults
  // The empty temporary folder stands in as the program folder.
  quorvel::MainWindow window(program_dir.path());

  // Builds 120 records in blocks of four, with frames i to i+3 in each block. mc counts 0 to 119
  // and vc is half of it. For example, frame 5 gets mc 5 and vc 2.
  for (int i = 0; i < 120; i += 4) {
    std::array<quorvel::FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].mc = static_cast<std::uint8_t>(i + f);
      frames[f].vc = static_cast<std::uint8_t>((i + f) / 2);
      frames[f].raw = PassRecord(i + f);
    }
    // Each block goes to the session one after another, in the order of its frames.
    window.session().Ingest(quorvel::BuildBlock(frames));
  }
  // The summary is appended only after every block is in.
  window.session().AppendApidSummary();
  // The file name is only the text shown; no such file is read.
  window.parts().files.setCurrentPath(QStringLiteral("pass-2018-02-25.kss"));
  window.ShowMessage(window.parts().files.currentPath());
  window.RefreshAfterFile();
  // Leaves the navigator's scroll bar at 42 rather than at its start.
  window.parts().navigator.scrollBar()->setValue(42);
  window.parts().selection.SelectChannel(quorvel::test::Channel("Charger #0 output (mA)"));  // follows the sun

  window.show();
  // Resizes only when a size was given; otherwise the window keeps its designed size.
  if (enlarged.isValid()) window.resize(enlarged);
  // Several passes of the event loop let the show and the resize take effect before grab paints
  // the window into the pixmap.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  // A failed write exits with 1, so it is told apart from a usage error's 2.
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "window_snapshot: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
