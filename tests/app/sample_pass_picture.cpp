// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the decoder window after opening a recording through its "Open KISS
// File" command and saves it as a PNG: sample_pass_picture <file.kss> <file.png>
// [limits.ini]. With a limits file beside the program it shows the record where
// the wheel drive current is at its worst, that current charted.
// The README's picture of the window with the sample pass is made with it,
// headless (QT_QPA_PLATFORM=offscreen or under Xvfb).
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <cstdio>

#include "app/limit_watch.h"
#include "app/main_window.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/record_navigator.h"
#include "tests/app/picture_environment.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: sample_pass_picture <file.kss> <file.png> [limits.ini]\n");
    return 2;
  }
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  QTemporaryDir program_dir;  // no conf.ini: the defaults
  const bool with_limits = argc == 4;
  if (with_limits && !QFile::copy(QString::fromLocal8Bit(argv[3]), program_dir.filePath("limits.ini"))) {
    std::fprintf(stderr, "sample_pass_picture: cannot copy %s\n", argv[3]);
    return 1;
  }
  quorvel::MainWindow window(program_dir.path());
  const QString recording = QString::fromLocal8Bit(argv[1]);
  window.setOpenFileDialog([&](QWidget*, const QString&, const QString&) { return recording; });
  window.parts().menus.openKissFile()->trigger();
  if (window.session().RecordCount() == 0) {
    std::fprintf(stderr, "sample_pass_picture: %s gave no record\n", argv[1]);
    return 1;
  }
  // A record from the middle of the pass, and a battery voltage charted.
  if (with_limits) {
    // The wheel drive current at its worst, as a click on its line in the
    // Limits tab shows it.
    const quorvel::LimitHistory::Entry* worst =
        window.parts().limits.history().Find(quorvel::test::Channel("Wheel drive electronic (mA)"));
    const std::size_t record = worst ? window.parts().limits.RecordOfSequence(worst->worst_sequence) : 0;
    window.parts().navigator.scrollBar()->setValue(static_cast<int>(record > 0 ? record : 1));
    window.parts().selection.SelectChannel(quorvel::test::Channel("Wheel drive electronic (mA)"));
    window.parts().panel.tabBar()->setCurrentIndex(1);  // "Telemetry #2", where that current stands
  } else {
    window.parts().navigator.scrollBar()->setValue(static_cast<int>(window.session().RecordCount() / 2));
    window.parts().selection.SelectChannel(quorvel::test::Channel("Battery #0 (V)"));
  }

  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "sample_pass_picture: could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
