// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window: its model (which records, time values, unit grouping, the
// follow rule, the CSV) and the widget driven as the operator drives it.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDateTime>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "decode/session.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/limits.h"
#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "ui/channel_panel.h"
#include "ui/plot_model.h"
#include "ui/plot_window.h"

namespace quorvel {
namespace {

using testing::Append;
using testing::RecordAt;

// Onboard seconds of 2018-02-25 h:m:s UTC.
double Onboard(int h, int m, int s) { return 572832000.0 + h * 3600 + m * 60 + s; }
double Unix(int h, int m, int s) {
  return static_cast<double>(QDateTime(QDate(2018, 2, 25), QTime(h, m, s), QTimeZone::utc()).toSecsSinceEpoch());
}

TelemetryRecord PlotRecord(double onboard, double volts, double celsius = 0, double milliamps = 0) {
  TelemetryRecord r = RecordAt(onboard, test::Channel("Battery #0 (V)"), volts);
  r.values[test::Channel("Battery #0 (°C)")] = celsius;
  r.values[test::Channel("Charger #0 output (mA)")] = milliamps;
  return r;
}

TEST(PlotModelTest, TimesAreOnboardInstantsTrueToScale) {
  TelemetryStore store;
  // Uneven spacing between 10:00:00 and 10:05:00, one record out of order,
  // and two whose onboard time is no date at all.
  Append(store, PlotRecord(Onboard(10, 0, 0), 1));
  Append(store, PlotRecord(Onboard(10, 0, 1), 2));
  Append(store, PlotRecord(std::numeric_limits<double>::quiet_NaN(), 9));
  Append(store, PlotRecord(Onboard(10, 5, 0), 4));
  Append(store, PlotRecord(Onboard(10, 4, 59), 3));
  Append(store, PlotRecord(1e15, 9));

  const PlotSeries s = BuildPlotSeries(store, {test::Channel("Battery #0 (V)")});
  EXPECT_EQ(s.left_out, 2u);
  ASSERT_EQ(s.times.size(), 4u);
  EXPECT_EQ(s.times.front(), Unix(10, 0, 0));
  EXPECT_EQ(s.times.back() - s.times.front(), 300.0);
  EXPECT_EQ(s.times, (std::vector<double>{Unix(10, 0, 0), Unix(10, 0, 1), Unix(10, 4, 59), Unix(10, 5, 0)}));
  EXPECT_EQ(s.records, (std::vector<std::size_t>{1, 2, 5, 4}));
  EXPECT_EQ(s.values.at(0), (std::vector<double>{1, 2, 3, 4}));
}

TEST(PlotModelTest, ChannelsOfOneUnitShareAnAxisAndEightAtMost) {
  PlotChannels c;
  EXPECT_TRUE(c.Add(test::Channel("Battery #0 (V)")));
  EXPECT_TRUE(c.Add(test::Channel("Battery #0 (°C)")));
  EXPECT_TRUE(c.Add(test::Channel("Battery #1 (V)")));
  EXPECT_TRUE(c.Add(test::Channel("Charger #0 output (mA)")));
  EXPECT_FALSE(c.Add(test::Channel("Battery #1 (V)")));  // already plotted
  const auto groups = c.UnitGroups(BuiltInDefinition());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].unit, "V");
  EXPECT_EQ(groups[0].channels, (std::vector<ChannelIndex>{test::Channel("Battery #0 (V)"), test::Channel("Battery #1 (V)")}));
  EXPECT_EQ(groups[1].unit, "°C");
  EXPECT_EQ(groups[2].unit, "mA");
  for (auto k = BuiltInDefinition().Channels().begin(); !c.full(); ++k) c.Add(*k);
  EXPECT_EQ(c.list().size(), static_cast<std::size_t>(kMaxPlotChannels));
  EXPECT_FALSE(c.Add(100));
  EXPECT_TRUE(c.Remove(test::Channel("Battery #0 (°C)")));
  EXPECT_FALSE(c.Remove(test::Channel("Battery #0 (°C)")));
  EXPECT_TRUE(c.Add(100));
  EXPECT_EQ(c.list().back(), 100);
}

