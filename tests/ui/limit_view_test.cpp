// SPDX-License-Identifier: GPL-3.0-or-later
// The panel and the chart against operator limits: boxes out of limits stand
// out, everything else looks exactly as without limits.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/limits.h"
#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "tests/ui/window_parts.h"
#include "ui/limits_tab.h"
#include "ui/ui_style.h"
#include "ui/value_box.h"

namespace quorvel {
namespace {

using testing::Append;
using testing::k20180225_100001;
using testing::RecordAt;

// These three channels get bounds from Limits below; "Solar array bus (V)", used later, is left
// without any and serves as the untouched comparison.
const ChannelIndex kTemperature = test::Channel("PCU ext. ADC #0 (°C)");
const ChannelIndex kWheel = test::Channel("Wheel speed X (rpm)");
const ChannelIndex kBattery = test::Channel("Battery #0 (V)");

// Each line is a channel index followed by red low, yellow low, yellow high and red high, in the
// order the tooltips print them; "-" leaves a bound unset, as for the wheel. A parse failure is
// reported, and an empty table is returned so the fixture can still be built.
LimitsTable Limits() {
  const LimitsParseResult r =
      ParseLimits(std::to_string(kTemperature) + " 10 20 50 60\n" + std::to_string(kWheel) +
                      " - - 5000 6000\n" + std::to_string(kBattery) + " 3.3 3.5 4.15 4.25\n", "limits.ini", BuiltInDefinition().channelCount());
  EXPECT_TRUE(r.ok()) << r.error;
  return r.ok() ? *r.table : LimitsTable();
}

// All three limited channels are set in one record at the same instant, so a single ShowRecord
// exercises every state at once.
TelemetryRecord Record(double temperature, double wheel, double battery) {
  TelemetryRecord r = RecordAt(k20180225_100001, kTemperature, temperature);
  r.values[kWheel] = wheel;
  r.values[kBattery] = battery;
  return r;
}

// limits_ is a fixture member, so the pointer handed to SetLimits stays valid through every later
// ShowRecord and redraw in a test.
class LimitViewTest : public testing::WidgetTest, protected testing::ChartParts {
 protected:
  // Comparing grabbed images of page 0 checks colours, fonts and frames together, pixel for pixel.
  QImage Page() { return panel_->page(0)->grab().toImage(); }
  ValueBox* Box(ChannelIndex k) { return static_cast<ValueBox*>(panel_->valueBox(k)); }
  LimitsTable limits_ = Limits();
};

TEST_F(LimitViewTest, BoxesWithinLimitsLookExactlyAsWithoutLimits) {
  selection_->SelectChannel(kTemperature);  // light yellow box among white ones
  const TelemetryRecord within = Record(30, 4000, 4.0);
  panel_->ShowRecord(within);
  const QImage plain = Page();

  // 30 lies between yellow 20 and 50, 4000 is under the wheel's yellow 5000, and 4.0 lies between
  // 3.5 and 4.15, so every box stays within limits.
  panel_->SetLimits(&limits_);
  panel_->ShowRecord(within);
  EXPECT_EQ(Page(), plain) << "within limits nothing changes";

  // 62.5 is above red 60 and 5500 lies between yellow 5000 and red 6000, so two boxes change.
  panel_->ShowRecord(Record(62.5, 5500, 4.0));
  EXPECT_NE(Page(), plain);
  panel_->ShowRecord(within);
  EXPECT_EQ(Page(), plain) << "back within limits the boxes look as before";
  // The out-of-limits record is shown first, so the check below proves that ClearRecord and
  // SetLimits(nullptr) drop an existing highlight.
  panel_->ShowRecord(Record(62.5, 5500, 4.0));
  panel_->ClearRecord();
  panel_->SetLimits(nullptr);
  panel_->ShowRecord(within);
  EXPECT_EQ(Page(), plain) << "an emptied panel leaves no colour behind";
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    EXPECT_EQ(panel_->limitState(k), LimitState::kWithin) << k;
    EXPECT_EQ(panel_->valueBox(k)->toolTip(), "") << k;
  }
}

TEST_F(LimitViewTest, RedAndYellowBoxesStandOutByTextFrameAndTooltip) {
  panel_->SetLimits(&limits_);
  selection_->SelectChannel(kTemperature);
  // 3.2 is below the battery's red low of 3.3, so the three cases cover red high, yellow high and
  // red low.
  panel_->ShowRecord(Record(62.5, 5500, 3.2));

  struct Case {
    ChannelIndex k;
    LimitState state;
    QColor text;
    QColor frame;
    QString tooltip;
  };
  const Case cases[] = {
      {kTemperature, LimitState::kRedHigh, kRedLimitText, kRedLimitFrame,
       QString::fromUtf8(
           "PCU ext. ADC #0 (°C): RED_HIGH\nred low 10, yellow low 20, yellow high 50, red high 60")},
      {kWheel, LimitState::kYellowHigh, kYellowLimitText, kYellowLimitFrame,
       "Wheel speed X (rpm): YELLOW_HIGH\nred low -, yellow low -, yellow high 5000, red high 6000"},
      {kBattery, LimitState::kRedLow, kRedLimitText, kRedLimitFrame,
       "Battery #0 (V): RED_LOW\nred low 3.3, yellow low 3.5, yellow high 4.15, red high 4.25"},
  };
  // A channel without limits gives the ordinary text colour that each highlighted colour must
  // differ from.
  const QColor plain_text = panel_->valueBox(test::Channel("Solar array bus (V)"))->palette().color(QPalette::Text);
  for (const Case& c : cases) {
    ValueBox* box = Box(c.k);
    EXPECT_EQ(panel_->limitState(c.k), c.state) << c.k;
    EXPECT_EQ(box->palette().color(QPalette::Text), c.text) << c.k;
    EXPECT_NE(c.text, plain_text);
    EXPECT_TRUE(box->font().bold()) << c.k;
    EXPECT_EQ(box->toolTip(), c.tooltip) << c.k;
    const QImage look = box->grab().toImage();
    // Sampling one pixel in from the left at mid height, and two up from the bottom at mid width,
    // lands on the box's frame.
    EXPECT_EQ(look.pixelColor(1, look.height() / 2), c.frame) << c.k << ": the frame's left edge";
    EXPECT_EQ(look.pixelColor(look.width() / 2, look.height() - 2), c.frame) << c.k << ": its bottom edge";
  }
  // The charted channel keeps its light yellow behind the red text.
  EXPECT_EQ(Box(kTemperature)->palette().color(QPalette::Base), kChosenYellow);
  EXPECT_EQ(Box(kWheel)->palette().color(QPalette::Base), kBoxWhite);
  // A channel without limits is untouched.
  EXPECT_FALSE(panel_->valueBox(test::Channel("Solar array bus (V)"))->font().bold());
  EXPECT_EQ(panel_->valueBox(test::Channel("Solar array bus (V)"))->toolTip(), "");
}

TEST_F(LimitViewTest, ChartDrawsTheLimitsInsideItsRangeWithoutWideningIt) {
  // The values 21 to 58 give a line range that holds yellow 20 and 50, but not red 10 and 60, as
  // the assertion below expects.
  chart_->barBox()->setChecked(false);  // a line: the range is the values' own
  for (double t : {21.0, 45.0, 55.0, 58.0}) Append(store_, Record(t, 0, 4.0));
  selection_->SelectChannel(kTemperature);
  const QCPRange plain = chart_->plot()->yAxis->range();
  EXPECT_TRUE(chart_->limitLines().empty());

  chart_->SetLimits(&limits_);
  selection_->RedrawChart();
  EXPECT_EQ(chart_->plot()->yAxis->range(), plain);
  const std::vector<HistoryChart::LimitLine> lines = chart_->limitLines();
  ASSERT_EQ(lines.size(), 2u) << "red 10 and 60 lie outside " << plain.lower << ".." << plain.upper;
  EXPECT_EQ(lines[0].value, 20);
  EXPECT_FALSE(lines[0].red);
  EXPECT_EQ(lines[1].value, 50);
  EXPECT_FALSE(lines[1].red);
  // There is one plot item per drawn limit line.
  EXPECT_EQ(chart_->plot()->itemCount(), 2);

  // Bars stand on zero: the range reaches down past the red low limit.
  chart_->barBox()->setChecked(true);
  selection_->RedrawChart();
  // Lines come in ascending order, so [0] is red 10 and [3] is red 60.
  ASSERT_EQ(chart_->limitLines().size(), 4u);
  EXPECT_TRUE(chart_->limitLines()[0].red);
  EXPECT_EQ(chart_->limitLines()[3].value, 60);
  // The items from the earlier line drawing are removed, not added to.
  EXPECT_EQ(chart_->plot()->itemCount(), 4) << "the lines of the last drawing only";

  // A channel without limits has no lines.
  selection_->SelectChannel(test::Channel("Solar array bus (V)"));
  EXPECT_TRUE(chart_->limitLines().empty());
  // Changing the charted channel removes both the line list and the plot items.
  EXPECT_EQ(chart_->plot()->itemCount(), 0);
}

}  // namespace
}  // namespace quorvel
