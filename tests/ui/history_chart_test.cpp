// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/history_chart.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QGroupBox>
#include <QImage>
#include <QWidget>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "tests/ui/window_parts.h"
#include "ui/bar_series.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/line_series.h"

namespace quorvel {
namespace {

using testing::Append;
using testing::RecordAt;

TEST(CategoryAxisSpacing, AutomaticUpTo100RowsThenEveryDthRow) {
  struct Case {
    std::size_t rows;
    AxisSpacing spacing;
  };
  const Case cases[] = {
      {0, {true, 0}},    {1, {true, 0}},    {100, {true, 0}},      {101, {false, 2}},
      {125, {false, 2}}, {126, {false, 3}}, {174, {false, 3}},     {175, {false, 4}},
      {225, {false, 4}}, {275, {false, 6}}, {10000, {false, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(CategoryAxisSpacing(c.rows), c.spacing) << c.rows << " rows";
}

class HistoryChartTest : public testing::WidgetTest, protected testing::ChartParts {
 protected:
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (std::size_t r = 1; r <= chart_->rowCount(); ++r) labels.push_back(chart_->rowLabel(r));
    return labels;
  }
  std::vector<double> Values() const {
    std::vector<double> values;
    for (std::size_t r = 1; r <= chart_->rowCount(); ++r) values.push_back(chart_->rowValue(r));
    return values;
  }
};

TEST_F(HistoryChartTest, FrameAndBoxesAtStart) {
  EXPECT_EQ(host_.findChild<QGroupBox*>("Frame1"), chart_->frame());
  EXPECT_EQ(chart_->frame()->title(), "");
  EXPECT_TRUE(chart_->frame()->font().bold());
  EXPECT_EQ(chart_->plot()->toolTip(), "graphical value");
  EXPECT_EQ(chart_->sortBox()->objectName(), "Check2");
  EXPECT_EQ(chart_->sortBox()->text(), "sort data");
  EXPECT_EQ(chart_->barBox()->objectName(), "Check1");
  EXPECT_EQ(chart_->barBox()->text(), "B");
  EXPECT_TRUE(chart_->sortBox()->isChecked());
  EXPECT_TRUE(chart_->barBox()->isChecked());
  // The boxes stand in the frame's title row at the chart's right edge, clear
  // of the chart and its time labels, each wide enough for its whole caption,
  // and drawn over the frame's line.
  const QRect plot = chart_->plot()->geometry();
  for (QCheckBox* box : {chart_->sortBox(), chart_->barBox()}) {
    SCOPED_TRACE(box->text().toStdString());
    EXPECT_FALSE(box->geometry().intersects(plot));
    EXPECT_TRUE(chart_->frame()->rect().contains(box->geometry()));
    EXPECT_GE(box->width(), box->sizeHint().width());
  }
  EXPECT_EQ(chart_->barBox()->geometry().right(), plot.right());
  EXPECT_LT(chart_->sortBox()->geometry().right(), chart_->barBox()->geometry().left());
  const QObjectList& stack = chart_->frame()->children();
  EXPECT_GT(stack.indexOf(chart_->barBox()), stack.indexOf(chart_->plot()));
  EXPECT_GT(stack.indexOf(chart_->sortBox()), stack.indexOf(chart_->plot()));
}

// A larger frame (a larger window) is the chart's room; the boxes keep to its
// right edge.
TEST_F(HistoryChartTest, ALargerFrameGivesTheChartItsRoom) {
  host_.show();  // a hidden widget hears of its new size only when shown
  const QRect frame = chart_->frame()->geometry();
  const QRect plot = chart_->plot()->geometry();
  const QRect bars = chart_->barBox()->geometry();
  const QRect sort = chart_->sortBox()->geometry();
  chart_->frame()->setGeometry(frame.adjusted(0, 40, 300, 200));  // moved down 40, 300 wider, 160 taller
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(chart_->plot()->geometry(), QRect(plot.topLeft(), plot.size() + QSize(300, 160)));
  EXPECT_EQ(chart_->barBox()->geometry(), bars.translated(300, 0));
  EXPECT_EQ(chart_->sortBox()->geometry(), sort.translated(300, 0));

  chart_->frame()->setGeometry(frame);  // back to the designed size
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(chart_->plot()->geometry(), plot);
  EXPECT_EQ(chart_->barBox()->geometry(), bars);
}

// Bars or line, sorted or not: the operator's last choice comes back with the
// next chart (the next run); with nothing kept both boxes start ticked.
TEST_F(HistoryChartTest, TheChartModeOutlastsTheChart) {
  QSettings().clear();
  struct Case {
    bool bars, sorted;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "bars " << c.bars << ", sorted " << c.sorted);
    if (chart_->barBox()->isChecked() != c.bars) chart_->barBox()->click();
    if (chart_->sortBox()->isChecked() != c.sorted) chart_->sortBox()->click();
    QWidget host;
    HistoryChart next(&host, twips_, store_, BuiltInDefinition().onboardTimeChannel());
    EXPECT_TRUE(next.barBox()->isChecked());  // only RestoreMode reads the kept choice
    next.RestoreMode();
    EXPECT_EQ(next.barBox()->isChecked(), c.bars);
    EXPECT_EQ(next.sortBox()->isChecked(), c.sorted);
    next.DrawChart(0);
    EXPECT_EQ(next.style(), c.bars ? ChartStyle::kBar : ChartStyle::kLine);
  }
}

TEST_F(HistoryChartTest, LabelSpacingFollowsTheRecordCount) {
  for (int i = 0; i < 101; ++i) Append(store_, RecordAt(testing::k20180225_100001 + i));
  chart_->DrawChart(0);
  EXPECT_EQ(chart_->axisSpacing(), (AxisSpacing{false, 2}));
  const std::vector<std::size_t> rows = chart_->labelledRows();
  ASSERT_EQ(rows.size(), 51u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], 1 + 2 * i);

  store_.Clear();
  for (int i = 0; i < 100; ++i) Append(store_, RecordAt(testing::k20180225_100001 + i));
  chart_->DrawChart(0);
  EXPECT_TRUE(chart_->axisSpacing().automatic);
  EXPECT_FALSE(chart_->labelledRows().empty());
  EXPECT_EQ(chart_->labelledRows().front(), 1u);
}

TEST_F(HistoryChartTest, BarBoxSwitchesBetweenBarsAndAThickLine) {
  for (double v : {1.0, 5.0, 3.0}) {
    Append(store_, RecordAt(testing::k20180225_100001, test::Channel("TRX #1 signal strength (S)"), v));
  }
  selection_->SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  EXPECT_EQ(chart_->style(), ChartStyle::kBar);
  const double bar_pen = chart_->penWidth();
  const std::vector<double> bar_rows = Values();

  chart_->barBox()->click();  // the operator clears "B"
  EXPECT_EQ(chart_->style(), ChartStyle::kLine);
  EXPECT_GT(chart_->penWidth(), bar_pen);
  EXPECT_GE(chart_->penWidth(), 3.0);
  EXPECT_EQ(Values(), bar_rows);

  chart_->barBox()->click();
  EXPECT_EQ(chart_->style(), ChartStyle::kBar);
  EXPECT_EQ(chart_->penWidth(), 1.0);
  EXPECT_EQ(Values(), bar_rows);
}

TEST_F(HistoryChartTest, RecordOrderRowIsRecord) {
  chart_->sortBox()->setChecked(false);
  Append(store_, RecordAt(testing::k20180225_100005, 0, 1.5));
  Append(store_, RecordAt(testing::k20180225_100001, 0, 2.5));
  Append(store_, RecordAt(testing::k20180225_100003, 0, 12.5));
  chart_->DrawChart(0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"10:00:05", "10:00:01", "10:00:03"}));
  EXPECT_EQ(Values(), (std::vector<double>{1.5, 2.5, 12.5}));
  for (std::size_t r = 1; r <= 3; ++r) EXPECT_EQ(chart_->rowRecord(r), r);
}