TEST(PlotModelTest, NearestPointAndTheFollowRule) {
  PlotSeries s;
  s.times = {100, 110, 110, 130};
  struct Case {
    double t;
    std::optional<std::size_t> want;
  };
  for (const Case& c : {Case{50, 0}, Case{104, 0}, Case{105, 0}, Case{106, 1}, Case{112, 1}, Case{120, 1},
                        Case{121, 3}, Case{500, 3}}) {
    EXPECT_EQ(NearestPoint(s, c.t), c.want) << c.t;
  }
  EXPECT_EQ(NearestPoint(PlotSeries{}, 1), std::nullopt);

  EXPECT_TRUE(FollowsNewest(0, 100, 100));    // the newest at the right edge
  EXPECT_TRUE(FollowsNewest(0, 100, 50));
  EXPECT_FALSE(FollowsNewest(0, 100, 101));   // the operator looks at older data
  EXPECT_FALSE(FollowsNewest(60, 100, 40));
  EXPECT_TRUE(FollowsNewest(0, 100, std::nullopt));
  const TimeRange moved = FollowedView(0, 100, 130);
  EXPECT_EQ(moved.lower, 30);
  EXPECT_EQ(moved.upper, 130);
  EXPECT_EQ(FollowedView(0, 100, 90).upper, 100);
}

TEST(PlotModelTest, CsvOfTheVisibleRange) {
  TelemetryStore store;
  Append(store, PlotRecord(Onboard(9, 59, 59), 3.5, -1.25));
  Append(store, PlotRecord(Onboard(10, 0, 0), 3.75, 20));
  Append(store, PlotRecord(Onboard(10, 0, 5), 4, 0.5));
  Append(store, PlotRecord(Onboard(10, 0, 6), 4.25, 1));
  const std::vector<ChannelIndex> channels{test::Channel("Battery #0 (V)"), test::Channel("Battery #0 (°C)")};
  const PlotSeries s = BuildPlotSeries(store, channels);
  EXPECT_EQ(PlotCsvText(BuiltInDefinition(), s, channels, Unix(10, 0, 0), Unix(10, 0, 5), ','),
            "onboard_utc;Battery #0 (V);Battery #0 (°C)\r\n"
            "2018-02-25T10:00:00Z;3,75;20\r\n"
            "2018-02-25T10:00:05Z;4;0,5\r\n");
  EXPECT_EQ(IsoUtcText(Unix(23, 59, 59)), "2018-02-25T23:59:59Z");
}

