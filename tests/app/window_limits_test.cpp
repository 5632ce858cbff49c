// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the operator's limits: where the limits file comes from,
// a bad one, the Limits tab after a file and on the live link, and the
// message line's word when a channel goes red.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/limit_watch.h"
#include "decode/block_builder.h"
#include "decode/definition.h"
#include "input/link_defaults.h"
#include "tests/app/window_fixture.h"
#include "tests/decode/decode_test_support.h"
#include "tests/input/recording_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/limits_tab.h"
#include "ui/link_box.h"
#include "ui/record_navigator.h"

namespace quorvel {
namespace {

const ChannelIndex kTemperature = test::Channel("PCU ext. ADC #0 (°C)");  // 0.125 °C steps
const ChannelIndex kWheel = test::Channel("Wheel speed X (rpm)");

// Each line gives a channel index and four limits, read in the cases below as red-low, yellow-low,
// yellow-high, red-high. A "-" leaves that side without a limit, so the wheel speed is only
// checked from above. A value equal to a yellow limit counts as within.
std::string LimitsText() {
  return std::to_string(kTemperature) + " 10 20 50 60\n" + std::to_string(kWheel) + " - - 5000 6000\n";
}

constexpr double k104205 = 826'800'125.0;  // 2026-03-14 10:42:05 onboard

// Blocks of four records, (temperature, wheel speed) each, one onboard second apart.
std::vector<Bytes> Blocks(const std::vector<std::pair<double, double>>& values,
                          double first_second = k104205) {
  std::vector<Bytes> blocks;
  // Each block takes the next four values, and a short last group repeats its final value. For
  // example {{62.5, 7000}, {5, 0}} gives one block: 62.5/7000 followed by three records of 5/0.
  for (std::size_t i = 0; i < values.size(); i += 4) {
    std::array<FrameFields, 4> frames;
    for (std::size_t f = 0; f < 4; ++f) {
      const auto& [t, w] = values[std::min(i + f, values.size() - 1)];
      frames[f] = test::HousekeepingFrame(static_cast<std::int64_t>(i + f));
      // Values become raw counts through the built-in definition, which the window keeps when
      // conf.ini names no definitions file.
      frames[f].raw[kTemperature] = RawForValue(BuiltInDefinition(), kTemperature, t);
      frames[f].raw[kWheel] = RawForValue(BuiltInDefinition(), kWheel, w);
      // The onboard second is first_second + i + f, so padded records and later blocks keep
      // counting one second apart. The times the tests expect come from this.
      frames[f].raw[test::OnboardTimeChannel()] =
          RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), first_second + static_cast<double>(i + f));
    }
    blocks.push_back(BuildBlock(frames));
  }
  return blocks;
}

// Wraps the blocks in a KISS recording and returns its bytes, ready for PutData and
// OpenKissFileAt.
QByteArray LimitsKss(const std::vector<Bytes>& blocks) { return testing::AsBytes(test::KissRecording(blocks)); }

class WindowLimitsTest : public testing::WindowTest {
 protected:
  // The folder is made first so that a name with a subfolder, such as "Station/Pass Limits.ini",
  // can be written.
  void PutProgramFile(const QString& name, const std::string& text) {
    QDir(program_dir_.path()).mkpath(QFileInfo(program_dir_.filePath(name)).path());
    testing::PutFile(program_dir_.filePath(name), QByteArray::fromStdString(text));
  }
  static QStringList Tabs(MainWindow& w) {
    QStringList titles;
    for (int i = 0; i < w.parts().panel.tabBar()->count(); ++i)
      titles << w.parts().panel.tabBar()->tabText(i);
    return titles;
  }
  // Collects one text per column of the Limits tab, in column order, so a whole line is compared
  // at once.
  static QStringList Line(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int c = 0; c < LimitsTab::kColumnCount; ++c) texts << item->text(c);
    return texts;
  }
};

TEST_F(WindowLimitsTest, WithoutALimitsFileTheWindowIsAsBefore) {
  auto w = Start();
  EXPECT_FALSE(w->parts().limits.active());
  EXPECT_EQ(Tabs(*w), QStringList({"Telemetry #1", "Telemetry #2", "Statistics"}));
  // Under LimitsText, 62.5 °C and 7000 rpm would both be red. With no limits file they must leave
  // every channel within and not bold.
  ASSERT_TRUE(w->OpenKissFileAt(PutData("p.kss", LimitsKss(Blocks({{62.5, 7000}, {5, 0}})))));
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    EXPECT_EQ(w->parts().panel.limitState(k), LimitState::kWithin);
    EXPECT_FALSE(w->parts().panel.valueBox(k)->font().bold()) << k;
  }
  // A live arrival goes through the same check, and without limits it must not put a RED report on
  // the message line.
  w->parts().live.road().TakeBlocks(Blocks({{70, 7000}}));
  EXPECT_FALSE(w->parts().message_line.text().contains("RED"))
      << w->parts().message_line.text().toStdString();
}

