// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window: up to eight channels against the onboard time as UTC date
// and time, in a resizable window of its own. Channels with the same unit
// share a value axis; every other unit gets an axis of its own. The wheel
// zooms time around the pointer, a drag pans, Shift+drag zooms into a
// rectangle, a double-click fits all; the keys +/-, Left/Right and Home do
// the same from the keyboard. A readout under the plot names the record
// nearest the pointer and each channel's value there.
//
// The window reads the store it is given; the owner says when records were
// replaced (a file) or added (the live link). Live redraws are held to ten a
// second. Until the operator zooms or pans, every axis fits all the data as
// it arrives; after that the time axis follows the newest record only while
// it shows it, and the value axes stay put. Fitting all (Home) fits as data
// arrives again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "decode/limits.h"
#include "decode/telemetry.h"
#include "ui/plot_model.h"

class QCPAxis;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QTimer;

namespace quorvel {

class PlotWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRedrawIntervalMs = 100;  // at most ten live redraws a second

  // Plots channels of `definition`, the definition of the store's records.
  PlotWindow(const TelemetryStore& store, std::shared_ptr<const Definition> definition,
             QWidget* parent = nullptr);
  ~PlotWindow() override;

  // Adds a channel (false when already plotted, or when eight are); the
  // message says why in the status line.
  bool AddChannel(ChannelIndex k);
  bool RemoveChannel(ChannelIndex k);
  const std::vector<ChannelIndex>& channels() const { return channels_.list(); }

  // The store was emptied and filled again: everything redrawn, all fitted.
  void RecordsReplaced();
  // Records were added: one redraw within kRedrawIntervalMs.
  void RecordsAdded();
  // Rebuilds the points from the store and redraws now (the live path's work).
  void Rebuild();

  // Time range on view, seconds since 1970 UTC.
  TimeRange view() const;
  // The operator's view: the time range set, or zoomed, and fitting ends.
  void SetView(double lower, double upper);
  // Every axis to all the data, and so again with every arrival.
  void FitAll();
  // Whether the view fits all the data (no zoom or pan since the last fit).
  bool fitted() const { return fitted_; }
  // Zooms time by factor (above 1 zooms out) around the instant t.
  void ZoomTime(double factor, double t);

  // The readout for the pointer at time t; also shown under the plot.
  QString ReadoutAt(double t) const;

  // Exports: the picture at the plot's size on screen, and the plotted
  // channels over the visible range as CSV.
  QByteArray PngBytes();
  QByteArray PdfBytes();
  std::string CsvText(char decimal_separator) const;

  // The operator's limits, drawn as bands behind each plotted channel that has
  // them: red beyond the red limits, yellow between a yellow and a red limit.
  // Null: no bands. The table must outlive the window or be replaced first.
  void SetLimits(const LimitsTable* limits);
  // The bands drawn, as (channel, low, high, red) from the last rebuild of
  // the axes, an unlimited side as an infinity.
  struct LimitBand {
    ChannelIndex channel;
    double low;
    double high;
    bool red;
  };
  const std::vector<LimitBand>& limitBands() const { return bands_; }

  // Settings: the channels in order and the window's geometry.
  void SaveSettings() const;
  void RestoreSettings();

  QCustomPlot* plot() const { return plot_; }
  QLabel* statusLine() const { return status_; }
  QLabel* readout() const { return readout_; }
  const PlotSeries& series() const { return series_; }
  // The value axis channel k is drawn against.
  QCPAxis* valueAxis(ChannelIndex k) const;

 signals:
  // The operator asked to export (the context menu); the owner asks where.
  void exportRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildAxes();
  // Each value axis to its data with a margin (the time axis left as it is).
  void FitValueAxes();
  void DrawLimitBands(ChannelIndex k, QCPAxis* axis);
  void FillData();
  // Takes in only what a live arrival changed; false when the points must be
  // built again instead.
  bool UpdateData();
  void SetGraphData(std::size_t c);
  void UpdateAntialiasing();
  void ShowStatus();
  void ShowContextMenu(const QPoint& at);
  void UpdateTickFormat();

  const TelemetryStore& store_;
  std::shared_ptr<const Definition> definition_;
  PlotChannels channels_;
  PlotSeries series_;
  // The store as series_ last saw it: records ever taken (count plus
  // dropped), dropped, and times cleared.
  std::uint64_t seen_total_ = 0;
  std::uint64_t seen_dropped_ = 0;
  std::uint64_t seen_clears_ = 0;
  QCustomPlot* plot_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* redraw_timer_ = nullptr;
  std::vector<QCPGraph*> graphs_;     // one per plotted channel, in order
  std::vector<QCPAxis*> value_axes_;  // one per unit group
  QString note_;                      // why the last add was refused
  const LimitsTable* limits_ = nullptr;
  std::vector<LimitBand> bands_;
  bool fitted_ = true;         // the view fits all the data and keeps fitting it
  bool placing_view_ = false;  // the window itself sets the time range
};

}  // namespace quorvel
