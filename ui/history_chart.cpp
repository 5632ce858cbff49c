// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/history_chart.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QSettings>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "decode/time_services.h"
#include "ui/bar_series.h"
#include "ui/channel_grid.h"
#include "ui/line_series.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// Placements in twips, which the constructor's Twips turns into pixels; the plot's rectangle is
// relative to the frame.
constexpr TwipsRect kFrame{120, 5520, 10815, 4335};
constexpr TwipsRect kPlot{120, 240, 10575, 3975};
// The two boxes stand in the frame's title row, right-aligned with the
// chart, apart by this much; each as wide as its caption asks.
constexpr int kBoxGapTwips = 225;

// QSettings keys under which the bar and sort boxes' ticks are kept between runs.
constexpr auto kSettingsBars = "chart/bars";
constexpr auto kSettingsSorted = "chart/sorted";

// Pen widths on screen: a hairline for the bars' outline, and a line that is
// plainly the thicker of the two.
constexpr double kBarPenWidth = 1.0;
constexpr double kLinePenWidth = 3.0;

const QColor kBarFill{70, 110, 190};
const QColor kBarOutline{30, 60, 130};
const QColor kLineColour{20, 50, 150};

}  // namespace

// Worked cases: 130 rows gives 2 rest 30, above half, so 3; 125 rows gives 2 rest 25 with an even
// whole, so 2; 175 rows gives 3 rest 25 with an odd whole, so 4.
AxisSpacing CategoryAxisSpacing(std::size_t row_count) {
  if (row_count <= 100) return {true, 0};
  const std::size_t whole = row_count / 50;
  const std::size_t rest = row_count % 50;
  std::size_t d = whole;
  if (rest > 25 || (rest == 25 && whole % 2 == 1)) ++d;
  return {false, static_cast<int>(d)};
}

std::vector<std::size_t> SortedRecordOrder(const TelemetryStore& store,
                                           std::optional<ChannelIndex> onboard_time_channel) {
  // Record numbers run 1..n, so the order starts as 1, 2, ..., n and `seconds` is indexed by
  // record number, with slot 0 unused.
  const std::size_t n = store.RecordCount();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{1});
  if (!onboard_time_channel) return order;
  const auto channel = static_cast<std::size_t>(*onboard_time_channel);
  std::vector<double> seconds(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    const std::vector<double>& values = store.record(i).values;
    // A record whose values are too short for the time channel counts as time 0 and sorts first.
    seconds[i] = channel < values.size() ? values[channel] : 0.0;
  }
  // stable_sort keeps records with equal time in the record order that iota laid down.
  std::stable_sort(order.begin(), order.end(),
                   [&seconds](std::size_t a, std::size_t b) { return seconds[a] < seconds[b]; });
  return order;
}

HistoryChart::HistoryChart(QWidget* host, const Twips& twips, const TelemetryStore& store,
                           std::optional<ChannelIndex> onboard_time_channel)
    : QObject(host), store_(store), onboard_time_channel_(onboard_time_channel) {
  // The frame is a child of host and the plot a child of the frame, so Qt deletes them with their
  // parents.
  frame_ = new QGroupBox(host);
  frame_->setObjectName(QStringLiteral("Frame1"));
  frame_->setFont(DialogFont(9.75, true));
  frame_->setGeometry(twips.Rect(kFrame));

  plot_ = new QCustomPlot(frame_);
  plot_->setObjectName(QStringLiteral("Chart1"));
  plot_->setToolTip(QStringLiteral("graphical value"));
  plot_->setGeometry(twips.Rect(kPlot));
  plot_->setFont(DialogFont());
  plot_->setPlottingHint(QCP::phCacheLabels, true);

  bars_ = new BarSeries(plot_->xAxis, plot_->yAxis);
  bars_->setPen(QPen(kBarOutline, kBarPenWidth));
  bars_->setBrush(kBarFill);

  line_ = new LineSeries(plot_->xAxis, plot_->yAxis);
  line_->setPen(QPen(kLineColour, kLinePenWidth));
  line_->setVisible(false);

  // A text ticker: SetUpAxes fills it with one labelled tick per chosen row, so sub-ticks between
  // rows are turned off.
  ticker_ = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
  ticker_->setSubTickCount(0);
  plot_->xAxis->setTicker(ticker_);
  plot_->xAxis->setTickLabelRotation(-90);
  plot_->xAxis->setTickLabelFont(DialogFont(7.5));
  plot_->xAxis->grid()->setVisible(false);
  plot_->yAxis->setTickLabelFont(DialogFont(7.5));
  // Ranges for the empty chart until the first DrawChart.
  plot_->xAxis->setRange(0, 1);
  plot_->yAxis->setRange(0, 1);

  auto make_box = [&](const char* name, const char* caption) {
    auto* box = new QCheckBox(QLatin1String(caption), frame_);
    box->setObjectName(QLatin1String(name));
    box->setFont(DialogFont());
    box->setChecked(true);
    SetBackground(box, kWindowGrey);
    box->raise();  // over the frame's top line
    // clicked fires only on a user's click, not on setChecked, so RestoreMode neither saves nor
    // asks for a redraw.
    QObject::connect(box, &QCheckBox::clicked, this, [this] {
      SaveMode();
      emit redrawRequested();
    });
    return box;
  };
  sort_box_ = make_box("Check2", "sort data");
  bar_box_ = make_box("Check1", "B");
  box_gap_ = twips.ToPixels(kBoxGapTwips);

  // A larger window makes the frame larger: the chart takes the room, the
  // boxes keep to its right edge.
  designed_frame_ = frame_->size();
  // The sizes as first placed are the baseline LayOutFrame adds any growth to; they are taken
  // before the filter is installed, which can call LayOutFrame.
  designed_plot_ = plot_->geometry();
  frame_->installEventFilter(this);
  LayOutFrame();
}

