// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the pass list of a folder of captures and saves it as a PNG, for the
// README: pass_list_snapshot <folder> <file.png> [limits.ini]. The folder is
// read to its end first, so the picture shows every pass. Headless with
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <cstdio>
#include <optional>

#include "app/pass_list_dialog.h"
#include "decode/limits.h"
#include "tests/app/picture_environment.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pass_list_snapshot <folder> <file.png> [limits.ini]\n");
    return 2;
  }
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  // The dialog takes the desktop's own font: DejaVu here too.
  QFont font = QApplication::font();
  font.setFamily(QStringLiteral("DejaVu Sans"));
  QApplication::setFont(font);
  std::optional<quorvel::LimitsTable> limits;
  if (argc > 3) {
    quorvel::LimitsParseResult parsed = quorvel::ParseLimitsFile(argv[3]);
    if (!parsed.ok()) {
      std::fprintf(stderr, "%s\n", parsed.error.c_str());
      return 1;
    }
    limits = std::move(parsed.table);
  }
  quorvel::PassListDialog dialog(limits ? &*limits : nullptr);
  dialog.ScanFolder(QString::fromLocal8Bit(argv[1]));
  QElapsedTimer waited;
  waited.start();
  while (dialog.scanning() && waited.elapsed() < 60'000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Wide enough for every column, whatever the screen (offscreen: 800 px).
  dialog.resize(dialog.table()->horizontalHeader()->length() + 48, 360);
  dialog.show();
  QApplication::processEvents();
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