// A live arrival updates the points in place: whatever the store dropped and
// took in, the points equal those built from the store afresh, or the update
// refuses (and changes nothing) so that they are built afresh.
TEST(PlotModelTest, UpdatingForAnArrivalGivesWhatBuildingAfreshGives) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<ChannelIndex> channels = {test::Channel("Battery #0 (V)"), test::Channel("Battery #0 (°C)")};
  struct Case {
    const char* what;
    std::vector<double> before;  // onboard times in the store, oldest first (NaN: no date)
    std::vector<double> arrival;
    bool updates;
  };
  const double t0 = Onboard(10, 0, 0);
  const Case cases[] = {
      {"appended, nothing dropped", {t0, t0 + 5}, {t0 + 10, t0 + 15}, true},
      {"the store full: the oldest dropped", {t0, t0 + 5, t0 + 10, t0 + 15, t0 + 20}, {t0 + 25, t0 + 30}, true},
      {"an arrival larger than the store", {t0, t0 + 5, t0 + 10}, {t0 + 15, t0 + 20, t0 + 25, t0 + 30, t0 + 35, t0 + 40}, false},
      {"records without a date dropped and taken in", {nan, t0, nan, t0 + 10, t0 + 20}, {nan, t0 + 30, nan}, true},
      {"a new record of the same time as the newest", {t0, t0 + 5}, {t0 + 5, t0 + 5}, true},
      {"a new record older than the newest", {t0, t0 + 10}, {t0 + 20, t0 + 5}, false},
      {"points that were sorted", {t0 + 10, t0, t0 + 20}, {t0 + 30}, false},
      {"into an empty store", {}, {t0, nan, t0 + 1}, true},
  };
  for (const Case& c : cases) {
    TelemetryStore store(5);
    double volts = 1;
    // A record's second channel mirrors its first; each record one volt up.
    const auto next = [&](double t) {
      const double v = volts++;
      return PlotRecord(t, v, -v);
    };
    for (double t : c.before) Append(store, next(t));
    PlotSeries series = BuildPlotSeries(store, channels);
    const PlotSeries as_before = series;
    const std::uint64_t dropped_before = store.dropped();
    for (double t : c.arrival) Append(store, next(t));
    const auto dropped = static_cast<std::size_t>(store.dropped() - dropped_before);
    const std::optional<std::size_t> removed = UpdatePlotSeries(series, store, channels, dropped, c.arrival.size());
    EXPECT_EQ(removed.has_value(), c.updates) << c.what;
    if (!removed) {
      EXPECT_EQ(series.times, as_before.times) << c.what << ": left as it was";
      EXPECT_EQ(series.records, as_before.records) << c.what;
      continue;
    }
    const PlotSeries afresh = BuildPlotSeries(store, channels);
    EXPECT_EQ(series.times, afresh.times) << c.what;
    EXPECT_EQ(series.records, afresh.records) << c.what;
    EXPECT_EQ(series.values, afresh.values) << c.what;
    EXPECT_EQ(series.left_out, afresh.left_out) << c.what;
    const auto points_dropped = static_cast<std::size_t>(std::count_if(
        as_before.records.begin(), as_before.records.end(), [dropped](std::size_t r) { return r <= dropped; }));
    EXPECT_EQ(*removed, points_dropped) << c.what;
  }
}

class PlotWindowTest : public testing::WidgetTest {
 protected:
  void SetUp() override { QSettings().clear(); }

  // Records every 10 s from 10:00:00; the voltage rises by 0.01 V a record.
  void Fill(int n, int from = 0) {
    for (int i = from; i < from + n; ++i) Append(store_, PlotRecord(Onboard(10, 0, 0) + 10.0 * i, 3.0 + 0.01 * i, i, 2 * i));
  }
  static void Send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(w, &e);
  }

  TelemetryStore store_;
};

TEST_F(PlotWindowTest, GraphsUseTheOnboardTimeAndOneAxisPerUnit) {
  Fill(30);
  PlotWindow w(store_, SharedBuiltInDefinition());
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #0 (V)")));
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #0 (°C)")));
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #1 (V)")));
  EXPECT_FALSE(w.AddChannel(test::Channel("Battery #1 (V)")));
  EXPECT_TRUE(w.statusLine()->text().contains(QStringLiteral("already plotted")));
  EXPECT_EQ(w.valueAxis(test::Channel("Battery #0 (V)")), w.valueAxis(test::Channel("Battery #1 (V)")));
  EXPECT_NE(w.valueAxis(test::Channel("Battery #0 (V)")), w.valueAxis(test::Channel("Battery #0 (°C)")));
  EXPECT_EQ(w.valueAxis(test::Channel("Battery #0 (°C)"))->label(), QStringLiteral("°C"));
  ASSERT_EQ(w.plot()->graphCount(), 3);
  QCPGraph* volts = w.plot()->graph(0);
  EXPECT_EQ(volts->name(), QStringLiteral("Battery #0 (V)"));
  ASSERT_EQ(volts->data()->size(), 30);
  EXPECT_EQ(volts->data()->at(0)->key, Unix(10, 0, 0));
  EXPECT_EQ(volts->data()->at(29)->key, Unix(10, 4, 50));
  EXPECT_DOUBLE_EQ(volts->data()->at(29)->value, 3.29);
  // Fit all shows every record.
  EXPECT_EQ(w.view().lower, Unix(10, 0, 0));
  EXPECT_EQ(w.view().upper, Unix(10, 4, 50));

  // Removing the only channel of a unit removes its axis.
  const int axes = w.plot()->axisRect()->axisCount(QCPAxis::atLeft);
  EXPECT_TRUE(w.RemoveChannel(test::Channel("Battery #0 (°C)")));
  EXPECT_EQ(w.plot()->axisRect()->axisCount(QCPAxis::atLeft), axes - 1);
  EXPECT_EQ(w.channels(), (std::vector<ChannelIndex>{test::Channel("Battery #0 (V)"), test::Channel("Battery #1 (V)")}));
}

