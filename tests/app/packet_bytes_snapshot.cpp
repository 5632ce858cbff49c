// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the Packet Bytes window after opening a recording the way the
// command line does, on record 42 with the battery's voltage chosen (a field
// across two byte edges), and saves it as a PNG:
// packet_bytes_snapshot <recording> <file.png>. The README's picture of the
// window is made with it, headless (QT_QPA_PLATFORM=offscreen or under Xvfb).
#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/app/picture_environment.h"
#include "ui/channel_selection.h"
#include "ui/packet_bytes_grid.h"
#include "ui/packet_bytes_window.h"
#include "ui/record_navigator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: packet_bytes_snapshot <recording> <file.png>\n");
    return 2;
  }
  quorvel::testing::PinPictureEnvironment();
  QApplication app(argc, argv);
  quorvel::testing::PinPictureFonts();
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  QTemporaryDir program_dir;
  quorvel::MainWindow window(program_dir.path());
  if (!window.OpenFiles({QString::fromLocal8Bit(argv[1])}) || window.session().RecordCount() == 0) {
    std::fprintf(stderr, "packet_bytes_snapshot: %s gave no record\n", argv[1]);
    return 1;
  }
  window.parts().navigator.scrollBar()->setValue(
      std::min(42, static_cast<int>(window.session().RecordCount())));
  window.parts().selection.SelectChannel(quorvel::test::Channel("Battery #0 (V)"));
  window.show();
  window.parts().menus.packetBytes()->trigger();
  quorvel::PacketBytesWindow& bytes = window.parts().packet_bytes;
  bytes.grid()->SetCurrentByte(2);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  if (!bytes.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "packet_bytes_snapshot: could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
