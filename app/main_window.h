// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's main window: it builds the channel panel, the history chart,
// the record navigation and channel selection, the link box, the message
// line and the menus, and wires them together. It owns the run's
// TelemetrySession; the parts read it through references.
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
#include <memory>

#include "app/converter_lookup.h"
#include "app/opened_files.h"
#include "decode/session.h"
#include "input/kiss_tcp_link.h"
#include "ui/message_line.h"
#include "ui/room_layout.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace quorvel {

class ChannelPanel;
class ChannelSelection;
class HistoryChart;
class InfoDialog;
class LimitWatch;
class LinkBox;
class LinkHealth;
class LiveCapture;
class LiveInflux;
class LiveOutputs;
class LiveSids;
class PacketBytesWindow;
class PassListDialog;
class PlotCommands;
class RecentFiles;
class RecordNavigator;
class WindowAlarms;
class ScreenshotTaker;
class WindowMenus;

// Asks the operator for a file to open: the dialog's title and its filter
// (choices separated by ";;"). Returns the chosen path, empty when cancelled.
using OpenFileDialog = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The filters of the two File commands.
  static inline const QString kKissFileFilter = QStringLiteral("Kiss Files (*.kss);;All Files (*.*)");
  static inline const QString kTextFileFilter = QStringLiteral("Text Files (*.txt);;All Files (*.*)");

  // program_directory: the folder of the executable, without a trailing
  // separator. conf.ini and limits.ini are read from there, else from the
  // user's configuration folder; screenshots go there unless conf.ini says
  // otherwise or the folder cannot be written (then into the user's
  // Pictures folder; see app/program_folders.h). The start-up runs here.
  explicit MainWindow(const QString& program_directory, QWidget* parent = nullptr);
  ~MainWindow() override;

  TelemetrySession& session() { return session_; }
  const TelemetrySession& session() const { return session_; }

  // The parts.
  ChannelPanel& panel() const { return *panel_; }
  HistoryChart& chart() const { return *chart_; }
  RecordNavigator& navigator() const { return *navigator_; }
  ChannelSelection& selection() const { return *selection_; }
  LinkBox& linkBox() const { return *link_box_; }
  LimitWatch& limitWatch() const { return *limit_watch_; }  // inactive without a limits file
  LinkHealth& linkHealth() const { return *link_health_; }
  WindowAlarms& alarms() const { return *alarms_; }
  LiveCapture& liveCapture() const;
  LiveInflux* liveInflux() const;  // null without INFLUX_URL in conf.ini
  LiveSids* liveSids() const;      // null without SIDS_URL in conf.ini
  PlotCommands& plotCommands() const { return *plot_commands_; }
  // View > Packet Bytes: hidden until asked for, it follows the panel throughout.
  PacketBytesWindow& packetBytesWindow() const { return *packet_bytes_; }
  RecentFiles& recentFiles() const;
  QMenu* recentFilesMenu() const;

  // Settings made at start-up, and the folder conf.ini was read from (the
  // program's folder without one).
  const QString& imageDirectory() const { return image_directory_; }
  const QString& settingsFolder() const { return settings_folder_; }

  // The file last chosen through the File menu; empty until one is chosen.
  const QString& currentFilePath() const { return files_.currentPath(); }
  void setCurrentFilePath(const QString& path) { files_.setCurrentPath(path); }

  // The live link (Winsock1) and the timer that shows its state (Timer1).
  KissTcpLink& link() const { return *live_link_; }
  QTimer* linkTimer() const;

  // Seams: the File commands ask this instead of a file dialog; the
  // screenshot looks for the converter here (its own folder, then the PATH,
  // by default).
  void setOpenFileDialog(OpenFileDialog dialog) { open_file_dialog_ = std::move(dialog); }
  void setConverterLookup(const ConverterLookup& lookup);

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

  // The frame lengths of every file read so far (the newest), one per line.
  QString frameLengthText() const { return files_.frameLengths().Text(); }
  // The number of blocks the session has counted; "Label3" until the first.
  QString blockCountText() const;

  // Controls the input and output paths use.
  QWidget* clientArea() const { return client_area_; }
  MessageLine* messageLine() const { return message_line_; }            // Text4
  QPushButton* screenshotButton() const { return screenshot_button_; }  // Command1
  QCheckBox* tcpClientBox() const;                                      // Check5
  QFrame* linkLamp() const;                                             // Shape2
  QLabel* linkLabel() const;                                            // Label2

  // Menu commands (see WindowMenus).
  QAction* openKissFileAction() const;
  QAction* openTextFileAction() const;
  QAction* passesAction() const;
  QAction* exitAction() const;
  QAction* writeCsvFileAction() const;
  QAction* writeTlmFileAction() const;
  QAction* infoAction() const;
  QAction* packetBytesAction() const;

  // The about dialog and the pass list while open, else null.
  InfoDialog* infoDialog() const;
  PassListDialog* passListDialog() const;
  // The folder the pass list opens with: the capture folder, or where
  // captures would go with capturing off.
  QString passFolder() const;

 public slots:
  // Ends the program as closing the window does (nothing is asked).
  void Exit();
  void ShowInfo();
  void ShowPasses();
  // View > Packet Bytes: the window beside this one.
  void ShowPacketBytes();
  // "Open KISS File" and "Open Text File": the dialog, then the reading. A
  // cancelled dialog changes nothing.
  void OpenKissFile();
  void OpenTextFile();
  // "Write CSV File", "Write TLM File" and the "S" button.
  void WriteCsvFile();
  void WriteTlmFile();
  void SaveScreenshot();
  // What the link box's next poll (Timer1) shows.
  void ShowLinkState();
  // One live arrival's blocks, as the link hands them on.
  void ShowLiveBlocks(const quorvel::BlockList& blocks);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Closing the window ends the program (see Close).
  void closeEvent(QCloseEvent* event) override;
  // Places the controls when the client area changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What ending the program does before the event loop stops: the window's
  // size and place are kept, every other window is closed, the live link is
  // ended with its capture closed and the unsent files written; from here on
  // messages go to standard error as well. Runs once.
  void Close();
  void BuildControls();
  void BuildMenus();
  void ConnectCommands();
  QString AskForFile(const QString& title, const QString& filter);
  // After opening: the message line, a new file session for one file, the refresh.
  bool ShowOpening(const FileOpening& opening);

  TelemetrySession session_;
  OpenedFiles files_{session_};
  QString program_directory_;
  QString settings_folder_;
  QString image_directory_;
  bool image_directory_configured_ = false;  // IMAGE_PATH given
  bool closing_ = false;                     // Close() has run
  QSize designed_client_;                    // the client area as designed, the smallest it gets
  RoomLayout room_;
  OpenFileDialog open_file_dialog_;
  std::unique_ptr<ScreenshotTaker> screenshot_taker_;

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
  QPushButton* screenshot_button_ = nullptr;
};

}  // namespace quorvel