TEST_F(HistoryChartTest, SortedOrderFollowsOnboardTime) {
  Append(store_, RecordAt(testing::k20180225_100005, 0, 1.5));
  Append(store_, RecordAt(testing::k20180225_100001, 0, 2.5));
  Append(store_, RecordAt(testing::k20180225_100003, 0, 12.5));
  chart_->DrawChart(0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"10:00:01", "10:00:03", "10:00:05"}));
  EXPECT_EQ(Values(), (std::vector<double>{2.5, 12.5, 1.5}));  // 12.5 stays 12.5, whatever the separator
}

TEST_F(HistoryChartTest, SortedOrderAcrossAMonthEnd) {
  // As texts, "01.03.2018" sorts before "28.02.2018"; as instants it follows.
  Append(store_, RecordAt(testing::k20180301_000010, 0, 2));
  Append(store_, RecordAt(testing::k20180228_235950, 0, 1));
  ASSERT_EQ(OnboardTimeText(store_.record(1).obc_time, TimeForm::kOnboard), "01.03.2018 00:00:10");
  ASSERT_EQ(OnboardTimeText(store_.record(2).obc_time, TimeForm::kOnboard), "28.02.2018 23:59:50");
  chart_->DrawChart(0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"23:59:50", "00:00:10"}));
  EXPECT_EQ(chart_->rowRecord(1), 2u);
  EXPECT_EQ(chart_->rowRecord(2), 1u);
}

