// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/session.h"
#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "tests/ui/window_parts.h"
#include "ui/channel_grid.h"

namespace quorvel {
namespace {

using testing::Append;
using testing::RecordAt;

class ChannelPanelTest : public testing::WidgetTest, protected testing::PanelParts {
 protected:
  ChannelPanelTest() { panel_->SetDecimalSeparator(','); }

  QString Box(ChannelIndex k) const { return panel_->valueBox(k)->text(); }
};

TEST_F(ChannelPanelTest, ControlsAreNamedAndPlacedByTheGrid) {
  EXPECT_EQ(host_.findChild<QWidget*>("SSTab1"), panel_->tabControl());
  EXPECT_EQ(host_.findChild<QListWidget*>("List1"), panel_->statisticsList());
  EXPECT_EQ(host_.findChild<QLineEdit*>("Text3"), panel_->rxTimeBox());
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    SCOPED_TRACE(k);
    auto* option = host_.findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(k));
    auto* value = host_.findChild<QLineEdit*>(QStringLiteral("Text1(%1)").arg(k));
    auto* unit = host_.findChild<QLabel*>(QStringLiteral("Label1(%1)").arg(k));
    ASSERT_EQ(option, panel_->option(k));
    ASSERT_EQ(value, panel_->valueBox(k));
    ASSERT_EQ(unit, panel_->unitLabel(k));
    EXPECT_TRUE(value->isReadOnly());

    // Tab cells are measured from the tab control's corner, the others from
    // the window's.
    const PanelLayout layout(BuiltInDefinition());
    const CellGeometry g = layout.Geometry(k);
    const CellPlace place = layout.Place(k);
    QWidget* frame = place.area == CellArea::kTab ? panel_->tabControl() : &host_;
    EXPECT_EQ(QRect(option->mapTo(frame, QPoint(0, 0)), option->size()), twips_.Rect(g.option));
    EXPECT_EQ(QRect(value->mapTo(frame, QPoint(0, 0)), value->size()), twips_.Rect(g.value));
    EXPECT_EQ(QRect(unit->mapTo(frame, QPoint(0, 0)), unit->size()), twips_.Rect(g.unit));
    if (place.area == CellArea::kTab) EXPECT_EQ(option->parentWidget(), panel_->page(place.tab));
  }
  // The hidden cell and the onboard time's unit label lie beyond the window's right edge.
  EXPECT_GE(panel_->option(test::Channel("reserve10"))->x(), host_.width());
  EXPECT_GE(panel_->unitLabel(test::OnboardTimeChannel())->x(), host_.width());
}

TEST_F(ChannelPanelTest, TabsAndStatisticsList) {
  QTabBar* tabs = panel_->tabBar();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "Telemetry #1");
  EXPECT_EQ(tabs->tabText(1), "Telemetry #2");
  EXPECT_EQ(tabs->tabText(2), "Statistics");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(panel_->statisticsList()->parentWidget(), panel_->page(2));
  // The list asks for a monospaced font; whichever one the machine answers
  // with (DejaVu, Noto, Liberation), its columns line up: every character
  // takes the same width. (Qt's fixedPitch() flag of the matched font is not
  // asked: fontconfig reports some monospaced families as proportional.)
  const QFont font = panel_->statisticsList()->font();
  EXPECT_TRUE(font.fixedPitch());
  const QFontMetricsF metrics(font);
  EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("iiiiiiii")),
                   metrics.horizontalAdvance(QStringLiteral("WWWWWWWW")));
}

TEST_F(ChannelPanelTest, InitLabelsEveryCellFromTheChannelTable) {
  panel_->unitLabel(test::Channel("Antenna release #0"))->setText("stale");  // whatever the layout held before
  panel_->InitChannelPanel();
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const ChannelDefinition& info = BuiltInDefinition().channel(k);
    EXPECT_EQ(panel_->option(k)->text().toStdString(), info.caption) << k;
    EXPECT_EQ(panel_->unitLabel(k)->text().toStdString(), info.unit) << k;
  }
  EXPECT_EQ(panel_->option(test::OnboardTimeChannel())->text(), "Onboard time UTC");
  EXPECT_EQ(panel_->unitLabel(test::OnboardTimeChannel())->text(), "s");
  EXPECT_EQ(panel_->option(test::Channel("reserve10"))->text(), "reserve10");
  EXPECT_EQ(panel_->unitLabel(test::Channel("Antenna release #0"))->text(), "");
  EXPECT_EQ(panel_->unitLabel(test::Channel("Battery #0 (°C)"))->text(), QString::fromUtf8("°C"));
  // The value boxes stay empty until a record is shown.
  EXPECT_EQ(Box(0), "");
  EXPECT_EQ(panel_->rxTimeBox()->text(), "");
}