bool HistoryChart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::Resize) LayOutFrame();
  return QObject::eventFilter(watched, event);
}

void HistoryChart::LayOutFrame() {
  // Growth only: a frame smaller than designed leaves the plot at its designed size.
  const QSize extra = (frame_->size() - designed_frame_).expandedTo(QSize(0, 0));
  const QRect plot(designed_plot_.topLeft(), designed_plot_.size() + extra);
  // Compared before setGeometry, which would make the two sizes equal.
  const bool resized = plot_->size() != plot.size();
  if (plot_->geometry() != plot) plot_->setGeometry(plot);
  // Up to 100 rows the labels are spaced by the room the axis has: a chart
  // of another width spaces them anew.
  if (resized && spacing_.automatic && !row_values_.empty()) emit redrawRequested();
  // Above the chart, where neither its bars nor its time labels are, and
  // wide enough for their whole captions.
  const int height = std::min(sort_box_->sizeHint().height(), plot.top());
  // Laid out right to left: "B" ends at the plot's right edge, and "sort data" stands box_gap_
  // pixels to its left.
  int right = plot.right() + 1;
  for (QCheckBox* box : {bar_box_, sort_box_}) {
    const int width = box->sizeHint().width();
    box->setGeometry(right - width, plot.top() - height, width, height);
    right -= width + box_gap_;
  }
}

void HistoryChart::RestoreMode() {
  const QSettings settings;
  bar_box_->setChecked(settings.value(QLatin1String(kSettingsBars), true).toBool());
  sort_box_->setChecked(settings.value(QLatin1String(kSettingsSorted), true).toBool());
}

void HistoryChart::SaveMode() const {
  QSettings settings;
  settings.setValue(QLatin1String(kSettingsBars), bar_box_->isChecked());
  settings.setValue(QLatin1String(kSettingsSorted), sort_box_->isChecked());
}

void HistoryChart::SetCaption(const QString& caption) { frame_->setTitle(caption); }

double HistoryChart::penWidth() const {
  // The width of the series the last DrawChart made visible.
  return style_ == ChartStyle::kBar ? bars_->pen().widthF() : line_->pen().widthF();
}

std::vector<std::size_t> HistoryChart::labelledRows() const {
  std::vector<std::size_t> rows;
  const auto& ticks = ticker_->ticks();
  rows.reserve(static_cast<std::size_t>(ticks.size()));
  // The ticker's keys are the labelled row numbers, stored as doubles and iterated in ascending
  // key order.
  for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) rows.push_back(static_cast<std::size_t>(it.key()));
  return rows;
}