TEST_F(HistoryChartTest, EqualTimesKeepRecordOrder) {
  // Value texts "3" and "12.5" would sort 12.5 first; records with equal
  // times stay in the order they were received.
  Append(store_, RecordAt(testing::k20180225_100003, 0, 3));
  Append(store_, RecordAt(testing::k20180225_100001, 0, 7));
  Append(store_, RecordAt(testing::k20180225_100003, 0, 12.5));
  chart_->DrawChart(0);
  EXPECT_EQ(Values(), (std::vector<double>{7, 3, 12.5}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"10:00:01", "10:00:03", "10:00:03"}));
}

TEST_F(HistoryChartTest, NoRecordsGiveAnEmptyChart) {
  for (QCheckBox* box : {chart_->sortBox(), chart_->barBox(), chart_->sortBox(), chart_->barBox()}) {
    box->click();
    EXPECT_EQ(chart_->rowCount(), 0u);
    EXPECT_TRUE(chart_->axisSpacing().automatic);
    EXPECT_TRUE(chart_->labelledRows().empty());
  }
}

TEST_F(HistoryChartTest, ABoxClickBeforeAnyChoiceChartsChannelZero) {
  Append(store_, RecordAt(testing::k20180225_100001, 0, 4.25));
  chart_->sortBox()->click();
  ASSERT_EQ(chart_->rowCount(), 1u);
  EXPECT_EQ(chart_->rowValue(1), 4.25);
  EXPECT_EQ(chart_->frame()->title(), "");
}

// Many rows per pixel column are drawn per column (a stroke for the bars, a
// band for the line); the picture must match what drawing every row gives.
class DensePicture : public testing::WidgetTest {
 protected:
  static constexpr int kRows = 4000;
  static constexpr int kWidth = 700;
  static constexpr int kHeight = 260;

  // Two kinds of channel: a noisy one with sharp drops (steep zigzags), and a
  // quiet one that drifts slowly (nearly flat runs).
  enum class Shape { Noisy, Quiet };
  static double Value(int i, Shape shape) {
    if (shape == Shape::Quiet) return 20 + 30 * std::sin(i / 700.0) + 0.01 * (i % 3);
    return 50 + 40 * std::sin(i / 150.0) + ((i * 7919) % 13) - (i % 97 == 0 ? 120 : 0);
  }

