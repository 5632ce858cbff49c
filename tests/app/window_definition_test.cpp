// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the telemetry definition conf.ini names: the made-up
// twelve channels of tests/tools/twelve_channels.toml in the panel's cells,
// the chart and the CSV export; a file that does not read keeps the built-in
// definition and says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>

#include "app/csv_export.h"
#include "tests/app/qt_file_bytes.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/twelve_channels.h"
#include "ui/channel_panel.h"
#include "ui/history_chart.h"

namespace quorvel {
namespace {

class WindowDefinition : public testing::WindowTest {
 protected:
  // conf.ini naming a definition file copied beside it.
  std::unique_ptr<MainWindow> StartWith(const QByteArray& definition_text) {
    QDir(program_dir_.path()).mkpath(QStringLiteral("defs"));
    testing::PutFile(program_dir_.filePath("defs/sat.toml"), definition_text);
    return Start("DEFINITIONS = defs/sat.toml\r\n");
  }
  static QByteArray FileText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  static QStringList Tabs(MainWindow& w) {
    QStringList titles;
    for (int i = 0; i < w.parts().panel.tabBar()->count(); ++i)
      titles << w.parts().panel.tabBar()->tabText(i);
    return titles;
  }
};

TEST_F(WindowDefinition, ThePanelChartAndCsvFollowTheDefinitionOfConfIni) {
  auto w = StartWith(FileText(test::TwelveChannelsFile()));
  EXPECT_EQ(w->parts().message_line.text(), "");
  // The CSV below is written with '.', whatever the machine's locale says.
  w->parts().panel.SetDecimalSeparator('.');
  const ChannelPanel& panel = w->parts().panel;
  ASSERT_EQ(panel.channelCount(), 12);
  // One tab holds the eleven cells; the clock stands in the top row.
  EXPECT_EQ(Tabs(*w), QStringList({"Telemetry #1", "Statistics"}));
  const QStringList captions{"Bus",   "Heater", "Mode",       "Counter", "Wheel", "Temperature",
                             "Clock", "Trim",   "Wheel flag", "Bus",     "Spare", "Last byte"};
  QStringList shown;
  for (ChannelIndex k : panel.definition().Channels()) shown << panel.option(k)->text();
  EXPECT_EQ(shown, captions);
  const ChannelIndex clock = *panel.definition().FromNumber(6);
  EXPECT_NE(panel.option(clock)->parentWidget(), panel.page(0));
  EXPECT_EQ(panel.option(*panel.definition().FromNumber(7))->parentWidget(), panel.page(0));
  // Cells run row after row: channel 3 opens the second row, channel 7 (the
  // clock having no cell) the third.
  const auto cell = [&panel](int channel) {
    return panel.option(*panel.definition().FromNumber(channel))->pos();
  };
  EXPECT_EQ(cell(3).x(), cell(0).x());
  EXPECT_GT(cell(3).y(), cell(0).y());
  EXPECT_EQ(cell(1).y(), cell(0).y());
  EXPECT_EQ(cell(7).x(), cell(0).x());
  EXPECT_GT(cell(7).y(), cell(3).y());

  const QString kss =
      PutData("pass.kss",
              testing::AsBytes(test::KissRecording({test::TwelveChannelsBlock(test::kTwelveChannelsStart)})));
  ASSERT_TRUE(w->OpenKissFileAt(kss));
  ASSERT_EQ(w->session().RecordCount(), 4u);
  // Record 1 on view, each value in its display.
  EXPECT_EQ(panel.valueBox(*panel.definition().FromNumber(2))->text(), "SAFE");
  EXPECT_EQ(panel.valueBox(*panel.definition().FromNumber(4))->text(), "4660");
  EXPECT_EQ(panel.valueBox(clock)->text(), "13.12.2026 10:00:00");
  EXPECT_EQ(panel.valueBox(*panel.definition().FromNumber(10))->text(), "5");
  EXPECT_EQ(panel.valueBox(*panel.definition().FromNumber(11))->text().size(),
            11);  // 0.255000000, nine decimals
  EXPECT_EQ(w->parts().chart.rowCount(), 4u);

  w->parts().menus.writeCsvFile()->trigger();
  std::string expected = test::kTwelveChannelsHeader;
  for (int step = 0; step < 4; ++step) expected += test::TwelveChannelsCsvLine(step);
  EXPECT_EQ(testing::FileBytes(DataFile("pass.csv")).toStdString(), expected);
}

TEST_F(WindowDefinition, AFileThatDoesNotReadKeepsTheBuiltInDefinition) {
  auto w = StartWith(
      "[definition]\nname = \"x\"\nversion = \"1\"\n\n[[channel]]\ncaption = \"A\"\nbit = 1\nbits = 40\n");
  const QString message = w->parts().message_line.text();
  EXPECT_TRUE(message.startsWith("definitions not used: " + program_dir_.filePath("defs/sat.toml") + ":8:"))
      << message.toStdString();
  EXPECT_EQ(w->parts().panel.channelCount(), 110);
  EXPECT_EQ(Tabs(*w), QStringList({"Telemetry #1", "Telemetry #2", "Statistics"}));
}

}  // namespace
}  // namespace quorvel
