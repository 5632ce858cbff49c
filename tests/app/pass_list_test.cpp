// SPDX-License-Identifier: GPL-3.0-or-later
// File ▸ Passes…: a folder of captures listed off the window's thread, the
// rows sorted by any column, the scan stopped, and passes opened from the
// list as the window opens files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/pass_list_dialog.h"
#include "app/pass_table_model.h"
#include "decode/session.h"
#include "output/capture_writer.h"
#include "tests/app/window_fixture.h"
#include "tests/input/event_wait.h"
#include "tests/input/recording_fixtures.h"
#include "tests/special_files.h"

namespace quorvel {
namespace {

using test::TestBlocks;

using namespace std::chrono_literals;

constexpr UnixMillis kMorning{1'773'484'927'250ms};  // 2026-03-14T10:42:07.250Z
constexpr std::chrono::milliseconds kHour = 1h;

class PassListTest : public testing::WindowTest {
 protected:
  // A capture of `blocks` blocks, 2.5 s apart, received from `first` on;
  // its records are tagged 4 * seed + frame from `seed` on.
  QString PutCapture(const QString& name, UnixMillis first, std::size_t blocks, unsigned seed) {
    Bytes bytes;
    UnixMillis at = first;
    for (const Bytes& block : TestBlocks(seed, blocks)) {
      AppendCapturedFrame(bytes, at, 0, block);
      at += 2'500ms;
    }
    return PutData(name, testing::AsBytes(bytes));
  }

  QString Folder() const { return data_dir_.path(); }

  static bool WaitUntilDone(const PassListDialog& d) {
    return test::WaitFor([&] { return !d.scanning(); });
  }

  static std::vector<std::string> Files(const PassTableModel& m) {
    std::vector<std::string> files;
    for (int r = 0; r < m.rowCount(); ++r)
      files.push_back(QFileInfo(QString::fromStdString(m.pass(r).file)).fileName().toStdString());
    return files;
  }

  static void ClickHeader(QTableView* table, PassColumn column) {
    QHeaderView* header = table->horizontalHeader();
    const int c = static_cast<int>(column);
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
  }
};

TEST_F(PassListTest, RowsAppearOneByOneNewestFirstAndSortByDuration) {
  // Four passes whose durations run against their start times, a note that
  // is no recording, and a folder named like a capture.
  PutCapture("a.kss", kMorning, 9, 10);
  PutCapture("b.kss", kMorning + kHour, 3, 20);
  PutCapture("c.kss", kMorning + 2 * kHour, 12, 30);
  PutCapture("d.kss", kMorning + 3 * kHour, 5, 40);
  PutData("notes.txt", "antenna rotator greased\n");
  PutData("skipped.md", "not a recording by name\n");
  ASSERT_TRUE(QDir(Folder()).mkdir("x.kss"));

  PassListDialog dialog(SharedBuiltInDefinition(), nullptr);
  int insertions = 0;
  QObject::connect(&dialog.model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) {
                     insertions += 1;
                     EXPECT_EQ(first, last) << "one row at a time";
                   });
  dialog.ScanFolder(Folder());
  EXPECT_TRUE(dialog.scanning());
  EXPECT_TRUE(dialog.stopButton()->isEnabled());
  ASSERT_TRUE(WaitUntilDone(dialog));

  EXPECT_EQ(insertions, 5);

  EXPECT_EQ(Files(dialog.model()),
            (std::vector<std::string>{"d.kss", "c.kss", "b.kss", "a.kss", "notes.txt"}));
  EXPECT_FALSE(dialog.stopButton()->isEnabled());
  EXPECT_EQ(dialog.statusLabel()->text(),
            "5 passes; 1 could not be read: skipped " + Folder() + "/x.kss: a folder, not a regular file");
  EXPECT_EQ(dialog.folderLabel()->text(), "Folder: " + QDir::toNativeSeparators(Folder()));
  // Counts read as the CSV's fields; times without their milliseconds, the
  // whole text in the tooltip.
  const QModelIndex duration = dialog.model().index(0, static_cast<int>(PassColumn::kDurationS));
  EXPECT_EQ(dialog.model().data(duration).toString(), "10");
  const QModelIndex first_rx = dialog.model().index(0, static_cast<int>(PassColumn::kFirstRxUtc));
  EXPECT_EQ(dialog.model().data(first_rx).toString(), "2026-03-14 13:42:07");
  EXPECT_EQ(dialog.model().data(first_rx, Qt::ToolTipRole).toString(), "2026-03-14T13:42:07.250Z");
  EXPECT_EQ(
      dialog.model().data(dialog.model().index(0, static_cast<int>(PassColumn::kRedRecords))).toString(), "");

