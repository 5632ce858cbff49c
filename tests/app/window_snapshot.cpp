// Draws the decoder window with a synthetic pass of 120 housekeeping records
// and saves it as a PNG: window_snapshot <file.png>. The README's picture of
// the window is made with it, headless (QT_QPA_PLATFORM=offscreen or Xvfb).
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "app/main_window.h"
#include "decode/block_builder.h"
#include "decode/channel_table.h"
#include "ui/channel_selection.h"
#include "ui/record_navigator.h"

namespace {

using quorvel::ChannelIndex;
using quorvel::RawForValue;

// Calibrated values of record i of a ten-minute pass, one packet every 5 s.
quorvel::RawValues PassRecord(int i) {
  quorvel::RawValues raw{};
  const double t = i / 119.0;
  auto set = [&raw](ChannelIndex k, double v) { raw[static_cast<std::size_t>(k)] = RawForValue(k, v); };
  set(0, 5.2 + 1.1 * std::sin(t * 3.1));    // solar array bus
  set(4, 3.91 + 0.05 * std::sin(t * 2.0));  // battery #0
  set(9, 3.89 + 0.05 * std::sin(t * 2.2));  // battery #1
  set(14, 5.02);
  set(19, 3.31);
  set(24, 120 + 60 * std::sin(t * 3.1));
  set(29, 115 + 55 * std::sin(t * 3.0));
  set(33, 12.5 + 2.0 * t);
  set(34, 13.0 + 1.8 * t);
  set(35, 40 + (i % 7));
  set(36, 38 + (i % 5));
  set(37, 85 + 10 * std::cos(t * 5));
  set(40, 1);
  set(49, 9.8 + (i % 4) * 0.3);
  set(50, 48);
  set(51, 5);
  set(52, 572868000 + 5.0 * i);
  set(53, 1203400 + 5.0 * i);
  set(60, 6);
  set(62, 3);
  set(65, 860200 + 5.0 * i);
  for (ChannelIndex k : {1, 2, 3, 5, 7, 10, 15, 16, 20, 21, 22, 25, 26, 31}) set(k, 1);
  for (ChannelIndex k : {71, 72, 73}) set(k, 1500 + 20 * (k - 71));
  set(74, 0.12);
  set(75, 0.34);
  set(76, 0.71);
  set(77, 0.60);
  set(78, 0.58);
  set(79, 0.37);
  set(80, 0.72);
  set(95, 310 * std::max(0.0, std::sin(t * 3.1)));
  set(96, 250 * std::max(0.0, std::cos(t * 3.1)));
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_snapshot <file.png>\n");
    return 2;
  }
  QApplication app(argc, argv);
  QTemporaryDir program_dir;  // no conf.ini: the defaults
  quorvel::MainWindow window(program_dir.path());

  for (int i = 0; i < 120; i += 4) {
    std::array<quorvel::FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].mc = static_cast<std::uint8_t>(i + f);
      frames[f].vc = static_cast<std::uint8_t>((i + f) / 2);
      frames[f].raw = PassRecord(i + f);
    }
    window.session().ingest(quorvel::BuildBlock(frames));
  }
  window.session().AppendApidSummary();
  window.setCurrentFilePath(QStringLiteral("pass-2018-02-25.kss"));
  window.ShowMessage(window.currentFilePath());
  window.RefreshAfterFile();
  window.navigator().scrollBar()->setValue(42);
  window.selection().SelectChannel(24);  // charger #0 output, which follows the sun

  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "window_snapshot: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
