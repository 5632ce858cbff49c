// SPDX-License-Identifier: GPL-3.0-or-later
// The Plot menu, the captions' "Add to plot" and the plot's exports, driven
// from the decoder window.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/plot_commands.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/app/window_fixture.h"
#include "tests/input/recording_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/plot_window.h"

namespace quorvel {
namespace {

// Each test starts from cleared default settings, so channels a plot window remembered in an
// earlier test never appear in the next; the restart test below depends on this remembering within
// one test.
class PlotCommandsTest : public testing::WindowTest {
 protected:
  void SetUp() override { QSettings().clear(); }
};

TEST_F(PlotCommandsTest, MenuAndCaptionMenuAddChannels) {
  auto w = Start();
  PlotCommands& plot = w->parts().plot;
  // No plot window exists until the first channel is added; adding the selected one creates it and
  // shows it as a top-level window.
  EXPECT_FALSE(plot.hasPlotWindow());
  w->parts().selection.SelectChannel(test::Channel("Battery #0 (V)"));
  plot.addSelectedAction()->trigger();
  ASSERT_TRUE(plot.hasPlotWindow());
  EXPECT_TRUE(plot.plotWindow().isVisible());
  EXPECT_TRUE(plot.plotWindow().isWindow());

  // Right-click on a caption offers "Add to plot".
  QRadioButton* caption = w->parts().panel.option(test::Channel("Battery #0 (°C)"));
  ASSERT_EQ(caption->contextMenuPolicy(), Qt::CustomContextMenu);
  // The menu is answered from a zero-delay timer, which runs only once events are processed. The
  // check after the emit expects the second channel already added, so the menu must be found,
  // triggered and closed while the emit is still running.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Add to plot"));
    menu->actions()[0]->trigger();
    menu->close();
  });
  // The signal is emitted directly instead of simulating a right-click; the point only has to lie
  // inside the caption.
  emit caption->customContextMenuRequested(QPoint(2, 2));
  // Channels are listed in the order they were added.
  EXPECT_EQ(plot.plotWindow().channels(),
            (std::vector<ChannelIndex>{test::Channel("Battery #0 (V)"), test::Channel("Battery #0 (°C)")}));
}

TEST_F(PlotCommandsTest, OpeningAFileRedrawsThePlotAndExportsWriteWhatIsOnView) {
  const QString path = PutData("pass.kss", testing::AsBytes(test::KissRecording(test::TestBlocks(1, 5))));
  auto w = Start();
  PlotCommands& plot = w->parts().plot;
  plot.AddChannel(test::Channel("Battery #0 (V)"));
  plot.AddChannel(test::Channel("Charger #0 output (mA)"));
  ASSERT_TRUE(w->OpenFiles({path}));
  PlotWindow& window = plot.plotWindow();
  // The plotted series holds one time for each record in the session.
  ASSERT_EQ(window.series().times.size(), w->session().RecordCount());
  window.resize(700, 450);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // CSV: the plotted channels over the visible range, as the model writes them.
  const TimeRange all = window.view();
  // Narrowing the view to its first half makes the CSV hold fewer data rows than the series, yet
  // more than none; both counts subtract the header line.
  window.SetView(all.lower, (all.lower + all.upper) / 2);
  const QString csv = DataFile("plot.csv");
  EXPECT_EQ(plot.ExportTo(csv), csv + QStringLiteral(" has been written"));
  const QByteArray bytes = testing::FileBytes(csv);
  // The file must match the window's own CSV text, built with the panel's decimal separator.
  EXPECT_EQ(bytes.toStdString(), window.CsvText(w->parts().panel.decimalSeparator()));
  EXPECT_TRUE(bytes.startsWith("onboard_utc;Battery #0 (V);Charger #0 output (mA)\r\n"));
  EXPECT_LT(bytes.count("\r\n") - 1, static_cast<qsizetype>(window.series().times.size()));
  EXPECT_GT(bytes.count("\r\n") - 1, 0);

  // The pictures at the plot's size on screen.
  const QString png = DataFile("plot.png");
  EXPECT_EQ(plot.ExportTo(png), png + QStringLiteral(" has been written"));
  const QImage image(png);
  // The PNG is the plot widget's size on screen, which is why the window was given a fixed size
  // and shown first.
  EXPECT_EQ(image.size(), window.plot()->size());
  EXPECT_GT(image.width(), 300);
  const QString pdf = DataFile("plot.pdf");
  EXPECT_EQ(plot.ExportTo(pdf), pdf + QStringLiteral(" has been written"));
  const QByteArray pdf_bytes = testing::FileBytes(pdf);
  EXPECT_TRUE(pdf_bytes.startsWith("%PDF")) << pdf_bytes.left(16).toStdString();
  EXPECT_GT(pdf_bytes.size(), 1000);

  // The save dialog decides where; a name it cannot write says so.
  plot.setSaveFileDialog([&](QWidget*, const QString&, const QString& filter) {
    EXPECT_EQ(filter, PlotCommands::kExportFilter);
    return DataFile("chosen.png");
  });
  plot.Export();
  EXPECT_EQ(w->parts().message_line.text(), DataFile("chosen.png") + QStringLiteral(" has been written"));
  // An unsupported extension and a missing folder both yield a message starting with "could not
  // write ".
  EXPECT_TRUE(plot.ExportTo(DataFile("plot.gif")).startsWith(QStringLiteral("could not write ")));
  EXPECT_TRUE(plot.ExportTo(DataFile("no-such-folder/plot.csv")).startsWith(QStringLiteral("could not write ")));
}

