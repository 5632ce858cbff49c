// SPDX-License-Identifier: GPL-3.0-or-later
// The window's File commands, its exports and its screenshot, driven as the
// operator drives them: menu items, the "S" button, and a file dialog that
// picks a fixture (or is cancelled).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/csv_format.h"
#include "decode/session.h"
#include "decode/value_text.h"
#include "input/recording.h"
#include "tests/app/environment_variable.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/record_navigator.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::kTagChannel;
using test::TestBlocks;
using testing::FileBytes;

constexpr char kKissFilter[] = "Kiss Files (*.kss);;All Files (*.*)";
constexpr char kTextFilter[] = "Text Files (*.txt);;All Files (*.*)";

QByteArray Kss(const std::vector<Bytes>& blocks) { return testing::AsBytes(KissRecording(blocks)); }

// A hex-dump log of the blocks with LF line ends, the way a receiver on Linux
// writes it, alternating the older and the newer printer.
QByteArray Log(const std::vector<Bytes>& blocks) {
  std::string log;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    log += i % 2 == 0 ? test::OldStylePacket(blocks[i]) : test::NewStylePacket(blocks[i]);
  return QByteArray::fromStdString(log);
}

// The records the same blocks give when decoded on their own.
TelemetrySession Reference(const std::vector<Bytes>& blocks) {
  TelemetrySession session;
  test::LoadKissFile(KissRecording(blocks), session);
  return session;
}

void ExpectSameRecords(const TelemetryStore& got, const TelemetryStore& want) {
  ASSERT_EQ(got.RecordCount(), want.RecordCount());
  for (std::size_t n = 1; n <= want.RecordCount(); ++n) {
    ASSERT_EQ(got.record(n).values, want.record(n).values) << "record " << n;
    ASSERT_TRUE(got.record(n).obc_time == want.record(n).obc_time) << "record " << n;
  }
}

QString Shown(MainWindow& w, ChannelIndex k) { return w.parts().panel.valueBox(k)->text(); }
QString Display(MainWindow& w, std::size_t record, ChannelIndex k) {
  const double v = w.session().store().record(record).values[static_cast<std::size_t>(k)];
  return QString::fromStdString(w.parts().panel.definition().DisplayText(k, v, w.parts().panel.decimalSeparator()));
}

class WindowCommands : public testing::WindowTest {
 protected:
  // Opens a fixture through "Open KISS File" as the operator would.
  QString OpenKiss(MainWindow& w, const QString& name, const std::vector<Bytes>& blocks) {
    const QString path = PutData(name, Kss(blocks));
    Choose(path);
    w.parts().menus.openKissFile()->trigger();
    return path;
  }
};

TEST_F(WindowCommands, OpenKissFileReadsTheRecordingAndRefreshesTheDisplay) {
  auto w = Start();
  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  const std::vector<Bytes> blocks = TestBlocks(1, 10);
  // Ten blocks and a frame too short to be one (listed, not decoded).
  Bytes kss = KissRecording(blocks);
  AppendKissFrame(kss, Bytes(100, 0x55));
  const QString path = PutData("pass.kss", testing::AsBytes(kss));
  Choose(path);
  w->parts().menus.openKissFile()->trigger();

  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "Open KISS File");
  EXPECT_EQ(dialogs_[0].filter, kKissFilter);
  ExpectSameRecords(w->session().store(), Reference(blocks).store());
  EXPECT_EQ(w->parts().files.currentPath(), path);
  EXPECT_EQ(w->parts().message_line.text(), path);
  EXPECT_EQ(w->parts().files.frameLengths().Text(), QString("600\n").repeated(10) + "100");
  // One statistics line per block, then the APID summary.
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 10 + 34);
  EXPECT_EQ(w->session().BlockCount(), 10);
  // The refresh: counter, maximum, channel 0 charted, the record at the scroll position.
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#1 / 40");
  EXPECT_EQ(w->parts().navigator.scrollBar()->maximum(), 40);
  EXPECT_EQ(w->parts().selection.SelectedChannel(), 0);
  EXPECT_TRUE(w->parts().panel.option(0)->isChecked());
  EXPECT_FALSE(w->parts().panel.option(test::Channel("TRX #1 signal strength (S)"))->isChecked());
  EXPECT_EQ(w->parts().chart.rowCount(), 40u);
  EXPECT_EQ(Shown(*w, kTagChannel), Display(*w, 1, kTagChannel));

  // A second file replaces the records; the statistics and counts run on.
  w->parts().navigator.scrollBar()->setValue(30);
  OpenKiss(*w, "second.kss", TestBlocks(50, 2));
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#8 / 8");
  EXPECT_EQ(Shown(*w, kTagChannel), Display(*w, 8, kTagChannel));
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 10 + 34 + 2 + 34);
  EXPECT_EQ(w->session().BlockCount(), 12);
}

