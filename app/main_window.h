// The decoder's main window: it holds the channel panel, the history chart,
// the record navigation and channel selection, the link box, the message
// line and the menus, and wires them together. The decoding state of the run
// is the TelemetrySession it owns; the parts read it through references.
//
// Every way in hands blocks to that session and then refreshes the display
// once: the live link after each arrival, the two File commands after the
// whole file. The outputs (CSV, report, screenshot) read the session, the
// panel and the file last opened.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/converter_lookup.h"
#include "app/frame_length_list.h"
#include "decode/session.h"
#include "input/kiss_tcp_link.h"
#include "input/pdu_log_reader.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quorvel {

class LiveInflux;
class LiveOutputs;
class LiveSids;

class ChannelPanel;
class ChannelSelection;
class HistoryChart;
class InfoDialog;
class LimitWatch;
class LinkBox;
class PlotCommands;
class RecentFiles;
class LinkHealth;
class LiveCapture;
class PassListDialog;
class RecordNavigator;
class ScreenshotTaker;
struct RecordingRead;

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
  // Pictures folder; see app/program_folders.h). The start-up runs here,
  // before the first show.
  explicit MainWindow(const QString& program_directory, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The decoding state of the run.
  TelemetrySession& session() { return session_; }
  const TelemetrySession& session() const { return session_; }

  // The parts.
  ChannelPanel& panel() const { return *panel_; }
  HistoryChart& chart() const { return *chart_; }
  RecordNavigator& navigator() const { return *navigator_; }
  ChannelSelection& selection() const { return *selection_; }
  LinkBox& linkBox() const { return *link_box_; }
  // The operator's limits (inactive without a limits file).
  LimitWatch& limitWatch() const { return *limit_watch_; }
  // The InfluxDB output of live records; null without INFLUX_URL in conf.ini.
  LiveInflux* liveInflux() const;
  // The SatNOGS DB output of live frames; null without SIDS_URL in conf.ini.
  LiveSids* liveSids() const;
  LinkHealth& linkHealth() const { return *link_health_; }
  LiveCapture& liveCapture() const;

  // Settings made at start-up.
  const QString& imageDirectory() const { return image_directory_; }
  // The folder conf.ini was read from (the program's folder without one).
  const QString& settingsFolder() const { return settings_folder_; }

  // The file last chosen through the File menu; empty until one is chosen.
  const QString& currentFilePath() const { return current_file_path_; }
  void setCurrentFilePath(const QString& path) { current_file_path_ = path; }

  // The live link (Winsock1) and the timer that shows its state (Timer1).
  KissTcpLink& link() const { return *live_link_; }
  QTimer* linkTimer() const;

  // Seams: the File commands ask this instead of a file dialog; the
  // screenshot looks for the converter here (its own folder, then the PATH,
  // by default).
  void setOpenFileDialog(OpenFileDialog dialog) { open_file_dialog_ = std::move(dialog); }
  void setConverterLookup(const ConverterLookup& lookup);

  // Refresh after a whole file has been read: the counter, the scroll bar's
  // maximum, channel 0 charted, then the record at the scroll position.
  void RefreshAfterFile();
  // Refresh after one live arrival (all of its blocks ingested): the counter
  // with the unmoved scroll position, the scroll bar's maximum, the newest
  // record, and the chart of the charted channel.
  void RefreshAfterLiveArrival();
  // Brings the statistics list up to date with the session.
  void SyncStatistics();
  // Writes the message line.
  void ShowMessage(const QString& text);

  // Reads a recording as if it had been chosen through the File menu: the
  // store is emptied, the file becomes the current file, its blocks are
  // ingested and the display is refreshed. A file that cannot be opened
  // changes nothing but the message line. False when it did not open.
  bool OpenKissFileAt(const QString& path);
  bool OpenTextFileAt(const QString& path);
  // Files given on the command line, dropped on the window or picked from
  // Recent Files, each read by its name (".kss", ".txt", else by content).
  // One file opens as its File command would. Several are read in order into
  // one set of records, the last readable one becoming the current file; the
  // message line names every file that could not be read. False when none
  // could be read (nothing changed then but the message line).
  bool OpenFiles(const QStringList& paths);
  // Recent Files' command: opens path, or takes it off the list with a
  // message when it no longer exists.
  void OpenRecentFile(const QString& path);
  RecentFiles& recentFiles() const { return *recent_files_; }
  QMenu* recentFilesMenu() const { return recent_menu_; }
  // The Plot menu, the captions' "Add to plot" and the plot window.
  PlotCommands& plotCommands() const { return *plot_commands_; }

  // The lengths of the frames of every file read so far (the newest ones),
  // one per line.
  const FrameLengthList& frameLengths() const { return frame_lengths_; }
  QString frameLengthText() const { return frame_lengths_.Text(); }
  // The number of blocks the session has counted, as text; "Label3" until
  // the first block.
  QString blockCountText() const;

  // Controls the input and output paths use.
  QWidget* clientArea() const { return client_area_; }
  QLineEdit* messageLine() const { return message_line_; }              // Text4
  QPushButton* screenshotButton() const { return screenshot_button_; }  // Command1
  QCheckBox* tcpClientBox() const;                                      // Check5
  QFrame* linkLamp() const;                                             // Shape2
  QLabel* linkLabel() const;                                            // Label2

  // Menu commands.
  QAction* openKissFileAction() const { return open_kiss_action_; }  // File > Open KISS File
  QAction* openTextFileAction() const { return open_text_action_; }  // File > Open Text File
  QAction* passesAction() const { return passes_action_; }           // File > Passes…
  QAction* exitAction() const { return exit_action_; }               // File > Exit
  QAction* writeCsvFileAction() const { return write_csv_action_; }  // TLM File > Write CSV File
  QAction* writeTlmFileAction() const { return write_tlm_action_; }  // TLM File > Write TLM File
  QAction* infoAction() const { return info_action_; }               // Info

  // The about dialog while it is open, else null.
  InfoDialog* infoDialog() const;
  // The pass list while it is open, else null.
  PassListDialog* passListDialog() const;
  // The folder the pass list opens with: the capture folder, or where
  // captures would go with capturing off.
  QString passFolder() const;

 public slots:
  // Ends the program at once: nothing is asked or saved.
  void Exit();
  // Shows the about dialog without blocking the window; there is only one.
  void ShowInfo();
  // File > Passes…: the pass list of the capture folder, without blocking
  // the window; there is only one, and showing it again lists afresh.
  void ShowPasses();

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
  // One live arrival: all of its blocks ingested, then one refresh.
  void ShowLiveBlocks(const quorvel::BlockList& blocks);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FillRecentFilesMenu();
  void BuildControls();
  void BuildMenus();
  void ReadConfiguration();
  void SetUpLimits(const std::optional<std::string>& configured);
  void ConnectCommands();
  QString AskForFile(const QString& title, const QString& filter);
  // After a file has been read: the frame lengths, the message line and the refresh.
  void ShowFileRead(const QString& path, const RecordingRead& read);

  TelemetrySession session_;
  QString program_directory_;
  QString settings_folder_;
  QString image_directory_;
  bool image_directory_configured_ = false;  // IMAGE_PATH given
  QString current_file_path_;
  PduLength pdu_length_;  // the packet length a log announced last; carries over
  FrameLengthList frame_lengths_;
  OpenFileDialog open_file_dialog_;
  std::unique_ptr<ScreenshotTaker> screenshot_taker_;
  std::unique_ptr<RecentFiles> recent_files_;
  PlotCommands* plot_commands_ = nullptr;
  QMenu* recent_menu_ = nullptr;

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

  QLineEdit* message_line_ = nullptr;
  QPushButton* screenshot_button_ = nullptr;

  QAction* open_kiss_action_ = nullptr;
  QAction* open_text_action_ = nullptr;
  QAction* passes_action_ = nullptr;
  QAction* exit_action_ = nullptr;
  QAction* write_csv_action_ = nullptr;
  QAction* write_tlm_action_ = nullptr;
  QAction* info_action_ = nullptr;

  QPointer<InfoDialog> info_dialog_;
  QPointer<PassListDialog> pass_list_;
};

}  // namespace quorvel
