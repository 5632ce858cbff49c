// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the plot window with three channels of different units after
// opening a recording the way the command line does, and saves it as a PNG:
// plot_snapshot <recording> <file.png>. The README's picture of the plot
// window is made with it, headless (QT_QPA_PLATFORM=offscreen or under Xvfb).
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "app/plot_commands.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "ui/plot_window.h"
#include "tests/app/picture_environment.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plot_snapshot <recording> <file.png>\n");
    return 2;
  }
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  QTemporaryDir program_dir;
  quorvel::MainWindow window(program_dir.path());
  if (!window.OpenFiles({QString::fromLocal8Bit(argv[1])}) || window.session().RecordCount() == 0) {
    std::fprintf(stderr, "plot_snapshot: %s gave no record\n", argv[1]);
    return 1;
  }
  quorvel::PlotCommands& commands = window.parts().plot;
  quorvel::PlotWindow& plot = commands.plotWindow();
  const std::vector<quorvel::ChannelIndex> remembered = plot.channels();  // from an earlier run
  for (quorvel::ChannelIndex k : remembered) plot.RemoveChannel(k);
  for (quorvel::ChannelIndex k : {quorvel::test::Channel("Battery #0 (V)"), quorvel::test::Channel("Battery #0 (°C)"),
                                  quorvel::test::Channel("Charger #0 output (mA)")}) {
    commands.AddChannel(k);
  }
  plot.resize(1000, 560);
  plot.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The readout as it stands with the pointer in the middle of the pass.
  const quorvel::TimeRange view = plot.view();
  plot.readout()->setText(plot.ReadoutAt((view.lower + view.upper) / 2));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  if (!plot.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "plot_snapshot: could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