TEST_F(WindowLimitsTest, TheLimitsFileComesFromConfIniOrBesideTheProgram) {
  struct Case {
    const char* what;
    std::optional<std::string> conf_ini;
    std::vector<std::pair<QString, std::string>> files;
    bool active;
    QString message;
  };
  const std::string bad = "# two lines\n" + std::to_string(kWheel) + " - - 6000 5000\n";
  // In the second case, limits.ini beside the program holds the bad text, yet the limits are
  // active and nothing is said. A LIMITS_FILE in conf.ini is read instead of limits.ini, not as
  // well.
  const Case cases[] = {
      {"limits.ini beside the program", std::nullopt, {{"limits.ini", LimitsText()}}, true, ""},
      {"LIMITS_FILE relative to the program's folder, letter case kept",
       "LIMITS_FILE = Station/Pass Limits.ini\n",
       {{"Station/Pass Limits.ini", LimitsText()}, {"limits.ini", bad}},
       true,
       ""},
      {"a bad file: no limits, the file and line said", std::nullopt, {{"limits.ini", bad}}, false, "line 2"},
      {"LIMITS_FILE missing: said", "LIMITS_FILE=none.ini\n", {}, false, "none.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program folder is emptied and made again for each case, so a file left by one case
    // cannot be picked up by the next.
    QDir(program_dir_.path()).removeRecursively();
    QDir().mkpath(program_dir_.path());
    for (const auto& [name, text] : c.files) PutProgramFile(name, text);
    auto w = Start(c.conf_ini);
    // The Limits tab is there exactly when limits are active.
    EXPECT_EQ(w->parts().limits.active(), c.active);
    EXPECT_EQ(Tabs(*w).contains("Limits"), c.active);
    if (c.message.isEmpty()) {
      EXPECT_EQ(w->parts().message_line.text(), "");
    } else {
      EXPECT_TRUE(w->parts().message_line.text().contains(c.message))
          << w->parts().message_line.text().toStdString();
      EXPECT_TRUE(w->parts().message_line.text().contains("limits"))
          << w->parts().message_line.text().toStdString();
    }
  }
}

// conf.ini or a limits file that is no file (a FIFO nobody writes to, a link
// to /dev/zero) or far too large for one is refused, said in one message
// line, and the window starts as without it.
TEST_F(WindowLimitsTest, ConfIniAndLimitsThatAreNoSuchFilesAreRefusedAndTheWindowStarts) {
  const QString dir = program_dir_.path();
  const QString conf = dir + "/conf.ini";
  struct Case {
    const char* what;
    std::function<void()> make;
    QString message;
  };
  // Each case makes its own file that is not a regular one. The last case shows that a refused
  // conf.ini still lets limits.ini beside the program be looked for, and that both refusals share
  // one message joined by "; ".
  const Case cases[] = {
      {"conf.ini a FIFO", [&] { ASSERT_EQ(mkfifo(conf.toLocal8Bit().constData(), 0644), 0); },
       "conf.ini not used: " + conf + ": is a FIFO, not a settings file"},
      {"conf.ini a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", conf)); },
       "conf.ini not used: " + conf + ": is a device, not a settings file"},
      {"conf.ini of 300 MB",
       [&] {
         PutProgramFile("conf.ini", "TCP_PORT=8001\n");
         ASSERT_TRUE(QFile::resize(conf, 300'000'000));
       },
       "conf.ini not used: " + conf + ": is larger than 1 MiB, too large for a settings file"},
      {"LIMITS_FILE a FIFO",
       [&] {
         PutProgramFile("conf.ini", "LIMITS_FILE = station.ini\n");
         ASSERT_EQ(mkfifo((dir + "/station.ini").toLocal8Bit().constData(), 0644), 0);
       },
       "limits not used: " + dir + "/station.ini: is a FIFO, not a limits file"},
      {"limits.ini a FIFO, conf.ini a link to /dev/zero",
       [&] {
         ASSERT_TRUE(QFile::link("/dev/zero", conf));
         ASSERT_EQ(mkfifo((dir + "/limits.ini").toLocal8Bit().constData(), 0644), 0);
       },
       "conf.ini not used: " + conf + ": is a device, not a settings file; limits not used: " + dir +
           "/limits.ini: is a FIFO, not a limits file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    c.make();
    auto w = Start();
    EXPECT_EQ(w->parts().message_line.text(), c.message);
    EXPECT_FALSE(w->parts().limits.active());
    // The default port shows that nothing from a refused conf.ini was applied.
    EXPECT_EQ(w->parts().link.remotePort(), kDefaultLinkPort);
  }
}

