// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a whole, as the operator meets it: closing it ends the
// program with every other window and the live link, a larger window gives
// its room to the statistics list and the chart, its size and place and the
// chart's mode come back in the next run, and the keyboard reaches the menus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/plot_commands.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "input/kiss.h"
#include "tests/app/window_fixture.h"
#include "tests/input/event_wait.h"
#include "tests/input/recording_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/history_chart.h"
#include "ui/plot_window.h"
#include "ui/record_navigator.h"

namespace quorvel {
namespace {

using testing::AsBytes;

// Standard error, taken into a file for the life of the guard.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    EXPECT_TRUE(file_.open());
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~StandardErrorCapture() { Restore(); }
  QString Text() {
    Restore();
    file_.seek(0);
    return QString::fromLocal8Bit(file_.readAll());
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

class WindowShell : public testing::WindowTest {
 protected:
  void SetUp() override { QSettings().clear(); }

  // Where a control stands in the client area.
  static QRect Place(MainWindow& w, const char* name) {
    auto* control = w.parts().client_area.findChild<QWidget*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    if (control == nullptr) return {};
    return {control->mapTo(&w.parts().client_area, QPoint(0, 0)), control->size()};
  }
};

// With the plot window open and the link up, closing the window (or File >
// Exit) still ends the program: the plot window closes with it, the capture
// is closed and what waits for InfluxDB goes to its unsent file, and both
// are named on standard error, where they can still be read.
TEST_F(WindowShell, ClosingTheWindowEndsTheProgramWithEveryOtherWindowAndTheLink) {
  struct Case {
    const char* how;
    std::function<void(MainWindow&)> close;
  };
  const Case cases[] = {
      {"the close box", [](MainWindow& w) { w.close(); }},
      {"File > Exit", [](MainWindow& w) { w.parts().menus.exit()->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpServer gone;  // an InfluxDB where nobody listens: the points can only wait
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    const quint16 influx_port = gone.serverPort();
    gone.close();
    QTemporaryDir program;
    testing::PutFile(program.filePath("conf.ini"), QByteArray::fromStdString(
                                              "TCP_PORT = " + std::to_string(server.serverPort()) +
                                              "\nINFLUX_URL = http://127.0.0.1:" + std::to_string(influx_port) +
                                              "/write?db=q\n"));
    auto w = StartIn(program.path());
    w->show();
    w->parts().plot.AddChannel(test::Channel("Battery #0 (V)"));
    PlotWindow& plot = w->parts().plot.plotWindow();
    ASSERT_TRUE(plot.isVisible());

    w->parts().link_box.tcpClientBox()->click();
    QTcpSocket* peer = AcceptLink(server, *w);
    ASSERT_NE(peer, nullptr);
    Send(*w, peer, AsBytes(KissEncode(test::TestBlocks(3, 1)[0])) + AsBytes(KissEncode(test::TestBlocks(4, 1)[0])));
    const QString capture = w->parts().live.capture().currentPath();
    ASSERT_FALSE(capture.isEmpty());
    ASSERT_GT(w->parts().live.influx()->waitingCount(), 0u);

    StandardErrorCapture err;
    bool gave_up = false;
    QTimer::singleShot(0, w.get(), [&] { c.close(*w); });
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [&] {
      gave_up = true;
      QCoreApplication::exit(1);
    });
    give_up.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    give_up.stop();
    const QString said = err.Text();
    EXPECT_FALSE(gave_up) << "the program went on running";
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(plot.isVisible());
    EXPECT_EQ(w->parts().link.state(), LinkState::kClosed);
    EXPECT_TRUE(w->parts().live.capture().currentPath().isEmpty()) << "the capture is closed";
    EXPECT_TRUE(said.contains("capture closed: " + capture + ", 2 KISS frames\n")) << said.toStdString();
    const QStringList unsent =
        QDir(w->parts().live.capture().folder()).entryList({"quorvel-unsent-*.lp"}, QDir::Files);
    ASSERT_EQ(unsent.size(), 1);
    EXPECT_TRUE(said.contains("point(s) not accepted by InfluxDB written to " +
                              QDir(w->parts().live.capture().folder()).absoluteFilePath(unsent[0])))
        << said.toStdString();
  }
}

// A larger window gives half its extra height to the tab control (the
// statistics list) and half to the chart, all its extra width to both; the
// bottom row keeps to the bottom, the counter and the scroll bar to the
// right edge; the top row and the cells stay where they are, and the
// reserve cell stays out of sight. Back at its designed size, every control
// is where it was.
TEST_F(WindowShell, ALargerWindowGivesItsRoomToTheStatisticsAndTheChart) {
  auto w = Start();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  const QSize designed = w->size();
  EXPECT_EQ(w->minimumSize(), designed);
  EXPECT_GT(w->maximumSize().width(), designed.width());

  struct Case {
    const char* name;
    QPoint moved;
    QSize grown;
  };
  const int dx = 300, dy = 200;
  const Case cases[] = {
      {"SSTab1", {0, 0}, {dx, dy / 2}},       {"List1", {0, 0}, {dx, dy / 2}},
      {"Frame1", {0, dy / 2}, {dx, dy / 2}},  {"Chart1", {0, dy / 2}, {dx, dy / 2}},
      {"Check1", {dx, dy / 2}, {0, 0}},       {"Check2", {dx, dy / 2}, {0, 0}},
      {"Command1", {0, dy}, {0, 0}},          {"Text4", {0, dy}, {dx, 0}},
      {"Text2", {dx, dy}, {0, 0}},            {"HScroll1", {dx, dy}, {0, 0}},
      {"Check5", {0, 0}, {0, 0}},             {"Text3", {0, 0}, {0, 0}},
      {"Option1(0)", {0, 0}, {0, 0}},         {"Text1(52)", {0, 0}, {0, 0}},
      {"Option1(59)", {dx, 0}, {0, 0}},
  };
  std::vector<QRect> before;
  for (const Case& c : cases) before.push_back(Place(*w, c.name));

  w->resize(designed + QSize(dx, dy));
  QTest::qWait(20);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Place(*w, cases[i].name),
              QRect(before[i].topLeft() + cases[i].moved, before[i].size() + cases[i].grown));
  }
  EXPECT_GE(Place(*w, "Option1(59)").x(), w->parts().client_area.width())
      << "the reserve cell stays out of sight";

  w->resize(designed);
  QTest::qWait(20);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Place(*w, cases[i].name), before[i]) << cases[i].name;
}

TEST_F(WindowShell, SizePlaceAndChartModeComeBackInTheNextRun) {
  QRect geometry;
  {
    auto w = Start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->resize(w->size() + QSize(120, 80));
    w->move(40, 30);
    QTest::qWait(20);
    geometry = w->geometry();
    w->parts().chart.barBox()->click();  // a line, not bars
    w->close();
  }
  auto w = Start();
  EXPECT_EQ(w->geometry(), geometry);
  EXPECT_FALSE(w->parts().chart.barBox()->isChecked());
  EXPECT_TRUE(w->parts().chart.sortBox()->isChecked());
}

// The commands answer the desktop's usual keys, and Alt with a menu's
// underlined letter opens it.
TEST_F(WindowShell, KeysReachTheCommands) {
  auto w = Start();
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  Choose("");  // the operator cancels the dialog
  QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "Open KISS File");
  QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(dialogs_[1].title, "Open Text File");

  QTest::keyClick(w.get(), Qt::Key_T, Qt::AltModifier);
  QMenu* tlm = w->menuBar()->actions().at(1)->menu();
  ASSERT_NE(tlm, nullptr);
  EXPECT_TRUE(test::WaitFor([&] { return tlm->isVisible(); })) << "Alt+T opens TLM File";
  tlm->close();
}

}  // namespace
}  // namespace quorvel