TEST_F(WindowCommands, CancelledDialogChangesNothing) {
  auto w = Start();
  const QString path = OpenKiss(*w, "pass.kss", TestBlocks(1, 10));
  w->parts().navigator.scrollBar()->setValue(5);
  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  const QString panel_before = Shown(*w, kTagChannel);
  ASSERT_EQ(panel_before, Display(*w, 5, kTagChannel));

  Choose(QString());
  w->parts().menus.openKissFile()->trigger();
  w->parts().menus.openTextFile()->trigger();
  ASSERT_EQ(dialogs_.size(), 3u);

  EXPECT_EQ(w->session().RecordCount(), 40u);
  EXPECT_EQ(w->parts().files.currentPath(), path);
  EXPECT_EQ(w->parts().message_line.text(), path);
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#5 / 40");
  EXPECT_EQ(Shown(*w, kTagChannel), panel_before);
  EXPECT_EQ(w->parts().selection.SelectedChannel(), test::Channel("TRX #1 signal strength (S)"));
  EXPECT_EQ(w->parts().chart.rowCount(), 40u);
  // The exports still follow the file last opened, with all of its records.
  w->parts().menus.writeCsvFile()->trigger();
  EXPECT_EQ(w->parts().message_line.text(), DataFile("pass.csv") + " has been written");
  EXPECT_EQ(FileBytes(DataFile("pass.csv")).count("\r\n"), 41);
}

TEST_F(WindowCommands, FileThatCannotBeOpenedIsNotReadAndTheMessageSaysWhy) {
  auto w = Start();
  const QString path = OpenKiss(*w, "pass.kss", TestBlocks(1, 10));
  const int listed = w->parts().panel.statisticsList()->count();

  QStringList unreadable = {DataFile("removed.kss"), data_dir_.path()};
  if (geteuid() != 0) {  // permissions do not stop root
    const QString locked = PutData("locked.txt", "pdu_length = 600\n");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    unreadable << locked;
  }
  for (QAction* command : {w->parts().menus.openKissFile(), w->parts().menus.openTextFile()}) {
    for (const QString& bad : unreadable) {
      SCOPED_TRACE((command->text() + ": " + bad).toStdString());
      Choose(bad);
      command->trigger();
      const QString prefix = "could not open " + bad + ": ";
      EXPECT_TRUE(w->parts().message_line.text().startsWith(prefix))
          << w->parts().message_line.text().toStdString();
      EXPECT_GT(w->parts().message_line.text().size(), prefix.size());  // the reason
      EXPECT_EQ(w->session().RecordCount(), 40u);
      EXPECT_EQ(w->parts().files.currentPath(), path);
      EXPECT_EQ(w->parts().navigator.counter()->text(), "#1 / 40");
      EXPECT_EQ(w->parts().panel.statisticsList()->count(), listed);
    }
  }
}