  // By duration, one way and the other; the note, without one, stays last.
  dialog.show();
  ClickHeader(dialog.table(), PassColumn::kDurationS);
  ASSERT_EQ(dialog.model().sortColumn(), static_cast<int>(PassColumn::kDurationS));
  const bool ascending = dialog.model().sortOrder() == Qt::AscendingOrder;
  const std::vector<std::string> shortest_first = {"b.kss", "d.kss", "a.kss", "c.kss", "notes.txt"};
  const std::vector<std::string> longest_first = {"c.kss", "a.kss", "d.kss", "b.kss", "notes.txt"};
  EXPECT_EQ(Files(dialog.model()), ascending ? shortest_first : longest_first);
  ClickHeader(dialog.table(), PassColumn::kDurationS);
  EXPECT_EQ(Files(dialog.model()), ascending ? longest_first : shortest_first);

  // A row read while sorted so takes its place in that order.
  PassSummary late;
  late.file = "e.kss";
  late.first_rx_ms = kMorning;
  late.last_rx_ms = kMorning + 6'000ms;
  dialog.model().sort(static_cast<int>(PassColumn::kDurationS), Qt::AscendingOrder);
  dialog.model().AddPass(late);
  EXPECT_EQ(Files(dialog.model()),
            (std::vector<std::string>{"b.kss", "e.kss", "d.kss", "a.kss", "c.kss", "notes.txt"}));
}

TEST(PassTableModelTest, TimesShowTheEndOfAPassAsTheTimeOfDayWhenItFallsOnTheSameDay) {
  PassSummary same_day;
  same_day.file = "a.kss";
  same_day.first_rx_ms = kMorning;
  same_day.last_rx_ms = kMorning + 3 * kHour;
  same_day.first_onboard_s = 826'795'200.0;  // 2026-03-14T09:20:00Z
  same_day.last_onboard_s = 826'795'200.0 + 86'400.0;
  PassSummary overnight = same_day;
  overnight.file = "b.kss";
  overnight.last_rx_ms = kMorning + 14 * kHour;
  PassTableModel model;
  model.AddPass(same_day);
  model.AddPass(overnight);
  model.sort(static_cast<int>(PassColumn::kFile));
  const auto cell = [&](int row, PassColumn c, int role = Qt::DisplayRole) {
    return model.data(model.index(row, static_cast<int>(c)), role).toString();
  };
  const struct {
    int row;
    PassColumn column;
    const char* shown;
    const char* tooltip;
  } cases[] = {
      {0, PassColumn::kFirstRxUtc, "2026-03-14 10:42:07", "2026-03-14T10:42:07.250Z"},
      {0, PassColumn::kLastRxUtc, "13:42:07", "2026-03-14T13:42:07.250Z"},
      {1, PassColumn::kLastRxUtc, "2026-03-15 00:42:07", "2026-03-15T00:42:07.250Z"},
      {0, PassColumn::kFirstOnboardUtc, "2026-03-14 09:20:00", "2026-03-14T09:20:00Z"},
      {0, PassColumn::kLastOnboardUtc, "2026-03-15 09:20:00", "2026-03-15T09:20:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PassColumnName(c.column));
    EXPECT_EQ(cell(c.row, c.column), c.shown);
    EXPECT_EQ(cell(c.row, c.column, Qt::ToolTipRole), c.tooltip);
  }
}

TEST_F(PassListTest, HeadingsAreWordsAndEveryColumnFitsALaptopScreen) {
  // The width depends on the font: the one the README's picture is drawn in.
  const QFont before = QApplication::font();
  QFont font = before;
  font.setFamily(QStringLiteral("DejaVu Sans"));
  font.setPointSize(9);
  QApplication::setFont(font);
  {
    PassListDialog dialog(SharedBuiltInDefinition(), nullptr);
    for (int c = 0; c < kPassColumnCount; ++c) {
      const auto column = static_cast<PassColumn>(c);
      SCOPED_TRACE(PassColumnName(column));
      const QString heading = dialog.model().headerData(c, Qt::Horizontal).toString();
      EXPECT_FALSE(heading.contains('_')) << heading.toStdString();
      // The tooltip says what the column holds and its name in the CSV.
      const QString tip = dialog.model().headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
      EXPECT_TRUE(tip.endsWith(" (" + QString::fromLatin1(PassColumnName(column).data()) + ")"))
          << tip.toStdString();
    }
    // Every column side by side on a laptop's 1366-pixel screen, with the
    // scroll bar and the room the dialog leaves at the screen's edges.
    const QTableView* table = dialog.table();
    EXPECT_LE(table->horizontalHeader()->length() + table->verticalScrollBar()->sizeHint().width() + 40, 1366);
  }
  QApplication::setFont(before);
}

TEST_F(PassListTest, StopEndsTheScanAndKeepsTheRowsRead) {
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i)
    PutCapture(QString("p%1.kss").arg(i, 2, 10, QChar('0')), kMorning + i * kHour, 200, 100 + i);
  PassListDialog dialog(SharedBuiltInDefinition(), nullptr);
  dialog.ScanFolder(Folder());
  QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilDone(dialog));
  const int rows = dialog.model().rowCount();
  EXPECT_LT(rows, kFiles);
  EXPECT_TRUE(
      dialog.statusLabel()->text().startsWith(QString("stopped after %1 of %2 files").arg(rows).arg(kFiles)))
      << dialog.statusLabel()->text().toStdString();
  QTest::qWait(200);
  EXPECT_EQ(dialog.model().rowCount(), rows) << "nothing comes after the stop";