// The plot window of the next run comes back with the channels of this one
// and, whether a file is open before it or opened after it, shows their data
// fitted as the run that added them did, limit bands behind them.
TEST_F(PlotCommandsTest, APlotReopenedAfterARestartShowsItsChannelsFitted) {
  const QString path = PutData("pass.kss", testing::AsBytes(test::KissRecording(test::TestBlocks(1, 5))));
  const std::string conf = "LIMITS_FILE = limits.ini\r\n";
  // The limits file goes into the program folder, where the bare name in the configuration is
  // expected to find it; the bands drawn behind the channels come from it.
  testing::PutFile(program_dir_.filePath("limits.ini"), "4 3.30 3.50 4.15 4.25\n");
  const std::vector<ChannelIndex> channels{test::Channel("Battery #0 (V)"), test::Channel("Charger #0 output (mA)")};
  std::vector<QCPRange> fitted;
  {
    auto w = Start(conf);
    ASSERT_TRUE(w->OpenFiles({path}));
    for (ChannelIndex k : channels) w->parts().plot.AddChannel(k);
    PlotWindow& plot = w->parts().plot.plotWindow();
    ASSERT_FALSE(plot.limitBands().empty());
    for (ChannelIndex k : channels) fitted.push_back(plot.valueAxis(k)->range());
    plot.close();
  }
  // Both orders must give the same result: the data is fitted whether the recording arrives before
  // or after the plot window reopens.
  for (const bool file_first : {true, false}) {
    SCOPED_TRACE(file_first ? "the file opened first" : "the plot window opened first");
    auto w = Start(conf);
    if (file_first) {
      ASSERT_TRUE(w->OpenFiles({path}));
    }
    // Reopening the plot window brings back the channels of the earlier run without adding them
    // again.
    w->parts().plot.plotWindowAction()->trigger();
    if (!file_first) {
      ASSERT_TRUE(w->OpenFiles({path}));
    }
    PlotWindow& plot = w->parts().plot.plotWindow();
    ASSERT_EQ(plot.channels(), channels);
    EXPECT_FALSE(plot.limitBands().empty());
    for (std::size_t i = 0; i < channels.size(); ++i) {
      EXPECT_DOUBLE_EQ(plot.valueAxis(channels[i])->range().lower, fitted[i].lower) << channels[i];
      EXPECT_DOUBLE_EQ(plot.valueAxis(channels[i])->range().upper, fitted[i].upper) << channels[i];
    }
    plot.close();
  }
}

}  // namespace
}  // namespace quorvel
