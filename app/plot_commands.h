// SPDX-License-Identifier: GPL-3.0-or-later
// The window's way into the plot window: the "Plot" menu ("Plot Window",
// "Add Selected Channel"), "Add to plot" on a channel caption's context menu,
// and the plot's export through a save dialog. The plot window itself is
// made on first use, with the channels and geometry of the last run.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "decode/limits.h"
#include "decode/telemetry.h"

class QAction;
class QMenu;
class QWidget;

namespace quorvel {

class ChannelPanel;
class ChannelSelection;
class PlotWindow;

// Asks where to save: the dialog's title and filter; returns the chosen path
// (empty when cancelled) and the filter chosen.
using SaveFileDialog = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

class PlotCommands : public QObject {
  Q_OBJECT

 public:
  static inline const QString kExportFilter =
      QStringLiteral("PNG image (*.png);;PDF document (*.pdf);;CSV file (*.csv)");

  // `message` writes the window's message line.
  PlotCommands(QWidget* window, const TelemetryStore& store, ChannelPanel& panel, ChannelSelection& selection,
               std::function<void(const QString&)> message);
  ~PlotCommands() override;

  // Builds the Plot menu (to be put on the menu bar by the window).
  QMenu* BuildMenu(QWidget* parent);
  QAction* plotWindowAction() const { return plot_window_action_; }
  QAction* addSelectedAction() const { return add_selected_action_; }

  // The plot window, made (and restored from the settings) when first asked for.
  PlotWindow& plotWindow();
  bool hasPlotWindow() const { return plot_window_ != nullptr; }

  void ShowPlotWindow();
  // The operator's limits, drawn as bands in the plot window (null: none).
  void SetLimits(const LimitsTable* limits);
  // Adds channel k to the plot and shows the window.
  void AddChannel(ChannelIndex k);

  // The store was refilled from a file, or grew on the live link.
  void RecordsReplaced();
  void RecordsAdded();

  // Asks where to save and writes the picture or the CSV by the name's
  // ending (.png, .pdf, .csv); exports go through the replacing writer.
  void Export();
  // Writes the export to path; the message for the message line.
  QString ExportTo(const QString& path);
  void setSaveFileDialog(SaveFileDialog dialog) { save_dialog_ = std::move(dialog); }

 private:
  void AddCaptionMenus();

  QWidget* window_;
  const TelemetryStore& store_;
  ChannelPanel& panel_;
  ChannelSelection& selection_;
  std::function<void(const QString&)> message_;
  SaveFileDialog save_dialog_;
  PlotWindow* plot_window_ = nullptr;  // a top-level window, owned here
  const LimitsTable* limits_ = nullptr;
  QAction* plot_window_action_ = nullptr;
  QAction* add_selected_action_ = nullptr;
};

}  // namespace quorvel
