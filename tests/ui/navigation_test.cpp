// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWidget>

#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "tests/ui/window_parts.h"
#include "ui/channel_grid.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/record_navigator.h"
#include "ui/ui_style.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

using testing::Append;
using testing::RecordAt;

// The fixture builds a navigator over the base fixtures' host, store and panel. Tests change the
// store with Fill and then call SetMaximum themselves, so the navigator learns the record count
// only through that call.
class NavigationTest : public testing::WidgetTest, protected testing::ChartParts {
 protected:
  // The navigator is built under host_, which is why findChild on host_ finds its scroll bar and
  // counter.
  NavigationTest() { navigator_ = new RecordNavigator(&host_, twips_, store_, *panel_); }

  // Records whose TRX #1 signal strength (a whole number) holds the record number.
  void Fill(int count) {
    // Clearing first makes every Fill hold exactly records 1 to count, even when it follows a
    // larger Fill.
    store_.Clear();
    for (int i = 1; i <= count; ++i) {
      // Record i holds the value i, so Shown() at position 5 reads "5".
      Append(store_, RecordAt(testing::k20180225_100001 + i, test::Channel("TRX #1 signal strength (S)"), i));
    }
  }
  QString Counter() const { return navigator_->counter()->text(); }
  QString Shown() const { return panel_->valueBox(test::Channel("TRX #1 signal strength (S)"))->text(); }
  // Counts the checked options over every channel; each checked box adds 1.
  int Ticked() const {
    int n = 0;
    for (ChannelIndex k : BuiltInDefinition().Channels()) n += panel_->option(k)->isChecked();
    return n;
  }
  QColor BoxColour(ChannelIndex k) const { return panel_->valueBox(k)->palette().color(QPalette::Base); }

  RecordNavigator* navigator_;
};

TEST_F(NavigationTest, ScrollBarAndCounterAtStart) {
  QScrollBar* bar = host_.findChild<QScrollBar*>("HScroll1");
  ASSERT_EQ(bar, navigator_->scrollBar());
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(host_.findChild<QLineEdit*>("Text2"), navigator_->counter());
  EXPECT_EQ(Counter(), "");
  EXPECT_EQ(navigator_->counter()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(NavigationTest, CounterHasRoomForAFullStore) {
  QLineEdit* counter = navigator_->counter();
  // Room is the contents width less both text margins, i.e. the space the text can occupy.
  const int room =
      counter->contentsRect().width() - counter->textMargins().left() - counter->textMargins().right();
  // The widest counter a store of 10000 records can need, plus 4 px slack, must fit without
  // scrolling.
  EXPECT_LE(counter->fontMetrics().horizontalAdvance("#10000 / 10000") + 4, room);
}

TEST_F(NavigationTest, CounterAndPanelFollowTheScrollPosition) {
  Fill(120);
  navigator_->SetMaximum(120);
  navigator_->scrollBar()->setValue(5);
  // The counter reads "#position / maximum".
  EXPECT_EQ(Counter(), "#5 / 120");
  EXPECT_EQ(Shown(), "5");
  navigator_->scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Counter(), "#6 / 120");
  EXPECT_EQ(Shown(), "6");
}

// Lowering the maximum from 60 to 30 while at 57 clamps the position to 30 and refreshes the
// counter and the panel from the new records.
TEST_F(NavigationTest, MaximumBelowThePositionMovesItAndRefreshes) {
  Fill(60);
  navigator_->SetMaximum(60);
  navigator_->scrollBar()->setValue(57);
  ASSERT_EQ(Shown(), "57");
  Fill(30);  // a new file of 30 records
  navigator_->SetMaximum(30);
  EXPECT_EQ(navigator_->position(), 30);
  EXPECT_EQ(Counter(), "#30 / 30");
  EXPECT_EQ(Shown(), "30");
}

TEST_F(NavigationTest, RaisingTheMaximumLeavesThePosition) {
  Fill(40);
  navigator_->SetMaximum(40);
  navigator_->scrollBar()->setValue(5);
  Fill(41);
  // Rereads the count, which has grown to 41 records.
  navigator_->ShowCounter();
  navigator_->SetMaximum(41);
  EXPECT_EQ(navigator_->position(), 5);
  EXPECT_EQ(Counter(), "#5 / 41");
  EXPECT_EQ(Shown(), "5");
}

// With an empty store, the scroll bar is disabled, the position falls back to 1, the counter reads
// "#0 / 0" and the value box is empty.
TEST_F(NavigationTest, NoRecordsNoRecordShown) {
  Fill(10);
  navigator_->SetMaximum(10);
  navigator_->scrollBar()->setValue(7);
  ASSERT_EQ(Shown(), "7");
  store_.Clear();
  navigator_->SetMaximum(0);
  EXPECT_FALSE(navigator_->scrollBar()->isEnabled());
  EXPECT_EQ(navigator_->position(), 1);
  EXPECT_EQ(Counter(), "#0 / 0");
  EXPECT_EQ(Shown(), "");
  // Running the change handling directly with no records shows nothing either.
  navigator_->ScrollChanged();
  EXPECT_EQ(Counter(), "#0 / 0");
  EXPECT_EQ(Shown(), "");

  // Records coming back enable the bar again, with the new maximum.
  Fill(3);
  navigator_->SetMaximum(3);
  EXPECT_TRUE(navigator_->scrollBar()->isEnabled());
  EXPECT_EQ(navigator_->scrollBar()->maximum(), 3);
}

TEST_F(NavigationTest, FrameCaptionNamesTheChannelWithItsUnit) {
  struct Case {
    ChannelIndex k;
    const char* caption;
  };
  const Case cases[] = {{test::Channel("Solar array bus (V)"), "Solar array bus (V)"},
                        {test::Channel("Antenna release #0"), "Antenna release #0"},
                        {test::Channel("Onboard time UTC (s)"), "Onboard time UTC (s)"},
                        {test::Channel("Battery #0 (°C)"),
                         "Battery #0 (\xc2\xb0"
                         "C)"}};
  for (const Case& c : cases) {
    selection_->SelectChannel(c.k);
    // fromUtf8 is needed because the caption literals are UTF-8 bytes.
    EXPECT_EQ(chart_->frame()->title(), QString::fromUtf8(c.caption));
    EXPECT_EQ(selection_->SelectedChannel(), c.k);
  }
}

// Before any selection, all boxes are window grey, channel 0 is the selection and nothing is
// ticked.
TEST_F(NavigationTest, ChosenBoxIsYellowAndAllOthersWhite) {
  for (ChannelIndex k : BuiltInDefinition().Channels()) ASSERT_EQ(BoxColour(k), kWindowGrey) << k;
  EXPECT_EQ(selection_->SelectedChannel(), 0);
  EXPECT_EQ(Ticked(), 0);

  selection_->SelectChannel(test::Channel("Transceiver #0"));
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    EXPECT_EQ(BoxColour(k), k == test::Channel("Transceiver #0") ? kChosenYellow : kBoxWhite) << k;
  }
  // Moving the selection repaints the previously chosen box white.
  selection_->SelectChannel(test::Channel("reserve10"));
  EXPECT_EQ(BoxColour(test::Channel("reserve10")), kChosenYellow);
  EXPECT_EQ(BoxColour(test::Channel("Transceiver #0")), kBoxWhite);
}