  // Listing again reads everything.
  dialog.ScanFolder(Folder());
  ASSERT_TRUE(WaitUntilDone(dialog));
  EXPECT_EQ(dialog.model().rowCount(), kFiles);
}

// What is named like a recording but is no file (a FIFO nobody writes to,
// a socket, a device, a folder) never holds the list up: each is named as
// not read, and Stop, another folder and closing the list answer at once.
// The unsent files the window leaves in its capture folder are no passes.
TEST_F(PassListTest, SpecialFilesNeverHoldTheListUpAndUnsentFilesAreNoPasses) {
  PutCapture("a.kss", kMorning, 3, 10);
  PutData("quorvel-sids-unsent-20260314-104207.txt",
          QByteArray::fromStdString(test::FrameList(TestBlocks(10, 3), kMorning)));
  const std::vector<test::SpecialFile> special = test::MakeSpecialFiles(Folder().toStdString(), ".kss");
  ASSERT_EQ(special.size(), 4u);
  // Should a scan wait on the FIFO after all, a writer that comes and goes
  // lets it on, so the test fails instead of hanging.
  const auto release_fifo = [&] {
    const int fd = open(DataFile("fifo.kss").toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  };

  auto dialog = std::make_unique<PassListDialog>(SharedBuiltInDefinition(), nullptr);
  dialog->ScanFolder(Folder());
  const bool done = WaitUntilDone(*dialog);
  release_fifo();
  ASSERT_TRUE(done) << dialog->statusLabel()->text().toStdString();
  EXPECT_EQ(Files(dialog->model()), std::vector<std::string>{"a.kss"});
  EXPECT_TRUE(dialog->statusLabel()->text().startsWith("1 passes; 4 could not be read: skipped "))
      << dialog->statusLabel()->text().toStdString();
  const QString named = dialog->statusLabel()->toolTip();
  for (const test::SpecialFile& f : special) {
    const QString line = "skipped " + DataFile(QString::fromStdString(f.name)) + ": " +
                         QString::fromStdString(f.kind) + ", not a regular file";
    EXPECT_TRUE(named.split('\n').contains(line)) << named.toStdString();
  }

  // Stop ends the scan there and then; so does listing a folder again, and
  // closing the list.
  dialog->ScanFolder(Folder());
  ASSERT_TRUE(dialog->scanning());
  QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->scanning());
  EXPECT_TRUE(dialog->statusLabel()->text().startsWith("stopped after "))
      << dialog->statusLabel()->text().toStdString();
  EXPECT_FALSE(dialog->stopButton()->isEnabled());
  dialog->setFolderChooser([&](QWidget*, const QString&) { return Folder(); });
  QTest::mouseClick(dialog->otherFolderButton(), Qt::LeftButton);
  QTest::mouseClick(dialog->otherFolderButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilDone(*dialog));
  release_fifo();
  EXPECT_EQ(Files(dialog->model()), std::vector<std::string>{"a.kss"});
  dialog->ScanFolder(Folder());
  dialog.reset();
  release_fifo();
}

