// SPDX-License-Identifier: GPL-3.0-or-later
// The history chart: one channel over all records, one row per record, as
// bars or as a line, in record order or sorted by onboard time. It lives in
// the frame Frame1 with two check boxes in its title row, at the chart's right
// edge: "sort data" (Check2) and "B" (Check1, bars), both ticked at start.
// Every DrawChart rebuilds the rows from the store. When the frame grows, the
// chart takes the room.
#pragma once

#include <QObject>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "decode/limits.h"
#include "decode/telemetry.h"
#include "ui/twips.h"

class QCheckBox;
class QCPAxisTickerText;
class QCPItemStraightLine;
class QCustomPlot;
class QGroupBox;
class QWidget;

namespace quorvel {

class BarSeries;
class LineSeries;

enum class ChartStyle { kBar, kLine };

// Spacing of labels and tick marks on the category axis.
struct AxisSpacing {
  bool automatic = true;  // the chart fits as many labels as the axis has room for
  int divisions = 0;      // manual: a label and a tick mark every `divisions` rows
  bool operator==(const AxisSpacing&) const = default;
};

// Up to 100 rows the chart spaces its labels itself; above that a label and a
// tick stand every d-th row, d = rows / 50 rounded to the nearest whole
// number, an exact half to the even neighbour (175 rows: 3.5 -> 4).
AxisSpacing CategoryAxisSpacing(std::size_t row_count);

// Row order for the sorted chart: record numbers ordered by onboard time as an
// instant (the seconds of the definition's onboard-time channel), records with
// equal time in record order; without an onboard clock, record order.
// Comparing the time as an instant, not as its "dd.mm.yyyy" text, keeps 01.03
// after 28.02.
std::vector<std::size_t> SortedRecordOrder(const TelemetryStore& store,
                                           std::optional<ChannelIndex> onboard_time_channel);

class HistoryChart : public QObject {
  Q_OBJECT

 public:
  // Builds Frame1 and its controls inside host. The store must outlive the chart.
  // The records' onboard time, which orders the sorted chart, is channel
  // `onboard_time_channel` of their definition (none: record order).
  HistoryChart(QWidget* host, const Twips& twips, const TelemetryStore& store,
               std::optional<ChannelIndex> onboard_time_channel);

  // Rebuilds the chart for channel (0..109) from records 1..RecordCount.
  void DrawChart(ChannelIndex channel);

  // Limits drawn as horizontal lines for the charted channel, where they
  // fall inside the value range (they never widen it). nullptr: none. The
  // table must outlive the chart or be replaced first; the next DrawChart
  // shows the change.
  void SetLimits(const LimitsTable* limits) { limits_ = limits; }
  // The limits the last DrawChart drew, as (value, red) pairs from low to high.
  struct LimitLine {
    double value;
    bool red;
  };
  std::vector<LimitLine> limitLines() const { return limit_lines_; }

  // The operator's bars-or-line and sorting, kept between runs: each click on
  // a box keeps them, RestoreMode ticks the boxes as they were last kept
  // (both ticked when nothing was kept). The next DrawChart shows them.
  void RestoreMode();

  // The frame's caption: the charted channel's name.
  void SetCaption(const QString& caption);

  QGroupBox* frame() const { return frame_; }
  QCustomPlot* plot() const { return plot_; }
  QCheckBox* sortBox() const { return sort_box_; }  // Check2, "sort data"
  QCheckBox* barBox() const { return bar_box_; }    // Check1, "B"

  // What the last DrawChart set up.
  ChartStyle style() const { return style_; }
  double penWidth() const;  // of the series, in pixels
  AxisSpacing axisSpacing() const { return spacing_; }
  std::size_t rowCount() const { return row_values_.size(); }
  // Row r, 1..rowCount(): its value, its label (the time of day of the
  // record's onboard time) and the record it shows.
  double rowValue(std::size_t r) const { return row_values_.at(r - 1); }
  std::string rowLabel(std::size_t r) const;
  std::size_t rowRecord(std::size_t r) const { return row_records_.at(r - 1); }
  // The rows that carry a label on the category axis, in order.
  std::vector<std::size_t> labelledRows() const;

 signals:
  // A click on either check box: the chart should be redrawn for the charted
  // channel.
  void redrawRequested();

 protected:
  // Follows the frame's size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOutFrame();
  void SaveMode() const;
  void FillRows(ChannelIndex channel, bool sorted);
  void SetUpAxes();
  void DrawLimitLines(ChannelIndex channel);

  const TelemetryStore& store_;
  std::optional<ChannelIndex> onboard_time_channel_;
  QGroupBox* frame_ = nullptr;
  QCustomPlot* plot_ = nullptr;
  QCheckBox* sort_box_ = nullptr;
  QCheckBox* bar_box_ = nullptr;
  int box_gap_ = 0;
  QSize designed_frame_;  // the frame's size as placed
  QRect designed_plot_;   // the chart's place then
  BarSeries* bars_ = nullptr;
  LineSeries* line_ = nullptr;
  QSharedPointer<QCPAxisTickerText> ticker_;

  ChartStyle style_ = ChartStyle::kBar;
  AxisSpacing spacing_;
  std::vector<double> row_values_;
  std::vector<std::size_t> row_records_;
  const LimitsTable* limits_ = nullptr;
  std::vector<LimitLine> limit_lines_;
  std::vector<QCPItemStraightLine*> limit_items_;
};

}  // namespace quorvel
