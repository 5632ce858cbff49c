// SPDX-License-Identifier: GPL-3.0-or-later
// Opening recordings the ways a desktop program is expected to: files given
// on the command line, dropped on the window, picked from Recent Files, and
// stepping through the records from the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QKeySequence>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "app/recent_files.h"
#include "input/recording.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/record_navigator.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::KissRecording;
using test::kTagChannel;
using test::TestBlocks;

QByteArray OpenedKss(const std::vector<Bytes>& blocks) { return testing::AsBytes(KissRecording(blocks)); }
QByteArray OldStyleLog(const std::vector<Bytes>& blocks) {
  std::string log;
  for (const Bytes& b : blocks) log += test::OldStylePacket(b);
  return QByteArray::fromStdString(log);
}

// The tag of every record held, in record order: where each came from.
std::vector<double> Tags(MainWindow& w) {
  std::vector<double> tags;
  const TelemetryStore& store = w.session().store();
  for (std::size_t n = 1; n <= store.RecordCount(); ++n) tags.push_back(store.record(n).values[kTagChannel]);
  return tags;
}
std::vector<double> TagsOf(const std::vector<Bytes>& blocks) {
  TelemetrySession session;
  test::LoadKissFile(KissRecording(blocks), session);
  std::vector<double> tags;
  for (std::size_t n = 1; n <= session.RecordCount(); ++n)
    tags.push_back(session.store().record(n).values[kTagChannel]);
  return tags;
}

class OpenFilesTest : public testing::WindowTest {
 protected:
  void SetUp() override { QSettings().clear(); }
};

TEST_F(OpenFilesTest, SeveralFilesAreReadInOrderAndUnreadableOnesAreNamed) {
  const auto a = TestBlocks(10, 2), b = TestBlocks(20, 3);
  // Named neither .kss nor .txt: the content tells a log from a KISS file.
  const QString first = PutData("first.kss", OpenedKss(a));
  const QString second = PutData("second.dump", OldStyleLog(b));
  const QString missing = DataFile("missing.kss");
  const QString folder = data_dir_.path();
  auto w = Start();

  ASSERT_TRUE(w->OpenFiles({first, missing, second, folder}));
  std::vector<double> want = TagsOf(a);
  for (double t : TagsOf(b)) want.push_back(t);
  EXPECT_EQ(Tags(*w), want);
  EXPECT_EQ(w->parts().files.currentPath(), second);  // the exports are named after the last readable one
  const QString message = w->parts().message_line.text();
  EXPECT_TRUE(message.contains(QStringLiteral("could not open ") + missing)) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("could not open ") + folder)) << message.toStdString();
  EXPECT_TRUE(message.startsWith(QStringLiteral("2 of 4 files read"))) << message.toStdString();
  EXPECT_EQ(w->parts().navigator.counter()->text(), QStringLiteral("#1 / %1").arg(want.size()));

  // Opening again replaces the set; nothing readable changes nothing.
  const QString earlier = w->parts().files.currentPath();
  EXPECT_FALSE(w->OpenFiles({missing, DataFile("gone.txt")}));
  EXPECT_EQ(Tags(*w), want);
  EXPECT_EQ(w->parts().files.currentPath(), earlier);
  EXPECT_TRUE(w->parts().message_line.text().contains(DataFile("gone.txt")));
}

TEST_F(OpenFilesTest, OneFileOpensAsItsFileCommandWould) {
  const auto blocks = TestBlocks(5, 3);
  const QString kss = PutData("pass.kss", OpenedKss(blocks));
  const QString log = PutData("pass.txt", OldStyleLog(blocks));
  auto by_command = Start();
  auto by_name = Start();
  for (const auto& [path, kiss] : {std::pair{kss, true}, std::pair{log, false}}) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(kiss ? by_command->OpenKissFileAt(path) : by_command->OpenTextFileAt(path));
    ASSERT_TRUE(by_name->OpenFiles({path}));
    EXPECT_EQ(Tags(*by_name), Tags(*by_command));
    EXPECT_EQ(by_name->parts().message_line.text(), by_command->parts().message_line.text());
    EXPECT_EQ(by_name->parts().files.frameLengths().Text(), by_command->parts().files.frameLengths().Text());
    EXPECT_EQ(by_name->parts().panel.statisticsList()->count(),
              by_command->parts().panel.statisticsList()->count());
  }
}

TEST_F(OpenFilesTest, DroppedFilesOpenLikeCommandLineFiles) {
  const auto a = TestBlocks(30, 1), b = TestBlocks(40, 2);
  const QString first = PutData("a.kss", OpenedKss(a));
  const QString second = PutData("b.txt", OldStyleLog(b));
  auto w = Start();

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &drop);

  std::vector<double> want = TagsOf(a);
  for (double t : TagsOf(b)) want.push_back(t);
  EXPECT_EQ(Tags(*w), want);
  EXPECT_EQ(w->parts().files.currentPath(), second);
}

