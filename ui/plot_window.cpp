// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plot_window.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "decode/definition.h"
#include "decode/value_text.h"
#include "ui/channel_panel.h"

namespace quorvel {
namespace {

// Eight colours that stay apart on white and in print.
const QColor kChannelColours[kMaxPlotChannels] = {
    {31, 119, 180},  {214, 39, 40}, {44, 160, 44},   {255, 127, 14},
    {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {23, 190, 207},
};

constexpr double kWheelZoomFactor = 0.85;  // per wheel step, towards the pointer
// With a view 100 s wide, "-" widens it to 125 s and "+" narrows it to 80 s.
constexpr double kKeyZoomFactor = 1.25;    // "-" widens by this, "+" narrows by it
// A view 100 s wide moves by 10 s per Left or Right.
constexpr double kKeyPanShare = 0.1;       // Left/Right move a tenth of the view

// QSettings keys: the plotted channel numbers as a list, and the window geometry.
constexpr auto kSettingsChannels = "plot/channels";
constexpr auto kSettingsGeometry = "plot/geometry";

QString UnitOf(const Definition& definition, ChannelIndex k) {
  const std::string& unit = definition.channel(k).unit;
  // The length is passed explicitly, since the unit string is converted as UTF-8 from its data.
  return QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
}

}  // namespace

PlotWindow::PlotWindow(const TelemetryStore& store, std::shared_ptr<const Definition> definition,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), definition_(std::move(definition)) {
  setObjectName(QStringLiteral("PlotWindow"));
  setWindowTitle(QStringLiteral("Plot"));
  // Strong focus lets keyPressEvent receive the zoom and pan keys.
  setFocusPolicy(Qt::StrongFocus);
  resize(900, 560);

  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("PlotChart"));
  // Lines go to the painter as polylines, not segment by segment: for these
  // one-pixel pens a polyline is drawn in one pass, where thousands of single
  // segments each pay the painter's set-up.
  plot_->setPlottingHint(QCP::phFastPolylines, false);
  // Tick labels are cached as pixmaps instead of laid out as text on each replot.
  plot_->setPlottingHint(QCP::phCacheLabels, true);
  // Antialiasing is turned off while a drag is in progress.
  plot_->setNoAntialiasingOnDrag(true);
  // Before each replot the antialiasing is chosen again for the points now in view.
  connect(plot_, &QCustomPlot::beforeReplot, this, &PlotWindow::UpdateAntialiasing);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // Drag and wheel act on the time axis alone; value axes change only by fitting or the rubber
  // band.
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->axisRect()->setRangeZoomFactor(kWheelZoomFactor);
  plot_->setMouseTracking(true);
  // A right click emits customContextMenuRequested, which ShowContextMenu handles.
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter picks the selection mode on each press, fits on a double click and updates the
  // readout as the pointer moves.
  plot_->installEventFilter(this);

  // Time runs along the bottom as UTC date and time, true to scale.
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>(new QCPAxisTickerDateTime);
  // UTC ticks agree with the times IsoUtcText writes in the readout and CSV.
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setTickCount(6);
  plot_->xAxis->setTicker(ticker);
  plot_->xAxis->setLabel(QStringLiteral("onboard time (UTC)"));
  // The default left axis is hidden; BuildAxes adds one value axis per unit.
  plot_->yAxis->setVisible(false);
  plot_->legend->setVisible(true);
  plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    // Any change of the time range but the window's own fitting and
    // following is the operator's: a zoom (wheel, keys, rubber band) or a pan.
    if (!placing_view_) fitted_ = false;
    // The tick format follows the width of the range on every change, whoever made it.
    UpdateTickFormat();
  });
  connect(plot_, &QCustomPlot::customContextMenuRequested, this, &PlotWindow::ShowContextMenu);
  connect(plot_, &QCustomPlot::legendDoubleClick, this,
          [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
            auto* plottable_item = qobject_cast<QCPPlottableLegendItem*>(item);
            if (plottable_item == nullptr) return;
            // graphs_ is indexed by channel position, so the found entry's offset is the channel's
            // place in channels_.list(); legend items of anything else are ignored.
            const auto at = std::find(graphs_.begin(), graphs_.end(), plottable_item->plottable());
            if (at != graphs_.end())
              RemoveChannel(channels_.list()[static_cast<std::size_t>(at - graphs_.begin())]);
          });

  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("PlotReadout"));
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("PlotStatus"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(plot_, 1);
  layout->addWidget(readout_);
  layout->addWidget(status_);

  redraw_timer_ = new QTimer(this);
  // Single-shot, and RecordsAdded starts it only while idle, so a burst of arrivals brings one
  // Rebuild per interval at most.
  redraw_timer_->setSingleShot(true);
  redraw_timer_->setInterval(kRedrawIntervalMs);
  connect(redraw_timer_, &QTimer::timeout, this, &PlotWindow::Rebuild);

  // Builds the axes and series for the channels present at construction, which is none until
  // RestoreSettings or AddChannel adds some.
  BuildAxes();
  ShowStatus();
}

