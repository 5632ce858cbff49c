// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/info_dialog.h"
#include "app/plot_commands.h"
#include "decode/block_builder.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/app/window_fixture.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/packet_bytes_grid.h"
#include "ui/packet_bytes_window.h"
#include "ui/record_navigator.h"
#include "ui/twips.h"
#include "ui/ui_style.h"

namespace quorvel {
namespace {

// Every test builds its window through the shared fixture's Start, which can take configuration
// text; this fixture adds nothing of its own.
class MainWindowTest : public testing::WindowTest {};

// The window must be resizable but not below its designed size. The client area is 11010 by 10425
// twips converted for this widget's screen, and the whole window adds the menu bar's height on
// top, so only the client area keeps the designed twip size.
TEST_F(MainWindowTest, WindowShell) {
  auto w = Start();
  EXPECT_EQ(w->objectName(), "Form1");
  EXPECT_EQ(w->windowTitle(), "QUORVEL-4 Telemetry Decoder (VELDRAK)");
  EXPECT_FALSE(w->windowIcon().isNull());
  // A window of the desktop's usual kind: it may be resized and maximised,
  // never made smaller than designed, and it opens at its designed size.
  const Qt::WindowFlags flags = w->windowFlags();
  EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_FALSE(flags & Qt::CustomizeWindowHint);
  EXPECT_NE(w->minimumSize(), w->maximumSize());
  const Twips twips = Twips::ForWidget(w.get());
  EXPECT_EQ(w->parts().client_area.size(), twips.Size(11010, 10425));
  EXPECT_EQ(w->size(), w->minimumSize());
  EXPECT_EQ(w->size(), twips.Size(11010, 10425) + QSize(0, w->menuBar()->sizeHint().height()));
  // The client area's background is the shared window grey from the style header.
  EXPECT_EQ(w->parts().client_area.palette().color(QPalette::Window), kWindowGrey);
}

// Each control is looked up by object name within the client area and measured relative to that
// area, so the menu bar's height does not shift the expected twip rectangles.
TEST_F(MainWindowTest, ControlsStandAtTheirPlaces) {
  auto w = Start();
  const Twips twips = Twips::ForWidget(w.get());
  struct Case {
    const char* name;
    TwipsRect rect;
    const char* caption;
  };
  // Rectangles are left, top, width and height in twips; for example Option1(52) ends at 120 +
  // 1935 = 2055, and Text1(52) starts 105 twips later at 2160. A null caption skips the text
  // check, while an empty one requires empty text.
  const Case cases[] = {
      {"Option1(52)", {120, 120, 1935, 255}, "Onboard time UTC"},
      {"Text1(52)", {2160, 120, 1695, 285}, nullptr},
      {"Label4", {3960, 120, 735, 255}, "RX Time"},
      {"Text3", {4800, 120, 2055, 285}, nullptr},
      {"Check5", {7080, 120, 1215, 255}, "TCP client"},
      {"Shape2", {8520, 180, 255, 135}, nullptr},
      {"Label2", {8880, 120, 2055, 255}, ""},
      {"SSTab1", {120, 480, 10815, 4935}, nullptr},
      {"Frame1", {120, 5520, 10815, 4335}, nullptr},
      {"Command1", {120, 9960, 495, 315}, "S"},
      {"Text4", {720, 9960, 7335, 285}, nullptr},  // 600 twips given to the counter
      {"Text2", {8160, 9960, 1335, 285}, nullptr},
      {"HScroll1", {9600, 9960, 1335, 375}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* control = w->parts().client_area.findChild<QWidget*>(QLatin1String(c.name));
    ASSERT_NE(control, nullptr);
    // mapTo gives the top-left corner in client-area coordinates even for controls nested inside
    // frames or tabs.
    const QRect where(control->mapTo(&w->parts().client_area, QPoint(0, 0)), control->size());
    EXPECT_EQ(where, twips.Rect(c.rect));
    EXPECT_TRUE(w->parts().client_area.rect().contains(where));  // on view
    if (c.caption == nullptr) continue;
    // Only buttons and labels have their text compared; a control of another kind passes this step
    // after the rectangle check.
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_EQ(b->text(), c.caption);
    } else if (auto* l = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(l->text(), c.caption);
    }
  }
  auto* rx_time = w->findChild<QLineEdit*>("Text3");
  EXPECT_TRUE(rx_time->font().bold());
  EXPECT_EQ(rx_time->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(w->parts().link_box.lamp()->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(w->parts().link_box.stateLabel()->palette().color(QPalette::WindowText), QColor(128, 128, 128));
  EXPECT_EQ(w->parts().message_line.palette().color(QPalette::Text), QColor(128, 128, 128));
  EXPECT_TRUE(w->parts().message_line.isReadOnly());
  EXPECT_FALSE(w->parts().message_line.hasFrame());
  EXPECT_FALSE(w->parts().link_box.tcpClientBox()->isChecked());

  // The hidden cells lie beyond the right edge.
  for (const char* name : {"Option1(59)", "Text1(59)", "Label1(59)", "Label1(52)"}) {
    auto* holder = w->parts().client_area.findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(holder, nullptr) << name;
    // The left edge is compared with the area's width, so the whole widget, and not just part of
    // it, lies outside the client area.
    EXPECT_GE(holder->mapTo(&w->parts().client_area, QPoint(0, 0)).x(), w->parts().client_area.width())
        << name;
  }
  // A fresh window has ingested no blocks and has an empty frame-length list.
  EXPECT_EQ(w->session().BlockCount(), 0);
  EXPECT_EQ(w->parts().files.frameLengths().Text(), "");
  EXPECT_EQ(w->findChild<QLabel*>("Label1(52)")->text(), "s");
}

TEST_F(MainWindowTest, Menus) {
  auto w = Start();
  const QList<QAction*> top = w->menuBar()->actions();
  // The captions as shown, without the '&' that marks each mnemonic.
  auto caption = [](const QAction* a) { return QString(a->text()).remove('&'); };
  // "Plot" joins after "TLM File", "View" after all; the original three keep
  // their order.
  ASSERT_EQ(top.size(), 5);
  // The bar's actions are compared in order, so inserting a top-level menu anywhere shifts every
  // index below.
  EXPECT_EQ(caption(top[0]), "File");
  EXPECT_EQ(caption(top[1]), "TLM File");
  EXPECT_EQ(caption(top[2]), "Plot");
  EXPECT_EQ(caption(top[3]), "Info");
  // Info has no submenu, and the menus object hands out this very action, which is what its
  // trigger in the Info dialog test relies on.
  EXPECT_EQ(top[3]->menu(), nullptr);  // a command on the bar itself
  EXPECT_EQ(top[3], w->parts().menus.info());
  ASSERT_NE(top[2]->menu(), nullptr);
  auto texts = [&](const QMenu* m) {
    QStringList t;
    for (const QAction* a : m->actions()) t << caption(a);
    return t;
  };
  // The open commands, the pass list and Recent Files, then Exit last.
  EXPECT_EQ(texts(top[0]->menu()),
            (QStringList{"Open KISS File", "Open Text File", "Passes\u2026", "Recent Files", "Exit"}));
  // These identity checks tie each visible entry to the object the menus part returns, so a
  // caption and the action behind it cannot drift apart.
  EXPECT_EQ(top[0]->menu()->actions()[2], w->parts().menus.passes());
  EXPECT_EQ(top[0]->menu()->actions()[3]->menu(), w->parts().menus.recentFilesMenu());
  EXPECT_EQ(top[0]->menu()->actions().last(), w->parts().menus.exit());
  EXPECT_EQ(texts(top[1]->menu()), (QStringList{"Write CSV File", "Write TLM File"}));
  EXPECT_EQ(texts(top[2]->menu()), (QStringList{"Plot Window", "Add Selected Channel"}));
  EXPECT_EQ(caption(top[4]), "View");
  ASSERT_NE(top[4]->menu(), nullptr);
  EXPECT_EQ(texts(top[4]->menu()), (QStringList{"Packet Bytes", "Alarms"}));
  EXPECT_EQ(top[4]->menu()->actions()[0], w->parts().menus.packetBytes());
  // Each command also carries a fixed object name, which is checked apart from its caption.
  EXPECT_EQ(w->parts().menus.openKissFile()->objectName(), "MnOpenKISSFile");
  EXPECT_EQ(w->parts().menus.openTextFile()->objectName(), "MenuFileOpen");
  EXPECT_EQ(w->parts().menus.exit()->objectName(), "MenuFileExit");
  EXPECT_EQ(w->parts().menus.passes()->objectName(), "MnuPasses");
  EXPECT_EQ(w->parts().menus.writeCsvFile()->objectName(), "WriteCSVFile");
  EXPECT_EQ(w->parts().menus.writeTlmFile()->objectName(), "WriteTLMFile");

  // Mnemonics (Alt+F opens File), each letter once within its menu, and the
  // desktop's standard keys where it has them, shown beside the commands.
  struct Case {
    const QAction* action;
    QKeySequence mnemonic;
    QKeySequence shortcut;
  };
  // A letter may repeat across different menus but not within one. Alt+T is both the TLM File bar
  // item and Open Text File, Alt+P both Plot and Passes, and Alt+A both Add Selected Channel and
  // Alarms.
  const Case cases[] = {
      {top[0], QKeySequence("Alt+F"), {}},
      {top[1], QKeySequence("Alt+T"), {}},
      {top[2], QKeySequence("Alt+P"), {}},
      {top[3], QKeySequence("Alt+I"), {}},
      {w->parts().menus.openKissFile(), QKeySequence("Alt+O"), QKeySequence("Ctrl+O")},
      {w->parts().menus.openTextFile(), QKeySequence("Alt+T"), QKeySequence("Ctrl+Shift+O")},
      {w->parts().menus.passes(), QKeySequence("Alt+P"), QKeySequence("Ctrl+L")},
      {top[0]->menu()->actions()[3], QKeySequence("Alt+R"), {}},
      {w->parts().menus.exit(), QKeySequence("Alt+X"), QKeySequence("Ctrl+Q")},
      {w->parts().menus.writeCsvFile(), QKeySequence("Alt+C"), QKeySequence("Ctrl+E")},
      {w->parts().menus.writeTlmFile(), QKeySequence("Alt+L"), QKeySequence("Ctrl+Shift+E")},
      {w->parts().plot.plotWindowAction(), QKeySequence("Alt+W"), QKeySequence("Ctrl+Shift+P")},
      {w->parts().plot.addSelectedAction(), QKeySequence("Alt+A"), {}},
      {top[4], QKeySequence("Alt+V"), {}},
      {w->parts().menus.packetBytes(), QKeySequence("Alt+B"), {}},
      {top[4]->menu()->actions()[1], QKeySequence("Alt+A"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(caption(c.action).toStdString());
    // QKeySequence::mnemonic reads the letter marked by '&' in the raw text, so this goes through
    // the caption as written and not through the shortcut.
    EXPECT_EQ(QKeySequence::mnemonic(c.action->text()), c.mnemonic);
    EXPECT_EQ(c.action->shortcut(), c.shortcut);  // the first, which the menu shows
  }
}

TEST_F(MainWindowTest, StartUpWithoutConfiguration) {
  auto w = Start();
  EXPECT_EQ(w->parts().screenshot.imageFolder(), program_dir_.path() + QDir::separator());
  EXPECT_EQ(w->parts().link.remoteHost(), "127.0.0.1");
  EXPECT_EQ(w->parts().link.remotePort(), 8100);
  EXPECT_FALSE(w->parts().screenshot.button()->isHidden());
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "");
  EXPECT_EQ(w->parts().files.currentPath(), "");
  // The panel was labelled first of all.
  EXPECT_EQ(w->findChild<QRadioButton*>("Option1(0)")->text(), "Solar array bus");
  // The option shows the channel name without the unit that the chart title carries: Solar array
  // bus, against Solar array bus (V).
  EXPECT_EQ(w->findChild<QLabel*>("Label1(1)")->text(), "");
}

// Keys match in either case (tcp_server and TCP_PORT), the host is upper-cased so that gs-roof
// becomes GS-ROOF, CR LF endings and a # line are accepted, SCREENSHOT=no hides the button, and
// the image path gains a trailing slash.
TEST_F(MainWindowTest, StartUpAppliesConfiguration) {
  auto w = Start(
      "# ground station at the club\r\n"
      "tcp_server = gs-roof\r\n"
      "TCP_PORT=8001\r\n"
      "SCREENSHOT=no\r\n"
      "IMAGE_PATH=/Shots/Pass\r\n");
  EXPECT_EQ(w->parts().link.remoteHost(), "GS-ROOF");
  EXPECT_EQ(w->parts().link.remotePort(), 8001);
  // The state label is built from the applied host and port as [host:port].
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "[GS-ROOF:8001]");
  EXPECT_TRUE(w->parts().screenshot.button()->isHidden());
  EXPECT_EQ(w->parts().screenshot.imageFolder(), "/Shots/Pass/");
}

// The link text names where the link really goes: a refused port is not
// shown as if it were used.
TEST_F(MainWindowTest, RefusedPortKeepsTheDefault) {
  // 99999 is above 65535, the largest TCP port, so the port stays 8100 and the label names that
  // port. Bare LF endings are read as well, and SCREENSHOT=YES keeps the button shown.
  auto w = Start("TCP_PORT=99999\nSCREENSHOT=YES\n");
  EXPECT_EQ(w->parts().link.remotePort(), 8100);
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "[127.0.0.1:8100]");
  EXPECT_FALSE(w->parts().screenshot.button()->isHidden());
}

// Info opens one dialog that is not modal, has a fixed size and a white background, and is reused
// on a second trigger. Once closed and deleted it is forgotten, so the next trigger builds a new
// one.
TEST_F(MainWindowTest, InfoDialogIsModelessAndSingle) {
  auto w = Start();
  EXPECT_EQ(w->parts().menus.infoDialog(), nullptr);
  w->parts().menus.info()->trigger();
  InfoDialog* first = w->parts().menus.infoDialog();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->windowTitle(), "Info");
  EXPECT_EQ(first->titleLabel()->text(), "QUORVEL-4 Telemetry Decoder");
  EXPECT_EQ(first->versionLabel()->text(), "Version 0.5    (25 February 2018)");
  EXPECT_FALSE(first->disclaimerLabel()->text().isEmpty());
  EXPECT_FALSE(first->picture()->pixmap().isNull());
  EXPECT_EQ(first->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(first->minimumSize(), first->maximumSize());

  w->parts().menus.info()->trigger();  // shown again: the same dialog
  EXPECT_EQ(w->parts().menus.infoDialog(), first);

  first->close();
  // Sending the deferred deletions runs the deletion queued on close, and only after that must the
  // menus part report no dialog.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->parts().menus.infoDialog(), nullptr);
  w->parts().menus.info()->trigger();  // loaded afresh
  ASSERT_NE(w->parts().menus.infoDialog(), nullptr);
  EXPECT_EQ(w->parts().menus.infoDialog()->versionLabel()->text(), "Version 0.5    (25 February 2018)");
}

// Exit must end the event loop with code 0. The guard timer ends it with 1 and sets gave_up, so a
// hanging Exit fails the test instead of blocking it.
TEST_F(MainWindowTest, ExitEndsTheProgramAtOnce) {
  auto w = Start();
  w->show();
  bool gave_up = false;
  // A zero-delay timer fires only once exec is running, so Exit acts on a live loop.
  QTimer::singleShot(0, w.get(), [&] { w->parts().menus.exit()->trigger(); });
  QTimer::singleShot(5000, [&] {
    gave_up = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(gave_up);
}

// Blocks of four frames; hk of them carry housekeeping packets whose TRX #1
// signal strength holds first, first + 1, ...
Bytes Block(int hk, int first) {
  std::array<FrameFields, 4> frames{};
  for (int i = 0; i < 4; ++i) {
    frames[i].mc = static_cast<std::uint8_t>(i);
    // apid 0 marks a housekeeping packet and 1 another kind, so hk of the four frames become
    // records. For example, Block(1, 99) gives a single record with strength 99.
    frames[i].apid = i < hk ? 0 : 1;
    frames[i].raw[test::Channel("TRX #1 signal strength (S)")] = first + i;
  }
  return BuildBlock(frames);
}

// Ten full blocks give 40 records with strengths 1 to 40. Although TRX #1 is selected before the
// refresh, a file refresh goes back to channel 0, shows record 1, and charts all 40 rows.
TEST_F(MainWindowTest, RefreshAfterFile) {
  auto w = Start();
  for (int b = 0; b < 10; ++b) w->session().Ingest(Block(4, 4 * b + 1));
  w->session().AppendApidSummary();
  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  w->RefreshAfterFile();

  EXPECT_EQ(w->parts().navigator.counter()->text(), "#1 / 40");
  EXPECT_EQ(w->parts().navigator.scrollBar()->maximum(), 40);
  EXPECT_EQ(w->parts().selection.SelectedChannel(), 0);
  EXPECT_TRUE(w->parts().panel.option(0)->isChecked());
  EXPECT_FALSE(w->parts().panel.option(test::Channel("TRX #1 signal strength (S)"))->isChecked());
  EXPECT_EQ(w->parts().chart.frame()->title(), "Solar array bus (V)");
  EXPECT_EQ(w->parts().chart.rowCount(), 40u);
  EXPECT_EQ(w->parts().panel.valueBox(test::Channel("TRX #1 signal strength (S)"))->text(), "1");
  // The statistics list starts at 10 + 34 lines; the second file brings it to 12 + 34, so two
  // lines are added to the 44 already there, and ResetRecords with the refresh does not clear
  // them.
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 10 + 34);
  EXPECT_EQ(w->session().BlockCount(), 10);

  // A second, shorter file with the scroll bar further on than its records.
  w->parts().navigator.scrollBar()->setValue(35);
  w->session().ResetRecords();
  for (int b = 0; b < 2; ++b) w->session().Ingest(Block(4, 100 + 4 * b));
  w->RefreshAfterFile();
  // Only 8 records remain, so the scroll value 35 ends at 8. The panel shows the last record: the
  // second block starts at 104 and its fourth frame holds 107.
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#8 / 8");
  EXPECT_EQ(w->parts().panel.valueBox(test::Channel("TRX #1 signal strength (S)"))->text(), "107");
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 12 + 34);
}

// Here the channel is chosen after the file refresh and must survive the live refresh. Block(1,
// 99) raises the records to 41 and the blocks to 11, which matches the 11 statistics lines, as no
// summary was appended here.
TEST_F(MainWindowTest, RefreshAfterLiveArrival) {
  auto w = Start();
  for (int b = 0; b < 10; ++b) w->session().Ingest(Block(4, 4 * b + 1));
  w->RefreshAfterFile();
  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  w->parts().navigator.scrollBar()->setValue(5);

  w->session().Ingest(Block(1, 99));
  w->RefreshAfterLiveArrival();
  // The counter keeps the scroll position; the panel jumps to the newest record.
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#5 / 41");
  EXPECT_EQ(w->parts().navigator.position(), 5);
  EXPECT_EQ(w->parts().navigator.scrollBar()->maximum(), 41);
  EXPECT_EQ(w->parts().panel.valueBox(test::Channel("TRX #1 signal strength (S)"))->text(), "99");
  EXPECT_EQ(w->parts().chart.rowCount(), 41u);
  EXPECT_EQ(w->parts().selection.SelectedChannel(), test::Channel("TRX #1 signal strength (S)"));
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), 11);
}

// A block without housekeeping frames counts as a block but adds no record: the counter reads #0 /
// 0, the scroll bar is disabled, and the value box and chart are empty.
TEST_F(MainWindowTest, LiveArrivalWithoutHousekeepingShowsNoRecord) {
  auto w = Start();
  w->session().Ingest(Block(0, 1));
  w->RefreshAfterLiveArrival();
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#0 / 0");
  EXPECT_FALSE(w->parts().navigator.scrollBar()->isEnabled());
  EXPECT_EQ(w->parts().panel.valueBox(test::Channel("TRX #1 signal strength (S)"))->text(), "");
  EXPECT_EQ(w->parts().chart.rowCount(), 0u);
  EXPECT_EQ(w->session().BlockCount(), 1);
}

// View > Packet Bytes: the packet of the record on view, the channel charted,
// and a click on a bit charts that bit's channel.
TEST_F(MainWindowTest, PacketBytesFollowsTheRecordAndTheChannel) {
  // Forty records with strengths 1 to 40; the packet window starts hidden and opens as a separate
  // top-level window from View.
  auto w = Start();
  for (int b = 0; b < 10; ++b) w->session().Ingest(Block(4, 4 * b + 1));
  w->RefreshAfterFile();
  PacketBytesWindow& bytes = w->parts().packet_bytes;
  EXPECT_FALSE(bytes.isVisible());
  w->show();
  w->parts().menus.packetBytes()->trigger();
  EXPECT_TRUE(bytes.isVisible());
  EXPECT_TRUE(bytes.isWindow());
  // Channel 0 is the channel the file refresh selected, and the packet window starts on it.
  EXPECT_EQ(bytes.channel(), 0);

  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  EXPECT_EQ(bytes.channel(), test::Channel("TRX #1 signal strength (S)"));
  // Scroll value 7 is record 7, whose strength is 7 because the first block starts at 1.
  w->parts().navigator.scrollBar()->setValue(7);
  EXPECT_EQ(bytes.rawDecimalLabel()->text(), "7");
  // On the live link it shows the newest record, as the panel does.
  w->session().Ingest(Block(1, 99));
  w->RefreshAfterLiveArrival();
  EXPECT_EQ(bytes.rawDecimalLabel()->text(), "99");

  // A click on the centre of bit 16 must select, check and chart Battery #0 (V), so the grid's bit
  // layout and the built-in definition's channel positions have to agree here.
  QTest::mouseClick(bytes.grid(), Qt::LeftButton, {}, bytes.grid()->bitRect(16).center());
  EXPECT_EQ(w->parts().selection.SelectedChannel(), test::Channel("Battery #0 (V)"));
  EXPECT_TRUE(w->parts().panel.option(test::Channel("Battery #0 (V)"))->isChecked());
  EXPECT_EQ(w->parts().chart.frame()->title(), "Battery #0 (V)");
}

}  // namespace
}  // namespace quorvel