TEST_F(WindowLimitsTest, LimitsTabSummarisesTheFileAndAClickShowsTheWorstRecord) {
  PutProgramFile("limits.ini", LimitsText());
  auto w = Start();
  w->parts().panel.SetDecimalSeparator('.');
  ASSERT_EQ(Tabs(*w), QStringList({"Telemetry #1", "Telemetry #2", "Statistics", "Limits"}));
  w->parts().panel.tabBar()->setCurrentIndex(3);
  // An earlier file's history is forgotten when the next one opens.
  ASSERT_TRUE(w->OpenKissFileAt(PutData("old.kss", LimitsKss(Blocks({{5, 9000}})))));
  // old.kss had a wheel speed of 9000. The wheel's worst value below being 6001 shows that history
  // was dropped when p.kss opened.
  ASSERT_TRUE(w->OpenKissFileAt(PutData(
      "p.kss",
      LimitsKss(Blocks({{30, 100}, {52, 5500}, {62.5, 5000}, {30, 0}, {55, 0}, {12.5, 6001}, {30, 0}, {30, 0}})))));
  LimitsTab* tab = w->parts().limits.tab();
  ASSERT_NE(tab, nullptr);
  QTreeWidgetItem* history = tab->historyPart();
  ASSERT_EQ(history->childCount(), 2);
  // Four temperature records are out of limits (52, 62.5, 55 and 12.5), from 10:42:06 to 10:42:10.
  // The worst is 62.5, which is red-high.
  EXPECT_EQ(Line(history->child(0)),
            QStringList({QString::fromUtf8("PCU ext. ADC #0 (°C)"), "RED_HIGH", "62.50", "4",
                         "14.03.2026 10:42:06", "14.03.2026 10:42:10"}));
  // For the wheel only 5500 and 6001 count; 5000 equals the yellow limit and stays within.
  EXPECT_EQ(Line(history->child(1)), QStringList({"Wheel speed X (rpm)", "RED_HIGH", "6001", "2",
                                                  "14.03.2026 10:42:06", "14.03.2026 10:42:10"}));

  // The record on view is the first one: nothing out of limits.
  EXPECT_EQ(tab->onViewPart()->childCount(), 0);
  // Positions count from one, so position 6 is the sixth record: 12.5 °C, which is yellow-low, and
  // 6001 rpm, which is red.
  w->parts().navigator.scrollBar()->setValue(6);
  ASSERT_EQ(tab->onViewPart()->childCount(), 2);
  EXPECT_EQ(Line(tab->onViewPart()->child(0)).mid(0, 3),
            QStringList({QString::fromUtf8("PCU ext. ADC #0 (°C)"), "YELLOW_LOW", "12.50"}));
  EXPECT_EQ(Line(tab->onViewPart()->child(1)).mid(0, 3),
            QStringList({"Wheel speed X (rpm)", "RED_HIGH", "6001"}));

  // A click on the temperature's history line charts it and shows record 3.
  w->show();
  // The window is shown first so the list lays out its rows. With an empty rectangle the click
  // would land on nothing, which the ASSERT rules out.
  const QRect line = tab->list()->visualItemRect(history->child(0));
  ASSERT_FALSE(line.isEmpty());
  QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, line.center());
  EXPECT_EQ(w->parts().selection.SelectedChannel(), kTemperature);
  // Position 3 is the third record, the one holding the worst temperature, 62.5 °C.
  EXPECT_EQ(w->parts().navigator.position(), 3);
  EXPECT_EQ(w->parts().panel.limitState(kTemperature), LimitState::kRedHigh);
}