PlotWindow::~PlotWindow() = default;

bool PlotWindow::AddChannel(ChannelIndex k) {
  // A duplicate or a full plot leaves the channels alone and only shows why in the status line.
  if (channels_.Contains(k)) {
    note_ = QString::fromStdString(definition_->ChannelName(k)) + QStringLiteral(" is already plotted");
  } else if (channels_.full()) {
    note_ = QStringLiteral("at most %1 channels: remove one first").arg(kMaxPlotChannels);
  } else if (channels_.Add(k)) {
    // A success clears the note, rebuilds the axes and data, fits the view and stores the channel
    // list at once.
    note_.clear();
    BuildAxes();
    FitAll();
    SaveSettings();
    return true;
  }
  ShowStatus();
  return false;
}

bool PlotWindow::RemoveChannel(ChannelIndex k) {
  if (!channels_.Remove(k)) return false;
  note_.clear();
  // The time range is taken before the rebuild and set back when the operator had moved away from
  // the fitted view.
  const TimeRange kept = view();
  BuildAxes();
  if (fitted_) {
    FitAll();
  } else {
    SetView(kept.lower, kept.upper);
    // The remaining value axes are refitted to their graphs while the time range stays where the
    // operator left it.
    for (QCPAxis* axis : value_axes_) axis->rescale(true);
    plot_->replot();
  }
  SaveSettings();
  return true;
}

void PlotWindow::SetLimits(const LimitsTable* limits) {
  // Only the pointer is kept; the table is read again each time BuildAxes draws the bands.
  limits_ = limits;
  // The axes are made anew for the bands; they show the data fitted, as a
  // plot of new channels does, not the range a new axis starts with.
  BuildAxes();
  FitValueAxes();
  plot_->replot();
}

void PlotWindow::DrawLimitBands(ChannelIndex k, QCPAxis* axis) {
  // Without a table, or without limits for k, the channel gets no bands.
  const ChannelLimits* l = limits_ != nullptr ? limits_->limits(k) : nullptr;
  if (l == nullptr) return;
  // A band reaches across the whole time axis and, where a side has no
  // limit, as far as any value can go; it is drawn behind the curves.
  constexpr double kFar = 1e300;
  const auto band = [&](double low, double high, bool red) {
    // Skips empty and reversed bands; a NaN bound also fails this comparison and gives no band.
    if (!(low < high)) return;
    bands_.push_back({k, low, high, red});
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(QStringLiteral("background"));
    rect->setClipAxisRect(plot_->axisRect());
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
      // x in axis-rect ratio (0 to 1) spans the full width whatever the time range; y is in the
      // value axis's coordinates.
      corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      corner->setTypeY(QCPItemPosition::ptPlotCoords);
      corner->setAxes(plot_->xAxis, axis);
    }
    rect->topLeft->setCoords(0, std::min(high, kFar));
    rect->bottomRight->setCoords(1, std::max(low, -kFar));
    const QColor fill = red ? QColor(220, 0, 0, 28) : QColor(230, 170, 0, 28);
    rect->setPen(Qt::NoPen);
    rect->setBrush(fill);
  };
  // Four bands: red below red_low, yellow from red_low to yellow_low and from yellow_high to
  // red_high, red above red_high; with 0, 10, 90 and 100, values between 10 and 90 stay unshaded.
  band(-std::numeric_limits<double>::infinity(), l->red_low, true);
  band(l->red_low, l->yellow_low, false);
  band(l->yellow_high, l->red_high, false);
  band(l->red_high, std::numeric_limits<double>::infinity(), true);
}