void HistoryChart::DrawChart(ChannelIndex channel) {
  const std::size_t n = store_.RecordCount();

  // Spacing and style are fixed before the rows and axes are built, since SetUpAxes reads both.
  spacing_ = CategoryAxisSpacing(n);
  style_ = bar_box_->isChecked() ? ChartStyle::kBar : ChartStyle::kLine;
  FillRows(channel, sort_box_->isChecked());

  if (style_ == ChartStyle::kBar) {
    bars_->SetValues(row_values_);
    // The hidden series is emptied so it keeps no rows of an earlier channel.
    line_->SetValues({});
  } else {
    line_->SetValues(row_values_);
    bars_->SetValues({});
  }
  bars_->setVisible(style_ == ChartStyle::kBar);
  line_->setVisible(style_ == ChartStyle::kLine);

  // Axes after the series hold their values, since the value range comes from the visible series;
  // limit lines after the axes, since they are filtered by the y range.
  SetUpAxes();
  DrawLimitLines(channel);
  // A queued replot: several draws in one pass of the event loop render once.
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void HistoryChart::DrawLimitLines(ChannelIndex channel) {
  // Each draw removes the previous lines first, so lines of an earlier channel never remain.
  for (QCPItemStraightLine* item : limit_items_) plot_->removeItem(item);
  limit_items_.clear();
  limit_lines_.clear();
  const ChannelLimits* limits = limits_ ? limits_->limits(channel) : nullptr;
  if (!limits || row_values_.empty()) return;
  const QCPRange range = plot_->yAxis->range();
  const std::array<LimitLine, 4> lines{{{limits->red_low, true},
                                        {limits->yellow_low, false},
                                        {limits->yellow_high, false},
                                        {limits->red_high, true}}};
  for (const LimitLine& line : lines) {
    // A limit outside the current y range is dropped rather than widening it; a NaN or infinite
    // limit draws nothing.
    if (!std::isfinite(line.value) || !range.contains(line.value)) continue;
    // A yellow limit equal to its red one is the red line.
    if (!line.red && (line.value == limits->red_low || line.value == limits->red_high)) continue;
    auto* item = new QCPItemStraightLine(plot_);
    QPen pen(line.red ? QColor(220, 0, 0) : QColor(235, 160, 0));
    pen.setWidthF(1.5);
    pen.setStyle(line.red ? Qt::SolidLine : Qt::DashLine);
    item->setPen(pen);
    item->setSelectable(false);
    // Two points at the same height define an infinite straight line, so it spans the whole chart
    // whatever the x range.
    item->point1->setCoords(0, line.value);
    item->point2->setCoords(1, line.value);
    limit_items_.push_back(item);
    limit_lines_.push_back(line);
  }
}

void HistoryChart::FillRows(ChannelIndex channel, bool sorted) {
  const std::size_t n = store_.RecordCount();
  // Sized first so iota has n slots; the sorted branch replaces the vector outright.
  row_records_.resize(n);
  if (sorted) {
    row_records_ = SortedRecordOrder(store_, onboard_time_channel_);
  } else {
    std::iota(row_records_.begin(), row_records_.end(), std::size_t{1});
  }
  row_values_.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    row_values_[i] = store_.record(row_records_[i]).values[static_cast<std::size_t>(channel)];
}

// Worded only for the rows that carry a tick: a few dozen of up to 10000 on
// every refresh.
std::string HistoryChart::rowLabel(std::size_t r) const {
  // r is 1-based; at() throws std::out_of_range outside 1..rowCount(). A record without onboard
  // time gets an empty label.
  const std::optional<UnixSeconds>& t = store_.record(row_records_.at(r - 1)).obc_time;
  std::string label;
  if (t) AppendTimeText(label, *t, TimeForm::kTimeOfDay);
  return label;
}

void HistoryChart::SetUpAxes() {
  const std::size_t n = row_values_.size();
  ticker_->clear();
  if (n == 0) {
    plot_->xAxis->setRange(0, 1);
    plot_->yAxis->setRange(0, 1);
    return;
  }
  // Row r is centred on key r, with half a row of room at each end.
  plot_->xAxis->setRange(0.5, static_cast<double>(n) + 0.5);

  std::size_t step = 1;
  if (spacing_.automatic) {
    // As many labels as fit side by side: the labels stand on end, so each
    // needs about a line height of axis length.
    const int axis_pixels =
        std::max(50, plot_->axisRect()->width() > 0 ? plot_->axisRect()->width() : plot_->width() - 60);
    const int label_pixels = QFontMetrics(plot_->xAxis->tickLabelFont()).height() + 4;
    // Ceiling of n times the label height over the axis length: 100 rows, 14-pixel labels and a
    // 700-pixel axis give 1400 / 700 = 2, so rows 1, 3, 5 and on are labelled.
    step = std::max<std::size_t>(1, (n * static_cast<std::size_t>(label_pixels) + axis_pixels - 1) /
                                        static_cast<std::size_t>(axis_pixels));
  } else {
    // Manual spacing: 175 rows with divisions 4 label rows 1, 5, 9 up to 173.
    step = static_cast<std::size_t>(spacing_.divisions);
  }
  for (std::size_t row = 1; row <= n; row += step) {
    const std::string label = rowLabel(row);
    ticker_->addTick(static_cast<double>(row),
                     QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
  }

  // Value axis: the span of the values shown, which for bars includes the
  // zero they stand on.
  bool found = false;
  const QCPRange span =
      style_ == ChartStyle::kBar ? bars_->getValueRange(found) : line_->getValueRange(found);
  const double lo = found ? span.lower : 0;
  const double hi = found ? span.upper : 0;
  double margin = (hi - lo) * 0.05;
  // A flat series would give a zero-height range: the margin becomes 5% of the value, at least 1,
  // so all values 200 give 190..210 and no values give -1..1.
  if (margin == 0) margin = std::max(1.0, std::abs(hi) * 0.05);
  // Bars whose lowest value is 0 keep zero as the bottom edge, with no margin below; no values as
  // bars thus give 0..1.
  plot_->yAxis->setRange(lo - (style_ == ChartStyle::kBar && lo == 0 ? 0 : margin), hi + margin);
}

}  // namespace quorvel