TEST_F(ChannelPanelTest, ShowRecordWritesEachDisplayForm) {
  struct Case {
    ChannelIndex k;
    double v;
    const char* text;
  };
  const Case cases[] = {
      {test::Channel("Solar array bus (V)"), 12.3456, "12,35"},
      {test::Channel("Solar array bus (V)"), -0.5, "-0,50"},
      {test::Channel("Battery #0 (V)"), 3.0, "3,00"},
      {test::Channel("ACS quaternion X"), 0.6, "0,60"},
      {test::Channel("Sun vector X"), 0.6, "1"},  // quaternion vs. sun vector
      {test::Channel("TNC #0"), 1, "True"},
      {test::Channel("TNC #0"), 0, "False"},
      {test::Channel("TNC #1"), 1, "1"},  // TNC #1 is a number
      {test::Channel("TX baudrate (bps)"), 0, "4800"},
      {test::Channel("TX baudrate (bps)"), 1, "9600"},
      {test::Channel("TX baudrate (bps)"), 7, "9600"},
      {test::Channel("TRX #1 signal strength (S)"), 2.5, "2"},
      {test::Channel("TRX #1 signal strength (S)"), 3.5, "4"},
      {test::Channel("TRX #1 signal strength (S)"), -2.5, "-2"},
      {test::Channel("TRX #1 signal strength (S)"), 2.49, "2"},
      {test::Channel("MFS #0: Vector X (nT)"), 655350, "655350"},
      {test::Channel("Com system mode"), 0, "PAUSE0"},
      {test::Channel("Com system mode"), 3, "LIST01"},
      {test::Channel("Com system mode"), 7, "BEAC1"},
      {test::Channel("Com system mode"), 9, "9"},
      {test::Channel("Satellite mode"), 2, "LEOP"},
      {test::Channel("Satellite mode"), 4, "4"},
      {test::Channel("Satellite mode"), 255, "255"},
      {test::Channel("Onboard time UTC (s)"), 0, "01.01.2000 00:00:00"},
      {test::Channel("Onboard time UTC (s)"), -1, "31.12.1999 23:59:59"},
  };
  for (const Case& c : cases) {
    TelemetryRecord r;
    r.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
    r.values[static_cast<std::size_t>(c.k)] = c.v;
    panel_->ShowRecord(r);
    EXPECT_EQ(Box(c.k), QString::fromLatin1(c.text)) << "channel " << c.k << " value " << c.v;
  }
}

TEST_F(ChannelPanelTest, NeverFilledRecordShowsZerosInEveryForm) {
  panel_->rxTimeBox()->setText("old");
  panel_->ShowRecord(TelemetryRecord{});
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const char* expected = "";
    const ChannelDefinition& c = BuiltInDefinition().channel(k);
    switch (c.display) {
      case ValueDisplay::kDecimals:
        expected = c.decimals == 0 ? "0" : "0,00";
        break;
      case ValueDisplay::kSwitch:
        expected = "False";
        break;
      case ValueDisplay::kOnboardTime:
        expected = "01.01.2000 00:00:00";
        break;
      case ValueDisplay::kStates:
        // The state lists of the transmit rate and the two modes.
        expected = k == test::Channel("TX baudrate (bps)") ? "4800"
                   : k == test::Channel("Com system mode") ? "PAUSE0"
                                                           : "SAFE";
        break;
    }
    EXPECT_EQ(Box(k), QString::fromLatin1(expected)) << k;
  }
  // A receive time is a number: nothing filled, it is the count's start.
  EXPECT_EQ(panel_->rxTimeBox()->text(), "1970-01-01 00:00:00");
}