void PlotWindow::BuildAxes() {
  // Items, graphs and value axes are all removed, so limit bands, graphs and axes are made again
  // from the current channels and limits.
  plot_->clearItems();
  bands_.clear();
  plot_->clearGraphs();
  for (QCPAxis* axis : value_axes_) plot_->axisRect()->removeAxis(axis);
  value_axes_.clear();
  // Graphs are made group by group, which is not channel order, so graphs_ is sized first and
  // filled by position.
  graphs_.assign(channels_.list().size(), nullptr);
  for (const PlotChannels::UnitGroup& group : channels_.UnitGroups(*definition_)) {
    QCPAxis* axis = plot_->axisRect()->addAxis(QCPAxis::atLeft);
    axis->setLabel(group.unit.empty() ? QStringLiteral("(no unit)") : QString::fromStdString(group.unit));
    value_axes_.push_back(axis);
    for (ChannelIndex k : group.channels) {
      const auto pos = static_cast<std::size_t>(
          std::find(channels_.list().begin(), channels_.list().end(), k) - channels_.list().begin());
      QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
      graph->setName(QString::fromStdString(definition_->ChannelName(k)));
      // The colour follows the channel's position: in [A (V), B (A), C (V)], C is drawn third in
      // its group order but takes colour 2 from its place in the list.
      graph->setPen(QPen(kChannelColours[pos % kMaxPlotChannels], 1.0));
      graph->setAdaptiveSampling(true);
      graphs_[pos] = graph;
      DrawLimitBands(k, axis);
    }
  }
  // A rubber band zooms time and every value axis; the wheel and drags only time.
  plot_->axisRect()->setRangeZoomAxes({plot_->xAxis}, {value_axes_.begin(), value_axes_.end()});
  // The new graphs start empty, so the data is filled last.
  FillData();
}

void PlotWindow::FillData() {
  series_ = BuildPlotSeries(store_, channels_.list());
  // Snapshots of the store's counters, from which UpdateData tells what came and left since this
  // build.
  seen_total_ = store_.RecordCount() + store_.dropped();
  seen_dropped_ = store_.dropped();
  seen_clears_ = store_.clears();
  for (std::size_t c = 0; c < graphs_.size(); ++c) SetGraphData(c);
  ShowStatus();
}

void PlotWindow::SetGraphData(std::size_t c) {
  const QVector<double> keys(series_.times.begin(), series_.times.end());
  const QVector<double> values(series_.values[c].begin(), series_.values[c].end());
  // The times are ascending, so the graph is told the data is already sorted.
  graphs_[c]->setData(keys, values, true);
}