  template <typename AddSeries>
  static QImage Render(AddSeries add_series) {
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    add_series(plot);
    plot.xAxis->setRange(0.5, kRows + 0.5);
    plot.yAxis->setRange(-100, 110);
    return plot.toPixmap(kWidth, kHeight).toImage();
  }

  struct Difference {
    long differing = 0;  // inked in one picture and not in the other
    long apart = 0;      // of those, with no ink of the other within one pixel
    long inked = 0;      // inked in the reference
  };

  // The edges of wide strokes may round one pixel differently; anything
  // further off, or a broad band of one-pixel differences, is a different
  // picture.
  static void ExpectSamePicture(const QImage& ours, const QImage& reference) {
    ASSERT_EQ(ours.size(), reference.size());
    auto inked = [](const QImage& img, int x, int y) {
      return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
    };
    auto near = [&](const QImage& img, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (inked(img, x + dx, y + dy)) return true;
      return false;
    };
    Difference d;
    for (int y = 0; y < ours.height(); ++y) {
      for (int x = 0; x < ours.width(); ++x) {
        const bool a = inked(ours, x, y);
        const bool b = inked(reference, x, y);
        d.inked += b;
        if (a == b) continue;
        ++d.differing;
        if ((a && !near(reference, x, y)) || (b && !near(ours, x, y))) ++d.apart;
      }
    }
    ASSERT_GT(d.inked, 1000);  // the series covers a good part of the picture
    EXPECT_LT(d.differing, d.inked / 10) << d.differing << " of " << d.inked << " inked pixels differ";
    EXPECT_LT(d.apart, d.inked / 200) << d.apart << " of " << d.inked << " inked pixels lie apart";
  }

  static std::vector<double> Values(Shape shape) {
    std::vector<double> v;
    for (int i = 1; i <= kRows; ++i) v.push_back(Value(i, shape));
    return v;
  }
  static void Keys(Shape shape, QVector<double>& keys, QVector<double>& values) {
    for (int i = 1; i <= kRows; ++i) {
      keys << i;
      values << Value(i, shape);
    }
  }
};

TEST_F(DensePicture, BarsLookLikeEveryBarDrawn) {
  const QPen pen(Qt::black, 1);
  for (Shape shape : {Shape::Noisy, Shape::Quiet}) {
    SCOPED_TRACE(shape == Shape::Noisy ? "noisy" : "quiet");
    const QImage ours = Render([&](QCustomPlot& plot) {
      auto* bars = new BarSeries(plot.xAxis, plot.yAxis);
      bars->setPen(pen);
      bars->setBrush(Qt::black);
      bars->SetValues(Values(shape));
    });
    const QImage reference = Render([&](QCustomPlot& plot) {
      auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
      bars->setAntialiased(false);
      bars->setPen(pen);
      bars->setBrush(Qt::black);
      bars->setWidth(0.7);
      QVector<double> keys, values;
      Keys(shape, keys, values);
      bars->setData(keys, values, true);
    });
    ExpectSamePicture(ours, reference);
  }
}

TEST_F(DensePicture, ThickLineLooksLikeEverySegmentDrawn) {
  const QPen pen(Qt::black, 3);
  for (Shape shape : {Shape::Noisy, Shape::Quiet}) {
    SCOPED_TRACE(shape == Shape::Noisy ? "noisy" : "quiet");
    const QImage ours = Render([&](QCustomPlot& plot) {
      auto* line = new LineSeries(plot.xAxis, plot.yAxis);
      line->setPen(pen);
      line->SetValues(Values(shape));
    });
    const QImage reference = Render([&](QCustomPlot& plot) {
      QCPGraph* graph = plot.addGraph();
      graph->setAntialiased(false);
      graph->setAdaptiveSampling(false);  // every segment, as drawn
      graph->setPen(pen);
      QVector<double> keys, values;
      Keys(shape, keys, values);
      graph->setData(keys, values, true);
    });
    ExpectSamePicture(ours, reference);
  }
}

}  // namespace
}  // namespace quorvel