TEST_F(PlotWindowTest, LimitsAreBandsBehindTheChannelsThatHaveThem) {
  Fill(30);
  const LimitsParseResult parsed = ParseLimits("4 3.30 3.50 4.15 4.25\n"       // Battery #0 (V): all four sides
      "33 - - 40 50\n", // Battery #0 (degC): high side only
      "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  PlotWindow w(store_, SharedBuiltInDefinition());
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #0 (V)")));
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #1 (V)")));  // no limits: no band
  EXPECT_TRUE(w.limitBands().empty()) << "no bands before limits are set";

  w.SetLimits(&*parsed.table);
  const double inf = std::numeric_limits<double>::infinity();
  using Band = PlotWindow::LimitBand;
  const auto same = [](const Band& a, const Band& b) {
    return a.channel == b.channel && a.low == b.low && a.high == b.high && a.red == b.red;
  };
  const std::vector<Band> expected = {{test::Channel("Battery #0 (V)"), -inf, 3.30, true},
                                      {test::Channel("Battery #0 (V)"), 3.30, 3.50, false},
                                      {test::Channel("Battery #0 (V)"), 4.15, 4.25, false},
                                      {test::Channel("Battery #0 (V)"), 4.25, inf, true}};
  ASSERT_EQ(w.limitBands().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(same(w.limitBands()[i], expected[i])) << i;
  EXPECT_EQ(w.plot()->itemCount(), 4);
  // The bands lie on the channel's own value axis and do not move its range.
  auto* band = qobject_cast<QCPItemRect*>(w.plot()->item(0));
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->topLeft->valueAxis(), w.valueAxis(test::Channel("Battery #0 (V)")));
  w.FitAll();
  EXPECT_LT(w.valueAxis(test::Channel("Battery #0 (V)"))->range().upper, 4.0) << "the data's range, not the limits'";

  // A channel with one side only gets the bands of that side; removing the
  // limits removes every band.
  ASSERT_TRUE(w.AddChannel(test::Channel("Battery #0 (°C)")));
  ASSERT_EQ(w.limitBands().size(), 6u);
  EXPECT_TRUE(same(w.limitBands()[5], Band{test::Channel("Battery #0 (°C)"), 50, inf, true}));
  w.SetLimits(nullptr);
  EXPECT_TRUE(w.limitBands().empty());
  EXPECT_EQ(w.plot()->itemCount(), 0);
}

TEST_F(PlotWindowTest, WheelZoomAndDragKeepTheDataUnderThePointer) {
  Fill(60);
  PlotWindow w(store_, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));
  w.resize(800, 500);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.plot()->replot();
  QCPAxis* x = w.plot()->xAxis;
  const QRect area = w.plot()->axisRect()->rect();
  const QPointF at(area.left() + area.width() * 0.3, area.center().y());
  const double under = x->pixelToCoord(at.x());
  const double width = x->range().size();

  QWheelEvent wheel(at, w.plot()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.plot(), &wheel);
  EXPECT_LT(x->range().size(), width);
  EXPECT_NEAR(x->pixelToCoord(at.x()), under, 1e-3);
  EXPECT_FALSE(w.fitted());  // the operator's view now

  // A drag by 100 px moves the time at the press to where the mouse let go.
  w.plot()->replot();
  const double pressed = x->pixelToCoord(at.x());
  const QPointF to = at + QPointF(100, 0);
  Send(w.plot(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(w.plot(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Send(w.plot(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_NEAR(x->pixelToCoord(to.x()), pressed, 1e-3);

  // Keys: "+" narrows around the middle, Home fits all again.
  const double mid = x->range().center();
  QTest::keyClick(&w, Qt::Key_Plus);
  EXPECT_NEAR(x->range().center(), mid, 1e-3);
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_EQ(w.view().lower, Unix(10, 0, 0));
  EXPECT_TRUE(w.fitted());
  // A drag alone ends the fitting too.
  Send(w.plot(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(w.plot(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Send(w.plot(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(w.fitted());

  // Shift+drag zooms into the rectangle drawn.
  const QPointF a(area.left() + area.width() * 0.2, area.top() + 10);
  const QPointF b(area.left() + area.width() * 0.4, area.bottom() - 10);
  const double t0 = x->pixelToCoord(a.x()), t1 = x->pixelToCoord(b.x());
  Send(w.plot(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(w.plot(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  Send(w.plot(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_NEAR(x->range().lower, t0, 1.0);
  EXPECT_NEAR(x->range().upper, t1, 1.0);
  EXPECT_FALSE(w.fitted());

  // A double-click fits all.
  Send(w.plot(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(w.view().upper, Unix(10, 9, 50));
  EXPECT_TRUE(w.fitted());
}

TEST_F(PlotWindowTest, ReadoutNamesTheNearestRecordAndEachValue) {
  Fill(10);
  PlotWindow w(store_, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));
  w.AddChannel(test::Channel("Charger #0 output (mA)"));
  // 10:00:24 lies nearest to record 3 (10:00:20).
  const QString text = w.ReadoutAt(Unix(10, 0, 24));
  EXPECT_TRUE(text.startsWith(QStringLiteral("record 3  2018-02-25T10:00:20Z"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Battery #0: 3") + QChar(SystemDecimalSeparator()) + QStringLiteral("02 V")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Charger #0 output: 4") + QChar(SystemDecimalSeparator()) + QStringLiteral("00 mA"))) << text.toStdString();

  // The pointer over the plot shows the same in the readout line.
  w.resize(800, 500);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.plot()->replot();
  const double px = w.plot()->xAxis->coordToPixel(Unix(10, 0, 24));
  Send(w.plot(), QEvent::MouseMove, QPointF(px, w.plot()->axisRect()->rect().center().y()), Qt::NoButton,
       Qt::NoButton);
  EXPECT_TRUE(w.readout()->text().startsWith(QStringLiteral("record 3 "))) << w.readout()->text().toStdString();
}

TEST_F(PlotWindowTest, LiveRecordsFollowOnlyWhileTheNewestIsInView) {
  Fill(20);
  PlotWindow w(store_, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));
  QSignalSpy replots(w.plot(), &QCustomPlot::afterReplot);
  QTest::qWait(PlotWindow::kRedrawIntervalMs + 100);  // whatever the set-up queued is drawn first

  // Zoomed in on the newest: new records move the view along, its width kept.
  w.SetView(Unix(10, 1, 10), Unix(10, 3, 10));
  const double width = w.view().upper - w.view().lower;
  Fill(3, 20);
  replots.clear();
  for (int i = 0; i < 5; ++i) w.RecordsAdded();  // a burst of arrivals: one redraw
  EXPECT_EQ(replots.count(), 0);
  QTest::qWait(PlotWindow::kRedrawIntervalMs + 100);
  EXPECT_EQ(replots.count(), 1);
  EXPECT_EQ(w.series().times.size(), 23u);
  EXPECT_EQ(w.view().upper, Unix(10, 3, 40));
  EXPECT_DOUBLE_EQ(w.view().upper - w.view().lower, width);

  // Zoomed into older data: arrivals leave the view alone.
  w.SetView(Unix(10, 0, 0), Unix(10, 1, 0));
  Fill(3, 23);
  w.RecordsAdded();
  QTest::qWait(PlotWindow::kRedrawIntervalMs + 100);
  EXPECT_EQ(w.series().times.size(), 26u);
  EXPECT_EQ(w.view().lower, Unix(10, 0, 0));
  EXPECT_EQ(w.view().upper, Unix(10, 1, 0));
}

// A plot opened before the link starts shows the pass whole as it arrives,
// on every axis, until the operator zooms or pans; after that the view is
// theirs. Fitting all (Home) fits the arrivals again.
TEST_F(PlotWindowTest, UntilTheOperatorZoomsEveryAxisFitsTheArrivals) {
  PlotWindow w(store_, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));  // no record yet
  QCPAxis* volts = w.valueAxis(test::Channel("Battery #0 (V)"));
  ASSERT_NE(volts, nullptr);
  const auto arrive = [&](int n, int from) {
    Fill(n, from);
    w.Rebuild();  // what the redraw timer runs after the arrivals
  };
  arrive(2, 0);    // 3.00 and 3.01 V, 10 s apart
  arrive(100, 2);  // rising to 4.01 V at 10:16:50
  EXPECT_TRUE(w.fitted());
  EXPECT_EQ(w.view().lower, Unix(10, 0, 0));
  EXPECT_EQ(w.view().upper, Unix(10, 16, 50));
  EXPECT_TRUE(volts->range().contains(3.0)) << volts->range().lower;
  EXPECT_TRUE(volts->range().contains(4.01)) << volts->range().upper;

  // The operator zooms in: neither the time nor the value axis moves.
  QTest::keyClick(&w, Qt::Key_Plus);
  EXPECT_FALSE(w.fitted());
  const TimeRange zoomed = w.view();
  const QCPRange volts_zoomed = volts->range();
  arrive(50, 102);  // to 4.51 V
  EXPECT_EQ(w.view().lower, zoomed.lower);
  EXPECT_EQ(w.view().upper, zoomed.upper);
  EXPECT_EQ(volts->range(), volts_zoomed);

  // Home: all of it, and all of what comes.
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_TRUE(w.fitted());
  arrive(50, 152);  // to 5.01 V at 10:33:30
  EXPECT_EQ(w.view().lower, Unix(10, 0, 0));
  EXPECT_EQ(w.view().upper, Unix(10, 33, 30));
  EXPECT_TRUE(volts->range().contains(5.01)) << volts->range().upper;
}

// The graphs of a full store after many arrivals, each taken in place, hold
// exactly the points a window opened afresh on the same store holds.
TEST_F(PlotWindowTest, ArrivalsIntoAFullStoreLeaveTheGraphsAsIfDrawnAfresh) {
  TelemetryStore store(50);
  int i = 0;
  const auto fill = [&](int n) {
    for (int k = 0; k < n; ++k, ++i) Append(store, PlotRecord(Onboard(10, 0, 0) + 10.0 * i, 3.0 + 0.01 * i, i));
  };
  fill(40);
  PlotWindow w(store, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));
  w.AddChannel(test::Channel("Battery #0 (°C)"));
  for (int n : {3, 7, 1, 25, 60}) {  // the last arrival alone outgrows the store
    fill(n);
    w.Rebuild();
  }
  PlotWindow afresh(store, SharedBuiltInDefinition());
  afresh.AddChannel(test::Channel("Battery #0 (V)"));
  afresh.AddChannel(test::Channel("Battery #0 (°C)"));
  for (int g = 0; g < 2; ++g) {
    const auto keys_of = [g](const PlotWindow& window) {
      std::vector<std::pair<double, double>> points;
      const auto data = window.plot()->graph(g)->data();
      for (auto it = data->constBegin(); it != data->constEnd(); ++it) points.emplace_back(it->key, it->value);
      return points;
    };
    EXPECT_EQ(keys_of(w), keys_of(afresh)) << "graph " << g;
    EXPECT_EQ(keys_of(w).size(), 50u);
  }
}

TEST_F(PlotWindowTest, LeftOutRecordsAreCountedInTheStatusLine) {
  Fill(4);
  Append(store_, PlotRecord(std::numeric_limits<double>::infinity(), 1));
  PlotWindow w(store_, SharedBuiltInDefinition());
  w.AddChannel(test::Channel("Battery #0 (V)"));
  EXPECT_TRUE(w.statusLine()->text().startsWith(QStringLiteral("4 records plotted, 1 left out")))
      << w.statusLine()->text().toStdString();
}

// However the channels came back (remembered from the last run, before or
// after the data, with or without limits), every value axis shows its data
// fitted, as it does for channels the operator adds to a plot of the data.
TEST_F(PlotWindowTest, RememberedChannelsShowTheirDataFittedAsAddedOnesDo) {
  const LimitsParseResult parsed = ParseLimits("4 3.30 3.50 4.15 4.25\n", "limits.ini", BuiltInDefinition().channelCount());
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const LimitsTable* limits = &*parsed.table;
  const std::vector<ChannelIndex> channels{test::Channel("Battery #0 (V)"), test::Channel("Battery #0 (°C)"), test::Channel("Charger #0 output (mA)")};
  const auto fill = [](TelemetryStore& store) {
    for (int i = 0; i < 30; ++i) Append(store, PlotRecord(Onboard(10, 0, 0) + 10.0 * i, 3.0 + 0.01 * i, 20 + i, 2 * i));
  };
  TelemetryStore full;
  fill(full);
  std::vector<QCPRange> fitted;
  TimeRange fitted_view;
  {
    PlotWindow added(full, SharedBuiltInDefinition());  // remembers its channels for the next window
    for (ChannelIndex k : channels) ASSERT_TRUE(added.AddChannel(k));
    for (ChannelIndex k : channels) fitted.push_back(added.valueAxis(k)->range());
    fitted_view = added.view();
  }
  ASSERT_LT(fitted[0].upper, 3.5) << "the volts' own range";

  // What happens to the window, in order, from its making on.
  enum Step { kRecords, kRestore, kLimits, kFileOpened, kLiveRecords };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"restored over the data", {kRecords, kRestore}},
      {"restored over the data, then the limits set", {kRecords, kRestore, kLimits}},
      {"restored with limits, then a file opened", {kRestore, kLimits, kFileOpened}},
      {"restored, a file opened, then the limits set", {kRestore, kFileOpened, kLimits}},
      {"restored with limits, then live records", {kRestore, kLimits, kLiveRecords}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelemetryStore store;
    PlotWindow w(store, SharedBuiltInDefinition());
    for (Step step : c.steps) {
      switch (step) {
        case kRecords:
          fill(store);
          break;
        case kRestore:
          w.RestoreSettings();
          ASSERT_EQ(w.channels(), channels);
          break;
        case kLimits:
          w.SetLimits(limits);
          break;
        case kFileOpened:
          fill(store);
          w.RecordsReplaced();
          break;
        case kLiveRecords:
          fill(store);
          w.Rebuild();  // the live path's redraw
          break;
      }
    }
    EXPECT_EQ(w.view().lower, fitted_view.lower);
    EXPECT_EQ(w.view().upper, fitted_view.upper);
    for (std::size_t i = 0; i < channels.size(); ++i) {
      EXPECT_DOUBLE_EQ(w.valueAxis(channels[i])->range().lower, fitted[i].lower) << channels[i];
      EXPECT_DOUBLE_EQ(w.valueAxis(channels[i])->range().upper, fitted[i].upper) << channels[i];
    }
  }
}

TEST_F(PlotWindowTest, ChannelsAndGeometryOutlastTheWindow) {
  {
    PlotWindow w(store_, SharedBuiltInDefinition());
    w.AddChannel(test::Channel("Charger #0 output (mA)"));
    w.AddChannel(test::Channel("Battery #0 (V)"));
    w.AddChannel(test::Channel("Battery #0 (°C)"));
    w.RemoveChannel(test::Channel("Battery #0 (V)"));
    w.AddChannel(test::Channel("Battery #0 (V)"));
    w.resize(640, 410);
    w.SaveSettings();
  }
  PlotWindow again(store_, SharedBuiltInDefinition());
  again.RestoreSettings();
  EXPECT_EQ(again.channels(), (std::vector<ChannelIndex>{test::Channel("Charger #0 output (mA)"), test::Channel("Battery #0 (°C)"),
                                                         test::Channel("Battery #0 (V)")}));
  EXPECT_EQ(again.size(), QSize(640, 410));
}

}  // namespace
}  // namespace quorvel