bool PlotWindow::UpdateData() {
  // Records ever received: those held plus those dropped.
  const std::uint64_t total = store_.RecordCount() + store_.dropped();
  // A clear, or a counter that went back, means the store did not simply grow, so the caller
  // builds everything again.
  if (store_.clears() != seen_clears_ || store_.dropped() < seen_dropped_ || total < seen_total_)
    return false;
  const std::size_t points_before = series_.times.size();
  // With seen_total 100 and seen_dropped 20, a store now holding 85 after 25 dropped gives total
  // 110: 5 dropped and 10 appended.
  const std::optional<std::size_t> removed = UpdatePlotSeries(
      series_, store_, channels_.list(), static_cast<std::size_t>(store_.dropped() - seen_dropped_),
      static_cast<std::size_t>(total - seen_total_));
  if (!removed) return false;
  seen_total_ = total;
  seen_dropped_ = store_.dropped();
  // 80 points before, 4 removed and 84 now give 84 - 76 = 8 added points.
  const std::size_t added = series_.times.size() - (points_before - *removed);
  const auto first_added = static_cast<qsizetype>(series_.times.size() - added);
  const QVector<double> keys(series_.times.begin() + first_added, series_.times.end());
  for (std::size_t c = 0; c < graphs_.size(); ++c) {
    QSharedPointer<QCPGraphDataContainer> data = graphs_[c]->data();
    // A graph whose data no longer matches the series in size gets the full series instead of an
    // incremental change.
    if (static_cast<std::size_t>(data->size()) != points_before) {
      SetGraphData(c);
      continue;
    }
    if (*removed == points_before) {
      data->clear();
    } else if (*removed > 0) {
      // The graph removes by time: only safe where the first point kept is
      // later than the last one removed.
      const double last_removed = (data->constBegin() + static_cast<qsizetype>(*removed) - 1)->key;
      const double first_kept = (data->constBegin() + static_cast<qsizetype>(*removed))->key;
      if (!(last_removed < first_kept)) {
        SetGraphData(c);
        continue;
      }
      // Removes the points keyed before the first kept time.
      data->removeBefore(first_kept);
    }
    const QVector<double> values(series_.values[c].begin() + first_added, series_.values[c].end());
    // All graphs share the new times; each appends its own values for them.
    graphs_[c]->addData(keys, values, true);
  }
  ShowStatus();
  return true;
}

void PlotWindow::RecordsReplaced() {
  // A pending incremental redraw is cancelled, since the whole series is built again.
  redraw_timer_->stop();
  FillData();
  FitAll();
}

void PlotWindow::RecordsAdded() {
  if (!redraw_timer_->isActive()) redraw_timer_->start();
}

void PlotWindow::Rebuild() {
  // The newest time before the update decides whether the view follows the new data.
  const std::optional<double> newest_before =
      series_.times.empty() ? std::nullopt : std::optional<double>(series_.times.back());
  const TimeRange before = view();
  // The incremental update is tried first; if it refuses, the series is built from scratch.
  if (!UpdateData()) FillData();
  if (series_.times.empty()) {
    plot_->replot();
    return;
  }
  // Untouched by the operator, the view shows all the data as it grows, on
  // every axis.
  if (fitted_ || !newest_before) {
    FitAll();
    return;
  }
  // A view that held the newest point slides to keep it at the right edge; placing_view_ marks the
  // range change as the window's own, not the operator's.
  if (FollowsNewest(before.lower, before.upper, newest_before)) {
    const TimeRange moved = FollowedView(before.lower, before.upper, series_.times.back());
    const QScopedValueRollback placing(placing_view_, true);
    plot_->xAxis->setRange(moved.lower, moved.upper);
  }
  plot_->replot();
}

// Smooth lines where the points stand apart; where there are more points on
// view than pixels across, the lines fill every column anyway and smoothing
// them only makes each redraw of a long pass several times slower.
void PlotWindow::UpdateAntialiasing() {
  const QCPRange range = plot_->xAxis->range();
  const auto from = std::lower_bound(series_.times.begin(), series_.times.end(), range.lower);
  const auto to = std::upper_bound(from, series_.times.end(), range.upper);
  // With 5000 points in view across 800 pixels the lines are drawn without antialiasing; max(1, …)
  // keeps a rect without width smoothing a single point.
  const bool smooth = to - from <= std::max(1, plot_->axisRect()->width());
  for (QCPGraph* graph : graphs_) graph->setAntialiased(smooth);
}

TimeRange PlotWindow::view() const { return {plot_->xAxis->range().lower, plot_->xAxis->range().upper}; }

void PlotWindow::SetView(double lower, double upper) {
  // Any explicit view is no longer the fitted one, so growing data will not refit it.
  fitted_ = false;
  plot_->xAxis->setRange(lower, upper);
  plot_->replot();
}