TEST_F(WindowLimitsTest, LiveRedIsSaidOncePerExcursionAndTheTabFollows) {
  PutProgramFile("limits.ini", LimitsText());
  auto w = Start();
  w->parts().panel.SetDecimalSeparator('.');
  w->parts().panel.tabBar()->setCurrentIndex(3);  // the Limits tab on view follows every arrival
  // The four records run from 10:42:05 to 10:42:08. The excursion starts with 61 at 10:42:06, so
  // that first red value is said, not the worse 62.5 that follows.
  w->parts().live.road().TakeBlocks(Blocks({{30, 0}, {61, 0}, {62.5, 0}, {55, 0}}));
  EXPECT_EQ(w->parts().message_line.text(),
            QString::fromUtf8("PCU ext. ADC #0 (°C) RED_HIGH 61.00 at 10:42:06"));

  // Still red, then yellow: the same excursion, nothing new is said.
  w->ShowMessage("-");
  // The "-" shown just before marks the line, so finding it unchanged proves nothing was said. The
  // records 63, 55, 70 and 55 (10:42:09 to 10:42:12) never return within, so the excursion carries
  // on.
  w->parts().live.road().TakeBlocks(Blocks({{63, 0}, {55, 0}, {70, 0}, {55, 0}}, k104205 + 4));
  EXPECT_EQ(w->parts().message_line.text(), "-");
  // Back within, then red again, and the wheel red at the same time.
  w->parts().live.road().TakeBlocks(Blocks({{30, 0}, {30, 0}, {8, 6500}, {30, 0}}, k104205 + 8));
  // The 8 °C record at 10:42:15 follows two records within limits, so it opens a new excursion.
  // Because the wheel is red in the same record, both reports share the line, joined by "; ".
  EXPECT_EQ(w->parts().message_line.text(),
            QString::fromUtf8("PCU ext. ADC #0 (°C) RED_LOW 8.00 at 10:42:15; "
                              "Wheel speed X (rpm) RED_HIGH 6500 at 10:42:15"));

  const QTreeWidgetItem* history = w->parts().limits.tab()->historyPart();
  ASSERT_EQ(history->childCount(), 2);
  // Eight temperature records have been out since the first arrival (three, then four, then one).
  // The worst is 70, and the last is at 10:42:15.
  EXPECT_EQ(Line(history->child(0)),
            QStringList({QString::fromUtf8("PCU ext. ADC #0 (°C)"), "RED_HIGH", "70.00", "8",
                         "14.03.2026 10:42:06", "14.03.2026 10:42:15"}));
  // The panel shows the newest record, and the tab's first part with it.
  EXPECT_EQ(w->parts().limits.tab()->onViewPart()->childCount(), 0);

  // Ticking "TCP client" starts a new history.
  emit w->parts().link_box.sessionStarted();
  EXPECT_EQ(history->childCount(), 0);
  w->ShowMessage("-");
  // After a new session the ongoing 8 °C is reported again, with this arrival's first time,
  // 10:43:05.
  w->parts().live.road().TakeBlocks(Blocks({{8, 0}}, k104205 + 60));
  EXPECT_TRUE(w->parts().message_line.text().startsWith(
      QString::fromUtf8("PCU ext. ADC #0 (°C) RED_LOW 8.00 at 10:43:05")))
      << "a new session says an ongoing red again";
  EXPECT_EQ(history->childCount(), 1);

  // Two excursions in one arrival: the newest is said.
  w->parts().live.road().TakeBlocks(Blocks({{30, 0}, {61, 0}, {30, 0}, {65, 0}}, k104205 + 70));
  // The records run from 10:43:15 to 10:43:18. 61 is red, 30 brings it back within, and 65 opens a
  // second excursion; only that newest one is reported.
  EXPECT_EQ(w->parts().message_line.text(),
            QString::fromUtf8("PCU ext. ADC #0 (°C) RED_HIGH 65.00 at 10:43:18"));

  // Behind another tab the list waits, and is up to date once it is on view.
  w->show();
  w->parts().panel.tabBar()->setCurrentIndex(0);
  // These four records start at 10:43:09 and all have a wheel speed of 7000. They arrive while the
  // Limits tab is hidden, and the list must be up to date once tab 3 shows again.
  w->parts().live.road().TakeBlocks(Blocks({{30, 7000}}, k104205 + 64));
  w->parts().panel.tabBar()->setCurrentIndex(3);
  ASSERT_EQ(history->childCount(), 2);
  EXPECT_EQ(Line(history->child(1)).mid(0, 4), QStringList({"Wheel speed X (rpm)", "RED_HIGH", "7000", "4"}));
  // Since the new session the temperature counts four 8 °C records plus 61 and 65. The 30 °C block
  // adds none.
  EXPECT_EQ(history->child(0)->text(LimitsTab::kRecords), "6");
}

}  // namespace
}  // namespace quorvel