TEST_F(WindowCommands, OpenTextFileReadsALogWithoutWritingToIt) {
  auto w = Start();
  const std::vector<Bytes> blocks = TestBlocks(7, 3);
  // Three whole packets, then one whose dump lost a line: it is skipped, and
  // no byte of the packet before stands in for the missing ones.
  QByteArray log = Log(blocks);
  QByteArray broken = QByteArray::fromStdString(test::OldStylePacket(TestBlocks(99, 1)[0]));
  const qsizetype cut = broken.indexOf("0100:");
  broken.remove(cut, broken.indexOf('\n', cut) + 1 - cut);
  log += broken;
  const QString path = PutData("pass.txt", log);
  Choose(path);
  w->parts().menus.openTextFile()->trigger();

  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "Open Text File");
  EXPECT_EQ(dialogs_[0].filter, kTextFilter);
  EXPECT_EQ(FileBytes(path), log);  // LF line ends are split in memory, the log is not rewritten
  ExpectSameRecords(w->session().store(), Reference(blocks).store());
  EXPECT_EQ(w->parts().files.currentPath(), path);
  EXPECT_EQ(w->parts().message_line.text(), path + ": 3 packets decoded, 1 skipped");
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 3);  // no APID summary after a log
  EXPECT_EQ(w->parts().files.frameLengths().Text(), "");
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#1 / 12");
  EXPECT_EQ(w->parts().selection.SelectedChannel(), 0);
}

TEST_F(WindowCommands, OpenTextFileReadsAFrameListLikeAKissFilesFrames) {
  auto w = Start();
  const std::vector<Bytes> blocks = TestBlocks(1, 3);
  std::string list = "\n" + test::FrameList(blocks, InstantOfStamp(1714558502000)) + "junk\n";
  list += "2024-05-01 10:16:00|" + std::string(200, 'A') + "\n";  // a 100-byte frame
  const QString path = PutData("frames.txt", QByteArray::fromStdString(list));
  Choose(path);
  w->parts().menus.openTextFile()->trigger();

  ExpectSameRecords(w->session().store(), Reference(blocks).store());
  EXPECT_EQ(TimeText(w->session().store().record(5).rx_time, TimeForm::kReceive), "2024-05-01 10:15:03.250");
  EXPECT_EQ(w->parts().message_line.text(), path + ": 1 line skipped (line 5)");
  EXPECT_EQ(w->parts().files.frameLengths().Text(), "600\n600\n600\n100");
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 3 + 34);  // the APID summary as after a KISS file
}

TEST_F(WindowCommands, FullStoreIsNotedOnTheMessageLine) {
  auto w = Start();
  const std::size_t blocks = TelemetryStore::kCapacity / 4 + 3;  // 12 records too many
  const QString path = OpenKiss(*w, "long.kss", TestBlocks(1, blocks));
  EXPECT_EQ(w->session().RecordCount(), TelemetryStore::kCapacity);
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#1 / 10000");
  EXPECT_TRUE(w->parts().message_line.text().startsWith(path + ": older records dropped"))
      << w->parts().message_line.text().toStdString();
  // Record 1 is the oldest kept one: block 4 of the file, its first frame.
  EXPECT_EQ(w->session().store().record(1).values[kTagChannel], double(4 * 4));
}

class WindowExports : public WindowCommands {};

TEST_F(WindowExports, CsvHoldsEveryRecordAndReplacesTheEarlierFile) {
  auto w = Start();
  // The folder is kept whole, the name is cut before its first '.'.
  ASSERT_TRUE(QDir(data_dir_.path()).mkdir("run.7"));
  OpenKiss(*w, "run.7/pass1.part2.kss", TestBlocks(1, 10));
  const QString csv = DataFile("run.7/pass1.csv");
  testing::PutFile(csv, "an earlier export, much longer than a line or two");

  w->parts().navigator.scrollBar()->setValue(5);  // the CSV is of the store, not the panel
  w->parts().menus.writeCsvFile()->trigger();
  EXPECT_EQ(w->parts().message_line.text(), csv + " has been written");
  const QByteArray bytes = FileBytes(csv);
  EXPECT_EQ(bytes.toStdString(), CsvText(w->session().store(), BuiltInDefinition(), w->parts().panel.decimalSeparator()));
  EXPECT_TRUE(bytes.startsWith("utc;Solar array bus;"));
  EXPECT_EQ(bytes.count("\r\n"), 41);
  EXPECT_EQ(Names(DataFile("run.7")), (QStringList{"pass1.csv", "pass1.part2.kss"}));
}