TEST_F(OpenFilesTest, RecentFilesNewestFirstCappedAndForgetsVanishedFiles) {
  auto w = Start();
  QStringList opened;
  for (int i = 0; i < kMaxRecentFiles + 2; ++i) {
    opened.prepend(PutData(QStringLiteral("p%1.kss").arg(i), OpenedKss(TestBlocks(i, 1))));
    ASSERT_TRUE(w->OpenFiles({opened.front()}));
  }
  // Opening one again moves it to the top instead of listing it twice.
  const QString again = opened.at(3);
  ASSERT_TRUE(w->OpenKissFileAt(again));
  opened.removeAt(3);
  opened.prepend(again);
  EXPECT_EQ(w->parts().menus.recentFiles().paths(), opened.mid(0, kMaxRecentFiles));

  // The list outlasts the window, and the menu shows it in that order.
  auto next = Start();
  ASSERT_EQ(next->parts().menus.recentFiles().paths(), opened.mid(0, kMaxRecentFiles));
  emit next->parts().menus.recentFilesMenu()->aboutToShow();
  QStringList shown;
  for (QAction* a : next->parts().menus.recentFilesMenu()->actions()) shown.append(a->text());
  EXPECT_EQ(shown, opened.mid(0, kMaxRecentFiles));

  // A file that vanished is removed when chosen, with a message; the records stay.
  const QString vanished = opened.at(1);
  const std::vector<double> before = Tags(*next);
  ASSERT_TRUE(QFile::remove(vanished));
  next->parts().menus.recentFilesMenu()->actions().at(1)->trigger();
  EXPECT_FALSE(next->parts().menus.recentFiles().paths().contains(vanished));
  EXPECT_EQ(next->parts().menus.recentFiles().paths().size(), kMaxRecentFiles - 1);
  EXPECT_TRUE(next->parts().message_line.text().contains(vanished));
  EXPECT_EQ(Tags(*next), before);

  // Choosing one that exists opens it.
  next->parts().menus.recentFilesMenu()->actions().at(2)->trigger();
  EXPECT_EQ(next->parts().files.currentPath(), opened.at(2 + 1));
}

// The menus take '&' for a mnemonic mark: a path holding one is still shown
// as it is, gives no mnemonic, and opens that file.
TEST_F(OpenFilesTest, RecentFilesShowAPathWithAnAmpersandAsItIs) {
  auto w = Start();
  const QString path = PutData("before & after.kss", OpenedKss(TestBlocks(1, 1)));
  ASSERT_TRUE(w->OpenFiles({path}));
  ASSERT_TRUE(w->OpenFiles({PutData("other.kss", OpenedKss(TestBlocks(2, 1)))}));
  emit w->parts().menus.recentFilesMenu()->aboutToShow();
  QAction* entry = w->parts().menus.recentFilesMenu()->actions().at(1);
  EXPECT_EQ(entry->text(), QString(path).replace("&", "&&"));
  EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty());
  entry->trigger();
  EXPECT_EQ(w->parts().files.currentPath(), path);
}

TEST_F(OpenFilesTest, KeysStepThroughTheRecords) {
  const QString path = PutData("many.kss", OpenedKss(TestBlocks(1, 7)));  // 28 records
  auto w = Start();
  ASSERT_TRUE(w->OpenFiles({path}));
  QScrollBar* bar = w->parts().navigator.scrollBar();
  ASSERT_EQ(bar->maximum(), 28);

  struct Step {
    Qt::Key key;
    int want;
  };
  for (QWidget* target : std::initializer_list<QWidget*>{bar, w->parts().navigator.counter()}) {
    bar->setValue(1);
    for (const Step& s : {Step{Qt::Key_Right, 2}, Step{Qt::Key_PageDown, 12}, Step{Qt::Key_PageDown, 22},
                          Step{Qt::Key_PageDown, 28}, Step{Qt::Key_Left, 27}, Step{Qt::Key_PageUp, 17},
                          Step{Qt::Key_Home, 1}, Step{Qt::Key_Left, 1}, Step{Qt::Key_End, 28}}) {
      QTest::keyClick(target, s.key);
      EXPECT_EQ(bar->value(), s.want) << QTest::toString(s.key);
    }
    // The counter and the panel follow.
    EXPECT_EQ(w->parts().navigator.counter()->text(), QStringLiteral("#28 / 28"));
  }
  // A click on the track still moves by one record.
  EXPECT_EQ(bar->pageStep(), 1);
}

}  // namespace
}  // namespace quorvel