TEST_F(ChannelPanelTest, UnnamedModesReplaceTheTextOfTheRecordBefore) {
  TelemetryRecord named;
  named.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  named.values[test::Channel("Com system mode")] = 4;
  named.values[test::Channel("Satellite mode")] = 3;
  panel_->ShowRecord(named);
  EXPECT_EQ(Box(test::Channel("Com system mode")), "TRX0");
  EXPECT_EQ(Box(test::Channel("Satellite mode")), "ACT");
  TelemetryRecord unnamed;
  unnamed.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  unnamed.values[test::Channel("Com system mode")] = 9;
  unnamed.values[test::Channel("Satellite mode")] = 4;
  unnamed.values[test::Channel("Solar array bus (V)")] = 1;
  panel_->ShowRecord(unnamed);
  EXPECT_EQ(Box(test::Channel("Com system mode")), "9");
  EXPECT_EQ(Box(test::Channel("Satellite mode")), "4");
  EXPECT_EQ(Box(test::Channel("Solar array bus (V)")), "1,00");
}

TEST_F(ChannelPanelTest, ReceiveTimeDropsTheMilliseconds) {
  TelemetryRecord r = RecordAt(testing::k20180225_100001);
  panel_->ShowRecord(r);
  EXPECT_EQ(panel_->rxTimeBox()->text(), "2018-02-25 14:03:07");
  EXPECT_EQ(Box(test::OnboardTimeChannel()),
            QString::fromStdString(OnboardTimeText(r.obc_time, TimeForm::kOnboard)));
  r.rx_time = UnixMillis(std::chrono::milliseconds(-500));  // before 1970 the second still floors
  panel_->ShowRecord(r);
  EXPECT_EQ(panel_->rxTimeBox()->text(), "1969-12-31 23:59:59");
}

TEST_F(ChannelPanelTest, ShowsOnlyRecordsThatExist) {
  Append(store_, RecordAt(testing::k20180225_100001, test::Channel("TRX #1 signal strength (S)"), 11));
  Append(store_, RecordAt(testing::k20180225_100003, test::Channel("TRX #1 signal strength (S)"), 22));
  panel_->ShowRecord(2L);
  EXPECT_EQ(Box(test::Channel("TRX #1 signal strength (S)")), "22");
  panel_->ShowRecord(1L);
  EXPECT_EQ(Box(test::Channel("TRX #1 signal strength (S)")), "11");
  EXPECT_EQ(panel_->rxTimeBox()->text(), "2018-02-25 14:03:07");

  // No record behind 0 or 3: nothing is shown rather than a stale or made-up record.
  for (long n : {0L, 3L, -1L, 10001L}) {
    panel_->ShowRecord(1L);
    panel_->ShowRecord(n);
    for (ChannelIndex k : BuiltInDefinition().Channels()) ASSERT_EQ(Box(k), "") << "record " << n << " channel " << k;
    EXPECT_EQ(panel_->rxTimeBox()->text(), "") << n;
  }
}

TEST_F(ChannelPanelTest, ShownRowsAreWhatTheCellsShow) {
  // Every row as its cell reads, whatever the panel went through.
  auto expect_rows_match_cells = [this](const char* when) {
    const std::vector<PanelRow> rows = panel_->ShownRows(BuiltInDefinition().channelCount());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(BuiltInDefinition().channelCount())) << when;
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      const PanelRow& row = rows[static_cast<std::size_t>(k)];
      ASSERT_EQ(row.caption, panel_->option(k)->text()) << when << ", channel " << k;
      ASSERT_EQ(row.value, Box(k)) << when << ", channel " << k;
      ASSERT_EQ(row.unit, panel_->unitLabel(k)->text()) << when << ", channel " << k;
    }
  };
  expect_rows_match_cells("before the labels");
  panel_->InitChannelPanel();
  expect_rows_match_cells("labelled, no record");
  Append(store_, RecordAt(testing::k20180225_100001, 0, 12.3456));
  Append(store_, RecordAt(testing::k20180228_235950, 60, 3));
  panel_->ShowRecord(1L);
  expect_rows_match_cells("record 1");
  panel_->ShowRecord(2L);
  expect_rows_match_cells("record 2");
  panel_->ShowRecord(3L);  // no such record: the boxes are emptied
  expect_rows_match_cells("no record 3");

  // The report takes the first twenty; the value is the record on view in its display form.
  panel_->ShowRecord(1L);
  const std::vector<PanelRow> first = panel_->ShownRows(20);
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first[0].caption, "Solar array bus");
  EXPECT_EQ(first[0].value, "12,35");
  EXPECT_EQ(first[0].unit, "V");
  EXPECT_EQ(first[1].value, "False");
  EXPECT_TRUE(panel_->ShownRows(0).empty());
}