TEST_F(NavigationTest, ExactlyOneOptionTickedAcrossTabsTopRowAndHiddenCell) {
  QSignalSpy clicks(panel_, &ChannelPanel::channelClicked);
  // TX baudrate is clicked twice, so the last click returns to an option that an earlier click had
  // unticked.
  for (ChannelIndex k : {test::Channel("Gyroscope #1"), test::Channel("TX baudrate (bps)"), test::Channel("Onboard time UTC (s)"), test::Channel("reserve10"),
                         test::Channel("Desired quatern SC"), test::Channel("TX baudrate (bps)")}) {
    panel_->option(k)->click();  // as the operator does
    EXPECT_EQ(selection_->SelectedChannel(), k);
    EXPECT_TRUE(panel_->option(k)->isChecked());
    EXPECT_EQ(Ticked(), 1) << "after clicking " << k;
  }
  // Only the operator's six clicks were raised; clearing the other ticks raised none.
  EXPECT_EQ(clicks.count(), 6);
  // A click on the ticked option keeps it ticked.
  panel_->option(test::Channel("TX baudrate (bps)"))->click();
  EXPECT_TRUE(panel_->option(test::Channel("TX baudrate (bps)"))->isChecked());
  EXPECT_EQ(Ticked(), 1);
}

// Selecting the already selected channel must leave caption, colours, ticks and chart rows exactly
// as they were.
TEST_F(NavigationTest, SelectingTwiceEqualsSelectingOnce) {
  Fill(5);
  auto state = [&] {
    QStringList s{chart_->frame()->title(), QString::number(selection_->SelectedChannel())};
    for (ChannelIndex k : BuiltInDefinition().Channels()) {
      s << BoxColour(k).name() << QString::number(panel_->option(k)->isChecked());
    }
    // Chart rows are numbered from 1 up to rowCount.
    for (std::size_t r = 1; r <= chart_->rowCount(); ++r) s << QString::number(chart_->rowValue(r));
    return s;
  };
  selection_->SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  const QStringList once = state();
  selection_->SelectChannel(test::Channel("TRX #1 signal strength (S)"));
  EXPECT_EQ(state(), once);
  // One chart row per record in the store.
  EXPECT_EQ(chart_->rowCount(), 5u);
}

// Choosing a channel changes only what is charted; the record on view, the position and the
// counter stay put.
TEST_F(NavigationTest, SelectionLeavesRecordAndScrollBarAlone) {
  Fill(9);
  navigator_->SetMaximum(9);
  navigator_->scrollBar()->setValue(4);
  selection_->SelectChannel(test::Channel("Magnetic coil Y"));
  EXPECT_EQ(navigator_->position(), 4);
  EXPECT_EQ(Counter(), "#4 / 9");
  EXPECT_EQ(Shown(), "4");
  EXPECT_EQ(selection_->SelectedChannel(), test::Channel("Magnetic coil Y"));
}

}  // namespace
}  // namespace quorvel