TEST_F(WindowExports, ReportIsASnapshotOfTheRecordOnDisplay) {
  auto w = Start();
  OpenKiss(*w, "pass.kss", TestBlocks(1, 10));
  w->parts().navigator.scrollBar()->setValue(5);
  w->parts().menus.writeTlmFile()->trigger();
  const QString tlm = DataFile("pass.tlm");
  EXPECT_EQ(w->parts().message_line.text(), tlm + " has been written");

  const QList<QByteArray> lines = FileBytes(tlm).split('\n');
  ASSERT_EQ(lines.size(), 14);  // 13 lines, each ending in CR LF
  EXPECT_TRUE(lines[13].isEmpty());
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(lines[i].endsWith('\r')) << i;
  EXPECT_TRUE(lines[0].startsWith("OSKEN-3 Telemetry Decoder   "));
  EXPECT_GT(lines[0].size(), 29);  // the credit follows
  EXPECT_EQ(lines[1], QByteArray(55, '=') + '\r');
  EXPECT_EQ(lines[2], "\r");
  for (int n = 0; n < 20; n += 2) {
    SCOPED_TRACE(n);
    const ChannelIndex i = *BuiltInDefinition().FromNumber(n);
    const ChannelIndex next = *BuiltInDefinition().FromNumber(n + 1);
    const QString line = QString::fromLatin1(lines[3 + n / 2].chopped(1));
    // Columns 1-32 caption, 33-42 value, 43-52 unit, " |  ", then the same
    // for the right channel with a unit of 8.
    EXPECT_EQ(line.mid(0, 32).trimmed(), w->parts().panel.option(i)->text());
    EXPECT_EQ(line.mid(32, 10).trimmed(), Display(*w, 5, i));
    EXPECT_EQ(line.mid(42, 10).trimmed(), w->parts().panel.unitLabel(i)->text());
    EXPECT_EQ(line.mid(52, 4), " |  ");
    EXPECT_EQ(line.mid(56, 32).trimmed(), w->parts().panel.option(next)->text());
    EXPECT_EQ(line.mid(88, 10).trimmed(), Display(*w, 5, next));
    if (line.size() == 106) {
      EXPECT_EQ(line.mid(98).trimmed(), w->parts().panel.unitLabel(next)->text());
    }
  }
  // Record 5 and the newest one differ, so the snapshot is of the shown record.
  ASSERT_NE(Display(*w, 5, 0), Display(*w, 40, 0));
}

TEST_F(WindowExports, WithoutAnOpenedFileNothingIsWritten) {
  auto w = Start();
  w->show();
  w->session().Ingest(TestBlocks(1, 1)[0]);  // live records, but no file to name the outputs after
  w->RefreshAfterLiveArrival();
  const QStringList program_files = Names(program_dir_.path());
  const std::function<void()> commands[] = {[&] { w->parts().menus.writeCsvFile()->trigger(); },
                                            [&] { w->parts().menus.writeTlmFile()->trigger(); },
                                            [&] { w->parts().screenshot.button()->click(); }};
  for (const auto& command : commands) {
    w->ShowMessage("earlier");
    command();
    EXPECT_EQ(w->parts().message_line.text(), "no input file");
  }
  EXPECT_EQ(Names(program_dir_.path()), program_files);
  EXPECT_TRUE(Names(data_dir_.path()).isEmpty());
  EXPECT_TRUE(w->parts().screenshot.button()->isVisible());
  EXPECT_TRUE(w->parts().chart.barBox()->isVisible());
}