TEST_F(ChannelPanelTest, StatisticsListFollowsTheSessionLines) {
  std::vector<std::string> lines{std::string("\x01\x1a\xcf\x41\x42\x43 |  MC: 1", 15), "second"};
  panel_->SyncStatistics(lines, lines.size());
  ASSERT_EQ(panel_->statisticsList()->count(), 2);
  // Control bytes of the raw header are shown as '.' so the columns stay aligned.
  EXPECT_EQ(panel_->statisticsList()->item(0)->text(), QString::fromLatin1("..\xcf"
                                                                           "ABC |  MC: 1"));
  lines.push_back("third");
  panel_->SyncStatistics(lines, lines.size());
  panel_->SyncStatistics(lines, lines.size());
  ASSERT_EQ(panel_->statisticsList()->count(), 3);
  EXPECT_EQ(panel_->statisticsList()->item(2)->text(), "third");
}

// A file's statistics end with the short lines of the APID table; each
// block's line is still shown whole: as wide as its text, reachable by
// scrolling sideways, and whole in its tooltip.
TEST_F(ChannelPanelTest, StatisticsLinesAreWholeScrolledToAndInTheirTooltips) {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock);
  for (int b = 0; b < 30; ++b) {
    std::array<FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].mc = static_cast<std::uint8_t>(4 * b + f);
      frames[f].vc = static_cast<std::uint8_t>(f);
      frames[f].apid = f;
    }
    ASSERT_TRUE(session.Ingest(BuildBlock(frames)).statistics_line.has_value());
  }
  session.AppendApidSummary();
  panel_->tabBar()->setCurrentIndex(2);
  host_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  panel_->SyncStatistics(session.statistics_lines(), session.statistics_lines_added());
  QListWidget* list = panel_->statisticsList();
  QTest::qWait(50);  // the list lays its lines out after the event loop turns

  const QListWidgetItem* block_line = list->item(0);
  const QString line = block_line->text();
  ASSERT_TRUE(line.contains("ERR:")) << line.toStdString();
  const int text_width = QFontMetrics(list->font()).horizontalAdvance(line);
  ASSERT_GT(text_width, list->viewport()->width());  // the case worth showing: wider than the list
  EXPECT_GE(list->visualItemRect(block_line).width(), text_width);
  EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(), text_width);

  const QPoint at = list->visualItemRect(block_line).center();
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), line);
}

// Once the session's list is at its cap, every new line pushes old ones out:
// the count of kept lines stays the same while the lines change. The list must
// still take the new lines and let go of the dropped ones.
TEST_F(ChannelPanelTest, StatisticsListKeepsTheSessionsLinesPastItsCap) {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock, {.capacity = 100, .max_statistics_lines = 20});
  int mc = 0;
  auto add_blocks = [&](int n) {
    for (int b = 0; b < n; ++b) {
      std::array<FrameFields, 4> frames{};
      for (FrameFields& f : frames) {
        f.mc = static_cast<std::uint8_t>(mc++);
        f.apid = 1;
      }
      ASSERT_TRUE(session.Ingest(BuildBlock(frames)).statistics_line.has_value());
    }
  };
  auto expect_same_lines = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<std::string>& kept = session.statistics_lines();
    ASSERT_EQ(panel_->statisticsList()->count(), static_cast<int>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // The first six characters are raw header bytes; the rest is plain text
      // that tells the lines apart (the frame counters).
      ASSERT_EQ(panel_->statisticsList()->item(static_cast<int>(i))->text().mid(6),
                QString::fromLatin1(kept[i].data(), static_cast<qsizetype>(kept[i].size())).mid(6))
          << "item " << i;
    }
  };
  struct Step {
    int blocks;
    const char* when;
  };
  for (const Step& step : {Step{7, "below the cap"}, Step{13, "up to the cap"}, Step{1, "one past the cap"},
                           Step{5, "a few past the cap"}, Step{45, "more than the cap between two syncs"},
                           Step{1, "one more"}}) {
    add_blocks(step.blocks);
    panel_->SyncStatistics(session.statistics_lines(), session.statistics_lines_added());
    expect_same_lines(step.when);
  }
  EXPECT_EQ(session.statistics_lines_added(), 72u);
  EXPECT_LE(panel_->statisticsList()->count(), 20);
}

}  // namespace
}  // namespace quorvel