void PlotWindow::FitAll() {
  fitted_ = true;
  // While placing_view_ holds, the rangeChanged handler leaves fitted_ set.
  const QScopedValueRollback placing(placing_view_, true);
  if (!series_.times.empty()) {
    double lower = series_.times.front();
    double upper = series_.times.back();
    // A single point at 1000 gives the view 970 .. 1030.
    if (upper - lower < 1) {  // one instant: a minute around it
      lower -= 30;
      upper += 30;
    }
    plot_->xAxis->setRange(lower, upper);
  }
  FitValueAxes();
  plot_->replot();
}

void PlotWindow::FitValueAxes() {
  for (QCPAxis* axis : value_axes_) {
    axis->rescale(true);
    // A flat range is widened by one on each side, then given 10% room: values all 5 give 4 .. 6,
    // then 3.9 .. 6.1.
    if (axis->range().size() == 0) axis->setRange(axis->range().lower - 1, axis->range().upper + 1);
    axis->scaleRange(1.1, axis->range().center());
  }
}

void PlotWindow::ZoomTime(double factor, double t) {
  fitted_ = false;
  // Scales around t: a factor below 1 narrows the view, above 1 widens it.
  plot_->xAxis->scaleRange(factor, t);
  plot_->replot();
}

void PlotWindow::UpdateTickFormat() {
  auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
  if (!ticker) return;
  const double span = plot_->xAxis->range().size();
  QString format;
  // Over four days ticks show dates only; over 20 minutes hours and minutes; over 10 s seconds;
  // below that milliseconds, each with the date on a second line.
  if (span > 4 * 86400.0) {
    format = QStringLiteral("yyyy-MM-dd");
  } else if (span > 20 * 60.0) {
    format = QStringLiteral("HH:mm\nyyyy-MM-dd");
  } else if (span > 10.0) {
    format = QStringLiteral("HH:mm:ss\nyyyy-MM-dd");
  } else {
    format = QStringLiteral("HH:mm:ss.zzz\nyyyy-MM-dd");
  }
  ticker->setDateTimeFormat(format);
}

QCPAxis* PlotWindow::valueAxis(ChannelIndex k) const {
  const auto& list = channels_.list();
  const auto it = std::find(list.begin(), list.end(), k);
  // An unplotted channel has no value axis.
  if (it == list.end()) return nullptr;
  return graphs_[static_cast<std::size_t>(it - list.begin())]->valueAxis();
}

// Values read as the panel shows them (two decimals, switch words, modes).
QString PlotWindow::ReadoutAt(double t) const {
  // With no points the readout is empty.
  const std::optional<std::size_t> i = NearestPoint(series_, t);
  if (!i) return {};
  QString text = QStringLiteral("record %1  %2")
                     .arg(series_.records[*i])
                     .arg(QString::fromStdString(IsoUtcText(series_.times[*i])));
  const char separator = SystemDecimalSeparator();
  for (std::size_t c = 0; c < channels_.list().size(); ++c) {
    const ChannelIndex k = channels_.list()[c];
    const std::string& caption = definition_->channel(k).caption;
    text += QStringLiteral("  |  ") +
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())) + QStringLiteral(": ") +
            QString::fromStdString(definition_->DisplayText(k, series_.values[c][*i], separator));
    const QString unit = UnitOf(*definition_, k);
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
  }
  return text;
}

void PlotWindow::ShowStatus() {
  QString text = QStringLiteral("%1 records plotted").arg(series_.times.size());
  if (series_.left_out > 0)
    text += QStringLiteral(", %1 left out (onboard time not a representable date)").arg(series_.left_out);
  if (!note_.isEmpty()) text += QStringLiteral("; ") + note_;
  status_->setText(text);
}

