// The decoder's main window: it holds the channel panel, the history chart,
// the record navigation and channel selection, the link and message controls
// and the menus, and wires them together. The decoding state of the run is
// the TelemetrySession it owns; the parts read it through references.
//
// The input paths (live link, the two file readers) and the outputs (CSV,
// report, screenshot) attach to this window through the accessors below.
// Their menu items and controls are in place but stay disabled until the
// command behind them is connected (enable them when wiring them in).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "decode/session.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class ChannelPanel;
class ChannelSelection;
class HistoryChart;
class InfoDialog;
class RecordNavigator;

// Where the live link connects: set at start-up from conf.ini.
struct LinkSettings {
  std::string host = "127.0.0.1";  // the local machine
  int port = 8100;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // program_directory: the folder of the executable, without a trailing
  // separator; conf.ini is read from there and screenshots go there unless
  // conf.ini says otherwise. The start-up runs here, before the first show.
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

  // Settings made at start-up.
  const QString& programDirectory() const { return program_directory_; }
  const QString& imageDirectory() const { return image_directory_; }
  const LinkSettings& linkSettings() const { return link_; }

  // The file last chosen through the File menu; empty until one is chosen.
  const QString& currentFilePath() const { return current_file_path_; }
  void setCurrentFilePath(const QString& path) { current_file_path_ = path; }

  // Refresh after a whole file has been read: the counter, the scroll bar's
  // maximum, channel 0 charted, then the record at the scroll position.
  void RefreshAfterFile();
  // Refresh after one live arrival (all of its blocks ingested): the counter
  // with the unmoved scroll position, the scroll bar's maximum, the newest
  // record, and the chart of the charted channel.
  void RefreshAfterLiveArrival();
  // Brings the statistics list and the block count up to date with the session.
  void SyncStatistics();
  // Writes the message line.
  void ShowMessage(const QString& text);

  // Controls the input and output paths use.
  QWidget* clientArea() const { return client_; }
  QLineEdit* messageLine() const { return message_line_; }              // Text4
  QPlainTextEdit* frameLengthList() const { return frame_lengths_; }    // Text5
  QLabel* blockCountLabel() const { return block_count_; }              // Label3
  QLabel* pictureBuffer() const { return picture_buffer_; }             // Picture2
  QPushButton* screenshotButton() const { return screenshot_button_; }  // Command1
  QCheckBox* tcpClientBox() const { return tcp_client_; }               // Check5
  QFrame* linkLamp() const { return link_lamp_; }                       // Shape2
  QLabel* linkLabel() const { return link_label_; }                     // Label2

  // Menu commands.
  QAction* openKissFileAction() const { return open_kiss_; }  // File > Open KISS File
  QAction* openTextFileAction() const { return open_text_; }  // File > Open Text File
  QAction* exitAction() const { return exit_; }               // File > Exit
  QAction* writeCsvFileAction() const { return write_csv_; }  // TLM File > Write CSV File
  QAction* writeTlmFileAction() const { return write_tlm_; }  // TLM File > Write TLM File
  QAction* infoAction() const { return info_; }               // Info

  // The about dialog while it is open, else null.
  InfoDialog* infoDialog() const;

 public slots:
  // Ends the program at once: nothing is asked or saved.
  void Exit();
  // Shows the about dialog without blocking the window; there is only one.
  void ShowInfo();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void ReadConfiguration();
  void SetUpPictureBuffer();

  TelemetrySession session_;
  QString program_directory_;
  QString image_directory_;
  QString current_file_path_;
  LinkSettings link_;

  QWidget* client_ = nullptr;
  ChannelPanel* panel_ = nullptr;
  HistoryChart* chart_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  ChannelSelection* selection_ = nullptr;

  QLineEdit* message_line_ = nullptr;
  QPlainTextEdit* frame_lengths_ = nullptr;
  QLabel* block_count_ = nullptr;
  QLabel* picture_buffer_ = nullptr;
  QPushButton* screenshot_button_ = nullptr;
  QCheckBox* tcp_client_ = nullptr;
  QFrame* link_lamp_ = nullptr;
  QLabel* link_label_ = nullptr;

  QAction* open_kiss_ = nullptr;
  QAction* open_text_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* write_csv_ = nullptr;
  QAction* write_tlm_ = nullptr;
  QAction* info_ = nullptr;

  QPointer<InfoDialog> info_dialog_;
};

}  // namespace quorvel