TEST_F(PassListTest, TheWindowListsItsCapturesAndOpensPassesFromTheList) {
  // The capture folder, and limits on the records' tag: 51..90 yellow, above red.
  const QString folder = Folder();
  PutCapture("quorvel4-20260314-104207.kss", kMorning, 5, 10);              // tags 40..59
  PutCapture("quorvel4-20260314-134207.kss", kMorning + 3 * kHour, 5, 20);  // tags 80..99
  PutData("limits.ini", QByteArray::fromStdString(std::to_string(test::kTagChannel) + " - - 50 90\n"));
  auto w = Start("CAPTURE_PATH = " + folder.toStdString() +
                 "\r\nLIMITS_FILE = " + DataFile("limits.ini").toStdString() + "\r\n");
  ASSERT_EQ(w->parts().live.passFolder(), folder);
  w->parts().menus.passes()->trigger();
  PassListDialog* dialog = w->parts().menus.passListDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntilDone(*dialog));
  const PassTableModel& model = dialog->model();
  ASSERT_EQ(model.rowCount(), 2);
  // Red and yellow records against the window's limits.
  const auto cell = [&](int row, PassColumn c) {
    return model.data(model.index(row, static_cast<int>(c))).toString();
  };
  EXPECT_EQ(cell(0, PassColumn::kRedRecords), "9");
  EXPECT_EQ(cell(0, PassColumn::kYellowRecords), "11");
  EXPECT_EQ(cell(1, PassColumn::kRedRecords), "0");
  EXPECT_EQ(cell(1, PassColumn::kYellowRecords), "9");

  // A double-click opens the pass as Open KISS File does.
  QTableView* table = dialog->table();
  EXPECT_FALSE(dialog->openButton()->isEnabled()) << "nothing selected yet";
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  const QString newest = QString::fromStdString(model.pass(0).file);
  QSignalSpy double_clicks(table, &QTableView::doubleClicked);
  // As the system gives a double-click: a click, then the second press as a
  // double-click.
  const QPoint morning_row = table->visualRect(model.index(1, 0)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, morning_row);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, morning_row);
  EXPECT_EQ(double_clicks.count(), 1);
  EXPECT_EQ(w->parts().files.currentPath(), QString::fromStdString(model.pass(1).file));
  EXPECT_EQ(w->session().RecordCount(), 20u);
  EXPECT_EQ(w->parts().message_line.text(), w->parts().files.currentPath());

  // "Open" reads the selected passes together, earliest first.
  table->selectAll();
  ASSERT_TRUE(dialog->openButton()->isEnabled());
  QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
  EXPECT_EQ(w->session().RecordCount(), 40u);
  EXPECT_EQ(w->parts().files.currentPath(), newest);
  EXPECT_EQ(w->parts().message_line.text(), "2 of 2 files read, 40 records, last " + newest);
  EXPECT_EQ(w->session().store().record(1).values[test::kTagChannel], 40.0) << "the morning's pass first";

  // Another folder, chosen by the operator.
  QTemporaryDir other;
  testing::PutFile(other.filePath("only.kss"), testing::AsBytes(test::KissRecording(TestBlocks(1, 2))));
  dialog->setFolderChooser([&](QWidget*, const QString& start) {
    EXPECT_EQ(start, folder);
    return other.path();
  });
  QTest::mouseClick(dialog->otherFolderButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilDone(*dialog));
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.pass(0).file, other.filePath("only.kss").toStdString());
}

}  // namespace
}  // namespace quorvel