QByteArray PlotWindow::PngBytes() {
  // Rendered at the widget's current size into an in-memory buffer.
  const QPixmap picture = plot_->toPixmap(plot_->width(), plot_->height());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

QByteArray PlotWindow::PdfBytes() {
  // QCustomPlot prints to a file; the bytes are taken from there so the
  // caller writes the export like any other.
  QTemporaryDir dir;
  // Every failure gives an empty array; the file is closed before the temporary directory,
  // declared earlier, removes itself.
  if (!dir.isValid()) return {};
  const QString path = dir.filePath(QStringLiteral("plot.pdf"));
  if (!plot_->savePdf(path, plot_->width(), plot_->height())) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

std::string PlotWindow::CsvText(char decimal_separator) const {
  // Only the points inside the current view are written.
  const TimeRange v = view();
  return PlotCsvText(*definition_, series_, channels_.list(), v.lower, v.upper, decimal_separator);
}

void PlotWindow::SaveSettings() const {
  QSettings settings;
  QVariantList list;
  // Channels are stored as their numbers, which RestoreSettings turns back through FromNumber.
  for (ChannelIndex k : channels_.list()) list.append(k.number());
  settings.setValue(QLatin1String(kSettingsChannels), list);
  settings.setValue(QLatin1String(kSettingsGeometry), saveGeometry());
}

void PlotWindow::RestoreSettings() {
  QSettings settings;
  for (const QVariant& v : settings.value(QLatin1String(kSettingsChannels)).toList()) {
    bool ok = false;
    // Entries that are not integers or name no channel are skipped; Add also drops repeats and any
    // beyond eight.
    const std::optional<ChannelIndex> k = definition_->FromNumber(v.toInt(&ok));
    if (ok && k) channels_.Add(*k);
  }
  const QByteArray geometry = settings.value(QLatin1String(kSettingsGeometry)).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  BuildAxes();
  FitAll();
}

bool PlotWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // Shift+drag draws a rubber band; a plain drag pans.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The mode is set on each press, before the plot itself handles it.
      plot_->setSelectionRectMode(mouse->modifiers() & Qt::ShiftModifier ? QCP::srmZoom : QCP::srmNone);
      break;
    }
    case QEvent::MouseButtonDblClick:
      FitAll();
      // The double click is consumed, so the plot does not also act on it.
      return true;
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The pointer's x pixel becomes a time, and the readout shows the nearest point; mouse
      // tracking delivers moves without a button held.
      readout_->setText(ReadoutAt(plot_->xAxis->pixelToCoord(mouse->position().x())));
      break;
    }
    default:
      break;
  }
  // Every other event goes on to the plot as usual.
  return QWidget::eventFilter(watched, event);
}

void PlotWindow::keyPressEvent(QKeyEvent* event) {
  const TimeRange v = view();
  const double centre = (v.lower + v.upper) / 2;
  const double step = (v.upper - v.lower) * kKeyPanShare;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomTime(1 / kKeyZoomFactor, centre);
      break;
    case Qt::Key_Minus:
      ZoomTime(kKeyZoomFactor, centre);
      break;
    case Qt::Key_Left:
      SetView(v.lower - step, v.upper - step);
      break;
    case Qt::Key_Right:
      SetView(v.lower + step, v.upper + step);
      break;
    case Qt::Key_Home:
    case Qt::Key_0:
      FitAll();
      break;
    default:
      // Unhandled keys go to the base class, not accepted here.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PlotWindow::closeEvent(QCloseEvent* event) {
  // The channels and geometry are stored on each close.
  SaveSettings();
  QWidget::closeEvent(event);
}

void PlotWindow::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  for (ChannelIndex k : channels_.list()) {
    menu.addAction(QStringLiteral("Remove ") + QString::fromStdString(definition_->ChannelName(k)), this,
                   [this, k] { RemoveChannel(k); });
  }
  // The separator appears only when channel entries precede it.
  if (!channels_.list().empty()) menu.addSeparator();
  menu.addAction(QStringLiteral("Fit All"), this, &PlotWindow::FitAll);
  menu.addAction(QStringLiteral("Export…"), this, &PlotWindow::exportRequested);
  // The menu runs modally at the clicked point in screen coordinates.
  menu.exec(plot_->mapToGlobal(at));
}

}  // namespace quorvel
