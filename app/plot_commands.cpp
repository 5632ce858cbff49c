// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/plot_commands.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QRadioButton>

#include "app/file_writer.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/plot_window.h"

namespace quorvel {

// The object is a child of the window, so Qt deletes it with the window. Caption menus are wired
// here at once, so the panel must already have a caption for every channel of its definition.
PlotCommands::PlotCommands(QWidget* window, const TelemetryStore& store, ChannelPanel& panel,
                           ChannelSelection& selection, std::function<void(const QString&)> message)
    : QObject(window),
      window_(window),
      store_(store),
      panel_(panel),
      selection_(selection),
      message_(std::move(message)) {
  // The default asks with a native save dialog and no starting folder; setSaveFileDialog can
  // replace it.
  save_dialog_ = [](QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
  };
  AddCaptionMenus();
}

// The plot window has no Qt parent, so it is deleted here and not by the window.
PlotCommands::~PlotCommands() { delete plot_window_; }

QMenu* PlotCommands::BuildMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("&Plot"), parent);
  menu->setObjectName(QStringLiteral("MnuPlot"));
  plot_window_action_ = menu->addAction(QStringLiteral("Plot &Window"));
  plot_window_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  plot_window_action_->setObjectName(QStringLiteral("MnuPlotWindow"));
  add_selected_action_ = menu->addAction(QStringLiteral("&Add Selected Channel"));
  add_selected_action_->setObjectName(QStringLiteral("MnuPlotAddSelected"));
  connect(plot_window_action_, &QAction::triggered, this, &PlotCommands::ShowPlotWindow);
  connect(add_selected_action_, &QAction::triggered, this,
          [this] { AddChannel(selection_.SelectedChannel()); });
  return menu;
}

void PlotCommands::AddCaptionMenus() {
  for (ChannelIndex k : panel_.definition().Channels()) {
    QRadioButton* caption = panel_.option(k);
    caption->setContextMenuPolicy(Qt::CustomContextMenu);
    // k and the caption are captured by value, one connection per caption.
    connect(caption, &QWidget::customContextMenuRequested, this, [this, caption, k](const QPoint& at) {
      QMenu menu(caption);
      menu.addAction(QStringLiteral("Add to plot"), this, [this, k] { AddChannel(k); });
      // exec blocks until the menu closes, so the stack menu outlives its action.
      menu.exec(caption->mapToGlobal(at));
    });
  }
}

PlotWindow& PlotCommands::plotWindow() {
  // Made on first use. Limits set before that are kept in limits_ and passed on here.
  if (plot_window_ == nullptr) {
    plot_window_ = new PlotWindow(store_, panel_.SharedDefinition());
    plot_window_->RestoreSettings();
    if (limits_ != nullptr) plot_window_->SetLimits(limits_);
    connect(plot_window_, &PlotWindow::exportRequested, this, &PlotCommands::Export);
  }
  return *plot_window_;
}

void PlotCommands::SetLimits(const LimitsTable* limits) {
  limits_ = limits;
  // Stored even without a window, so a window made later still gets these limits.
  if (plot_window_ != nullptr) plot_window_->SetLimits(limits);
}

void PlotCommands::ShowPlotWindow() {
  PlotWindow& plot = plotWindow();
  plot.show();
  plot.raise();
  plot.activateWindow();
}

void PlotCommands::AddChannel(ChannelIndex k) {
  plotWindow().AddChannel(k);
  ShowPlotWindow();
}

void PlotCommands::RecordsReplaced() {
  // With no plot window yet there is nothing to refresh.
  if (plot_window_ != nullptr) plot_window_->RecordsReplaced();
}

void PlotCommands::RecordsAdded() {
  if (plot_window_ != nullptr) plot_window_->RecordsAdded();
}

void PlotCommands::Export() {
  // An empty chooser counts as cancelled: the path stays empty and nothing is written.
  const QString path =
      save_dialog_ ? save_dialog_(&plotWindow(), QStringLiteral("Export Plot"), kExportFilter) : QString();
  if (path.isEmpty()) return;
  message_(ExportTo(path));
}

QString PlotCommands::ExportTo(const QString& path) {
  PlotWindow& plot = plotWindow();
  // The suffix is lower-cased, so "plot.PNG" writes a PNG.
  const QString suffix = QFileInfo(path).suffix().toLower();
  QByteArray bytes;
  if (suffix == QLatin1String("png")) {
    bytes = plot.PngBytes();
  } else if (suffix == QLatin1String("pdf")) {
    bytes = plot.PdfBytes();
  } else if (suffix == QLatin1String("csv")) {
    // The CSV uses the panel's decimal separator.
    bytes = QByteArray::fromStdString(plot.CsvText(panel_.decimalSeparator()));
  } else {
    return CouldNotWriteMessage(path, QStringLiteral("the name must end in .png, .pdf or .csv"));
  }
  // An empty result is reported as a failure rather than written as an empty file.
  if (bytes.isEmpty()) return CouldNotWriteMessage(path, QStringLiteral("the picture could not be drawn"));
  return WriteFileReplacing(path, bytes).message;
}

}  // namespace quorvel
