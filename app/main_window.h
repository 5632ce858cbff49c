// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's main window: it builds the channel panel, the history chart,
// the record navigation and channel selection, the link box, the message
// line and the menus, and wires them together. It owns the run's
// TelemetrySession, which the parts read through references; parts() gives
// the parts to callers.
//
// The window only wires: the opened files and the words for opening them are
// OpenedFiles', the live link's road and its outputs LiveOutputs', the menus
// and their dialogs WindowMenus', and conf.ini is applied by
// ApplyConfiguration. Every way in refreshes the display once: the live link
// after each arrival, the File commands after the whole file.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>

#include "app/window_parts.h"
#include "decode/session.h"
#include "ui/room_layout.h"

namespace quorvel {

// Asks the operator for a file to open: the dialog's title and its filter
// (choices separated by ";;"). Returns the chosen path, empty when cancelled.
using OpenFileDialog = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // program_directory: the folder of the executable, without a trailing
  // separator. conf.ini and limits.ini are read from there, else from the
  // user's configuration folder; screenshots go there unless conf.ini says
  // otherwise or the folder cannot be written (then into the user's
  // Pictures folder; see app/program_folders.h). The start-up runs here.
  explicit MainWindow(const QString& program_directory, QWidget* parent = nullptr);
  ~MainWindow() override;

  TelemetrySession& session() { return session_; }
  WindowParts parts();

  // The File commands ask this instead of a file dialog.
  void setOpenFileDialog(OpenFileDialog dialog) { open_file_dialog_ = std::move(dialog); }

  // Refresh after a whole file: the counter, the scroll bar's maximum,
  // channel 0 charted, then the record at the scroll position.
  void RefreshAfterFile();
  // Refresh after one live arrival: the counter with the unmoved scroll
  // position, the scroll bar's maximum, the newest record, the chart.
  void RefreshAfterLiveArrival();
  void ShowMessage(const QString& text);

  // A recording read as if chosen through the File menu, and files given on
  // the command line, dropped, or picked from Recent Files or the pass list
  // (OpenedFiles has the rules). False when none was read: nothing changed
  // then but the message line.
  bool OpenKissFileAt(const QString& path);
  bool OpenTextFileAt(const QString& path);
  bool OpenFiles(const QStringList& paths);

 protected:
  // Closing the window ends the program. Before the event loop stops, once:
  // the window's size and place are kept, every other window is closed, the
  // live link is ended with its capture closed and the unsent files written;
  // from then on messages go to standard error as well.
  void closeEvent(QCloseEvent* event) override;
  // Places the controls when the client area changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  // After opening: the message line, a new file session for one file, the refresh.
  bool ApplyOpening(const FileOpening& opening);

  TelemetrySession session_;
  OpenedFiles files_{session_};
  QString program_directory_;
  QString settings_folder_;
  bool closing_ = false;   // the window has closed
  QSize designed_client_;  // the client area as designed, the smallest it gets
  RoomLayout room_;
  OpenFileDialog open_file_dialog_;

  KissTcpLink* live_link_ = nullptr;
  QWidget* client_area_ = nullptr;
  ChannelPanel* panel_ = nullptr;
  HistoryChart* chart_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  ChannelSelection* selection_ = nullptr;
  LinkBox* link_box_ = nullptr;
  LimitWatch* limit_watch_ = nullptr;
  LinkHealth* link_health_ = nullptr;
  LiveOutputs* live_ = nullptr;
  WindowAlarms* alarms_ = nullptr;
  PlotCommands* plot_commands_ = nullptr;
  PacketBytesWindow* packet_bytes_ = nullptr;
  WindowMenus* menus_ = nullptr;
  MessageLine* message_line_ = nullptr;
  ScreenshotButton* screenshot_ = nullptr;
};

}  // namespace quorvel