// A write that fails leaves the earlier export whole and no temporary file.
TEST_F(WindowExports, FailedWriteKeepsTheEarlierFileAndSaysWhy) {
  auto w = Start();
  OpenKiss(*w, "pass.kss", TestBlocks(1, 10));
  w->parts().menus.writeCsvFile()->trigger();
  const QString csv = DataFile("pass.csv");
  const QByteArray earlier_csv = FileBytes(csv);
  ASSERT_EQ(earlier_csv.count("\r\n"), 41);
  // A folder where the report would go.
  const QString tlm = DataFile("pass.tlm");
  ASSERT_TRUE(QDir().mkdir(tlm));
  const QStringList names = Names(data_dir_.path());

  {
    // A full disk: no file may grow past 4 KiB while the CSV is written.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    w->parts().menus.writeCsvFile()->trigger();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
  }
  const QString prefix = "could not write " + csv + ": ";
  EXPECT_TRUE(w->parts().message_line.text().startsWith(prefix))
      << w->parts().message_line.text().toStdString();
  EXPECT_GT(w->parts().message_line.text().size(), prefix.size());
  EXPECT_EQ(FileBytes(csv), earlier_csv);
  EXPECT_EQ(Names(data_dir_.path()), names);

  w->parts().menus.writeTlmFile()->trigger();
  EXPECT_TRUE(w->parts().message_line.text().startsWith("could not write " + tlm + ": "))
      << w->parts().message_line.text().toStdString();
  EXPECT_TRUE(QFileInfo(tlm).isDir());
  EXPECT_EQ(Names(data_dir_.path()), names);

  if (geteuid() != 0) {  // permissions do not stop root
    // A folder that stands but cannot be written sends the export to the
    // user's Documents folder instead; the earlier file stays as it was.
    QTemporaryDir home;
    const testing::EnvironmentVariable home_variable("HOME", home.path());
    ASSERT_TRUE(QFile::setPermissions(data_dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
    w->parts().menus.writeCsvFile()->trigger();
    QFile::setPermissions(data_dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(w->parts().message_line.text(), home.filePath("Documents/quorvel-decoder/pass.csv") +
                                                  " has been written (" + data_dir_.path() +
                                                  " cannot be written)");
    EXPECT_EQ(FileBytes(csv), earlier_csv);
    EXPECT_EQ(Names(data_dir_.path()), names);
  }
}

class WindowScreenshot : public WindowCommands {
 protected:
  // The message boxes that came up while `action` ran, each answered with OK.
  struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon;
  };
  std::vector<BoxSeen> AnswerBoxesDuring(const std::function<void()>& action) {
    std::vector<BoxSeen> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.push_back({box->windowTitle(), box->text(), box->icon()});
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll.start();
    action();
    return seen;
  }

  static QRect WhereIn(const QWidget* client, const QWidget* control) {
    return QRect(control->mapTo(client, QPoint(0, 0)), control->size());
  }
};

TEST_F(WindowScreenshot, PictureOfTheWindowWithoutTheButtonThenTheBoxWhenNoConverter) {
  auto w = Start();
  QTemporaryDir nowhere;
  w->parts().screenshot.SetConverterLookup({{nowhere.path()}, false});
  const std::vector<Bytes> blocks = TestBlocks(1, 4);
  const QString log = PutData("log.txt", Log(blocks));
  Choose(log);
  w->parts().menus.openTextFile()->trigger();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

  const QString message_before = w->parts().message_line.text();
  const std::vector<BoxSeen> boxes = AnswerBoxesDuring([&] { w->parts().screenshot.button()->click(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "nconvert.exe not found");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
  const QString bmp = program_dir_.filePath("log.bmp");
  EXPECT_EQ(w->parts().message_line.text(), bmp + " saved");
  EXPECT_TRUE(w->parts().screenshot.button()->isVisible());
  EXPECT_TRUE(w->parts().chart.barBox()->isVisible());

  QImage picture(bmp, "BMP");
  ASSERT_FALSE(picture.isNull());
  QWidget* client = &w->parts().client_area;
  ASSERT_EQ(picture.size(), client->size());
  // The picture is the client area as it looked with the "S" button hidden
  // (and the message line as it was before the picture was taken): the
  // chart's "B" box beside "sort data" is in it, as the window shows it.
  const QString message_after = w->parts().message_line.text();
  w->ShowMessage(message_before);
  w->parts().screenshot.button()->hide();
  const QImage without_button = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w->parts().chart.barBox()->hide();
  const QImage without_box = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w->parts().chart.barBox()->show();
  w->parts().screenshot.button()->show();
  const QImage with = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w->ShowMessage(message_after);
  const QImage shot = picture.convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(shot == without_button);
  const QRect box = WhereIn(client, w->parts().chart.barBox());
  EXPECT_FALSE(without_box.copy(box) == with.copy(box)) << "the box is drawn where it stands";
  EXPECT_TRUE(shot.copy(box) == with.copy(box)) << "the box is in the picture";
  const QRect button = WhereIn(client, w->parts().screenshot.button());
  EXPECT_FALSE(with.copy(button) == without_button.copy(button));
  EXPECT_EQ(picture.pixel(button.center()), qRgb(240, 240, 240));
}

// The "S" button has the focus when the operator clicks it. Hiding it must
// not hand the focus to the message line, which would select all its text in
// the picture and in the window after it.
TEST_F(WindowScreenshot, TheFocusedButtonLeavesTheMessageLineUnselected) {
  auto w = Start();
  QTemporaryDir nowhere;
  w->parts().screenshot.SetConverterLookup({{nowhere.path()}, false});
  const QString log = PutData("log.txt", Log(TestBlocks(1, 4)));
  Choose(log);
  w->parts().menus.openTextFile()->trigger();
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->parts().screenshot.button()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(w->parts().screenshot.button()->hasFocus());
  const QString message_before = w->parts().message_line.text();
  ASSERT_FALSE(message_before.isEmpty());

  AnswerBoxesDuring([&] { w->parts().screenshot.button()->click(); });
  EXPECT_FALSE(w->parts().message_line.hasSelectedText())
      << w->parts().message_line.selectedText().toStdString();
  EXPECT_FALSE(w->parts().message_line.hasFocus());

  // The message line in the picture: as it looked before the click.
  const QImage picture = QImage(program_dir_.filePath("log.bmp"), "BMP").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(picture.isNull());
  QWidget* client = &w->parts().client_area;
  const QString message_after = w->parts().message_line.text();
  w->ShowMessage(message_before);
  const QImage unselected = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w->ShowMessage(message_after);
  const QRect line = WhereIn(client, &w->parts().message_line);
  EXPECT_TRUE(picture.copy(line) == unselected.copy(line));
}

#ifdef QUORVEL_NCONVERT_PATH
TEST_F(WindowScreenshot, ConverterTurnsThePictureIntoAPngWithTheBackgroundTransparent) {
  // Pictures go to a folder with a blank in its name: the path reaches the
  // converter as one argument.
  const QString shots = program_dir_.filePath("pass shots");
  ASSERT_TRUE(QDir().mkdir(shots));
  const std::string conf = "IMAGE_PATH=" + shots.toStdString() + "\r\n";
  auto w = Start(conf);
  w->parts().screenshot.SetConverterLookup({{QFileInfo(QUORVEL_NCONVERT_PATH).absolutePath()}, false});
  OpenKiss(*w, "pass1.kss", TestBlocks(1, 4));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

  const std::vector<BoxSeen> boxes = AnswerBoxesDuring([&] { w->parts().screenshot.button()->click(); });
  EXPECT_TRUE(boxes.empty());
  const QString bmp = shots + "/pass1.bmp";
  const QString png = shots + "/pass1.png";
  // The converter runs on its own; it removes the BMP once the PNG is
  // written, and then the message line says so.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w->parts().message_line.text() == png + " converted and saved"; }, 20000))
      << w->parts().message_line.text().toStdString();
  EXPECT_TRUE(QFileInfo::exists(png) && !QFileInfo::exists(bmp)) << Names(shots).join(", ").toStdString();

  const QImage picture(png, "PNG");
  ASSERT_FALSE(picture.isNull());
  QWidget* client = &w->parts().client_area;
  ASSERT_EQ(picture.size(), client->size());
  EXPECT_TRUE(picture.hasAlphaChannel());
  // The window's background 240, 240, 240 is transparent (the hidden button
  // left only background where it stands); the rest is not.
  const QRect button = WhereIn(client, w->parts().screenshot.button());
  EXPECT_EQ(qAlpha(picture.pixel(button.center())), 0);
  const QRect chart = WhereIn(client, w->parts().chart.frame());
  w->parts().screenshot.button()->hide();
  const QImage shown = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int opaque = 0, checked = 0;
  for (int y = chart.top(); y < chart.bottom(); y += 7) {
    for (int x = chart.left(); x < chart.right(); x += 7) {
      if (shown.pixel(x, y) == qRgb(240, 240, 240)) continue;
      ++checked;
      if (qAlpha(picture.pixel(x, y)) == 255) ++opaque;
    }
  }
  ASSERT_GT(checked, 100);
  EXPECT_EQ(opaque, checked);
}
#endif

}  // namespace
}  // namespace quorvel
