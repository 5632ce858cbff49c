#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <string>

#include "app/artwork.h"
#include "app/configuration.h"
#include "app/csv_export.h"
#include "app/info_dialog.h"
#include "app/limit_watch.h"
#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/live_sids.h"
#include "app/pass_list_dialog.h"
#include "app/plot_commands.h"
#include "app/program_folders.h"
#include "app/recent_files.h"
#include "app/recording_files.h"
#include "app/screenshot.h"
#include "app/text_report.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/link_box.h"
#include "ui/link_health.h"
#include "ui/record_navigator.h"
#include "ui/twips.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// The window's area in twips; every control below is placed inside it.
constexpr TwipsRect kClient{0, 0, 11010, 10425};

// Top row.
constexpr TwipsRect kRxTimeCaption{3960, 120, 735, 255};  // Label4
constexpr TwipsRect kTcpClient{7080, 120, 1215, 255};     // Check5
constexpr TwipsRect kLinkLamp{8520, 180, 255, 135};       // Shape2
constexpr TwipsRect kLinkText{8880, 120, 2055, 255};      // Label2
// Bottom row.
constexpr TwipsRect kScreenshotButton{120, 9960, 495, 315};  // Command1
constexpr TwipsRect kMessageLine{720, 9960, 7335, 285};      // Text4, ends where the counter begins

QString NativeText(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

MainWindow::MainWindow(const QString& program_directory, QWidget* parent)
    : QMainWindow(parent), program_directory_(program_directory), settings_folder_(program_directory) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("QUORVEL-4 Telemetry Decoder (VELDRAK)"));
  setWindowIcon(AppIcon());
  // Fixed single border: no resizing, no minimise or maximise button, the
  // close box kept.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  BuildControls();
  BuildMenus();

  // Start-up, in this order: label the panel, the default image folder,
  // then conf.ini.
  panel_->InitChannelPanel();
  image_directory_ = DefaultImageFolder(program_directory_);
  live_capture_->SetFolder(DefaultCaptureFolder(program_directory_));
  ReadConfiguration();
  ConnectCommands();

  setFixedSize(client_area_->width(), client_area_->height() + menuBar()->sizeHint().height());
  CentreOnScreen(this);
  setAcceptDrops(true);
}

MainWindow::~MainWindow() {
  // Points the server has not taken yet are kept in a file, not lost.
  if (live_influx_ != nullptr) live_influx_->SaveUnsent();
  if (live_sids_ != nullptr) live_sids_->SaveUnsent();
}

QString MainWindow::UnsentPointsFolder() const {
  // Beside the captures, where the pass's raw frames are; when capturing is
  // off or its folder cannot be made, the program's folder, or the user's
  // data folder where that cannot be written.
  const QString folder = live_capture_->folder();
  if (!folder.isEmpty() && QDir().mkpath(folder)) return folder;
  if (CanWriteBeside(program_directory_)) return program_directory_;
  const QString data = UserDataFolder();
  QDir().mkpath(data);
  return data;
}

void MainWindow::BuildControls() {
  // The live link; conf.ini may point it elsewhere before it is first used.
  live_link_ = new KissTcpLink(this);
  live_link_->setObjectName(QStringLiteral("Winsock1"));

  client_area_ = new QWidget(this);
  client_area_->setObjectName(QStringLiteral("ClientArea"));
  SetBackground(client_area_, kWindowGrey);
  setCentralWidget(client_area_);
  const Twips twips = Twips::ForWidget(this);
  client_area_->setFixedSize(twips.Size(kClient.width, kClient.height));
  client_area_->setFont(DialogFont());

  const TelemetryStore& store = session_.store();
  panel_ = new ChannelPanel(client_area_, twips, store);
  chart_ = new HistoryChart(client_area_, twips, store);
  navigator_ = new RecordNavigator(client_area_, twips, store, *panel_);
  selection_ = new ChannelSelection(*panel_, *chart_, this);
  limit_watch_ = new LimitWatch(*panel_, *chart_, session_, this);

  auto* rx_caption = new QLabel(QStringLiteral("RX Time"), client_area_);
  rx_caption->setObjectName(QStringLiteral("Label4"));
  rx_caption->setGeometry(twips.Rect(kRxTimeCaption));

  link_box_ = new LinkBox(client_area_, *live_link_);
  link_box_->tcpClientBox()->setGeometry(twips.Rect(kTcpClient));
  link_box_->lamp()->setGeometry(twips.Rect(kLinkLamp));
  link_box_->stateLabel()->setGeometry(twips.Rect(kLinkText));
  link_health_ = new LinkHealth(panel_->tabControl(), panel_->tabBar(), *live_link_);
  live_capture_ = new LiveCapture(*live_link_, [this](const QString& text) { ShowMessage(text); }, this);

  screenshot_button_ = new QPushButton(QStringLiteral("S"), client_area_);
  screenshot_button_->setObjectName(QStringLiteral("Command1"));
  screenshot_button_->setGeometry(twips.Rect(kScreenshotButton));

  message_line_ = new QLineEdit(client_area_);
  message_line_->setObjectName(QStringLiteral("Text4"));
  message_line_->setReadOnly(true);
  message_line_->setFrame(false);
  SetBoxColour(message_line_, kWindowGrey);
  SetTextColour(message_line_, kQuietGrey);
  message_line_->setGeometry(twips.Rect(kMessageLine));
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setFont(DialogFont());

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  open_kiss_action_ = file->addAction(QStringLiteral("Open KISS File"));
  open_kiss_action_->setObjectName(QStringLiteral("MnOpenKISSFile"));
  open_text_action_ = file->addAction(QStringLiteral("Open Text File"));
  open_text_action_->setObjectName(QStringLiteral("MenuFileOpen"));
  passes_action_ = file->addAction(QStringLiteral("Passes\u2026"));
  passes_action_->setObjectName(QStringLiteral("MnuPasses"));
  recent_files_ = std::make_unique<RecentFiles>();
  recent_menu_ = file->addMenu(QStringLiteral("Recent Files"));
  recent_menu_->setObjectName(QStringLiteral("MnuRecentFiles"));
  connect(recent_menu_, &QMenu::aboutToShow, this, &MainWindow::FillRecentFilesMenu);
  FillRecentFilesMenu();
  // Exit stays the File menu's last item, as in every desktop program.
  exit_action_ = file->addAction(QStringLiteral("Exit"));
  exit_action_->setObjectName(QStringLiteral("MenuFileExit"));

  QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  write_csv_action_ = tlm->addAction(QStringLiteral("Write CSV File"));
  write_csv_action_->setObjectName(QStringLiteral("WriteCSVFile"));
  write_tlm_action_ = tlm->addAction(QStringLiteral("Write TLM File"));
  write_tlm_action_->setObjectName(QStringLiteral("WriteTLMFile"));

  // "Info" is a command on the menu bar itself, not a menu.
  info_action_ = bar->addAction(QStringLiteral("Info"));
  info_action_->setObjectName(QStringLiteral("MnuInfo"));

  // "Plot" stands after "TLM File".
  plot_commands_ = new PlotCommands(this, session_.store(), *panel_, *selection_,
                                    [this](const QString& text) { ShowMessage(text); });
  bar->insertMenu(info_action_, plot_commands_->BuildMenu(bar));

  connect(exit_action_, &QAction::triggered, this, &MainWindow::Exit);
  connect(info_action_, &QAction::triggered, this, &MainWindow::ShowInfo);
  connect(open_kiss_action_, &QAction::triggered, this, &MainWindow::OpenKissFile);
  connect(open_text_action_, &QAction::triggered, this, &MainWindow::OpenTextFile);
  connect(passes_action_, &QAction::triggered, this, &MainWindow::ShowPasses);
  connect(write_csv_action_, &QAction::triggered, this, &MainWindow::WriteCsvFile);
  connect(write_tlm_action_, &QAction::triggered, this, &MainWindow::WriteTlmFile);
}

void MainWindow::ConnectCommands() {
  // The live link connects where conf.ini said, once the operator ticks the box.
  connect(live_link_, &KissTcpLink::blocksArrived, this, &MainWindow::ShowLiveBlocks);
  connect(link_box_, &LinkBox::sessionStarted, this, [this] {
    drop_noted_ = false;
    limit_watch_->StartSession();
  });
  connect(limit_watch_, &LimitWatch::channelChosen, this, [this](int channel, std::size_t record) {
    selection_->SelectChannel(channel);
    if (record > 0) navigator_->scrollBar()->setValue(static_cast<int>(record));
  });
  connect(link_box_->tcpClientBox(), &QCheckBox::clicked, link_health_, &LinkHealth::SetOn);

  setConverterLookup(DefaultConverterLookup());
  connect(screenshot_button_, &QPushButton::clicked, this, &MainWindow::SaveScreenshot);

  open_file_dialog_ = [](QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
  };
}

void MainWindow::setConverterLookup(const ConverterLookup& lookup) {
  screenshot_taker_ = std::make_unique<ScreenshotTaker>(
      lookup, ScreenshotTaker::Hooks{[this](const QString& text) { ShowMessage(text); },
                                     [this] { ShowConverterNotFoundBox(this); }});
}

void MainWindow::ReadConfiguration() {
  // conf.ini beside the program, else in the user's configuration folder; a
  // relative path in it is taken from the folder it was read from.
  const QString path =
      FindSettingsFile(SettingsFolders(program_directory_), QLatin1String(kConfigurationFileName.data()));
  const std::optional<std::string> text =
      path.isEmpty() ? std::nullopt : ReadTextFile(QFile::encodeName(path).toStdString());
  if (!text) {  // no conf.ini: every setting keeps its default
    SetUpLimits(std::nullopt);
    return;
  }
  settings_folder_ = QFileInfo(path).absolutePath();
  const Configuration config = ParseConfiguration(*text);
  if (config.image_directory) {
    image_directory_ = QFile::decodeName(QByteArray::fromStdString(*config.image_directory));
    image_directory_configured_ = true;
  }
  if (config.tcp_server) live_link_->setRemoteHost(QString::fromStdString(*config.tcp_server));
  if (config.tcp_port) live_link_->setRemotePort(*config.tcp_port);
  if (config.screenshot_button) screenshot_button_->setVisible(*config.screenshot_button);
  if (config.link_text) link_box_->SetStateText(NativeText(*config.link_text));
  if (config.reconnect_seconds) live_link_->setReconnectSeconds(*config.reconnect_seconds);
  if (config.connect_timeout_seconds) live_link_->setConnectTimeoutSeconds(*config.connect_timeout_seconds);
  if (config.capture_path) live_capture_->SetFolder(PathFromSettings(settings_folder_, *config.capture_path));
  if (config.capture == false) live_capture_->SetFolder(QString());
  if (config.influx_url) {
    live_influx_ = new LiveInflux(QString::fromStdString(*config.influx_url),
                                  QString::fromStdString(config.station.value_or(std::string())),
                                  [this] { return UnsentPointsFolder(); }, this);
    connect(live_influx_, &LiveInflux::message, this, &MainWindow::ShowMessage);
    if (!live_influx_->problem().isEmpty()) ShowMessage(live_influx_->problem());
    link_health_->SetInfluxWaiting([this] { return live_influx_->waitingCount(); });
    // Clearing "TCP client" ends the live session: what waits goes to a file.
    connect(link_box_->tcpClientBox(), &QCheckBox::clicked, this, [this](bool on) {
      if (on) return;
      const QString note = live_influx_->SaveUnsent();
      if (!note.isEmpty()) ShowMessage(note);
    });
  }
  if (config.sids_url) {
    live_sids_ = new LiveSids(LiveSidsSettings{*config.sids_url, config.norad_id, config.callsign, config.latitude,
                                               config.longitude},
                              *live_link_, [this] { return UnsentPointsFolder(); }, this);
    connect(live_sids_, &LiveSids::message, this, &MainWindow::ShowMessage);
    if (!live_sids_->problem().isEmpty()) ShowMessage(live_sids_->problem());
    link_health_->SetSidsWaiting([this] { return live_sids_->waitingCount(); });
    // Clearing "TCP client" ends the live session: what waits goes to a file.
    connect(link_box_->tcpClientBox(), &QCheckBox::clicked, this, [this](bool on) {
      if (on) return;
      const QString note = live_sids_->SaveUnsent();
      if (!note.isEmpty()) ShowMessage(note);
    });
  }
  SetUpLimits(config.limits_file);
}

void MainWindow::SetUpLimits(const std::optional<std::string>& configured) {
  const QString path = LimitWatch::ChosenFile(SettingsFolders(program_directory_), settings_folder_, configured);
  if (path.isEmpty()) return;
  const QString problem = limit_watch_->Load(path);
  if (!problem.isEmpty()) ShowMessage(problem);
  plot_commands_->SetLimits(limit_watch_->table());
}

QTimer* MainWindow::linkTimer() const { return link_box_->pollTimer(); }
QCheckBox* MainWindow::tcpClientBox() const { return link_box_->tcpClientBox(); }
QFrame* MainWindow::linkLamp() const { return link_box_->lamp(); }
QLabel* MainWindow::linkLabel() const { return link_box_->stateLabel(); }

QString MainWindow::blockCountText() const {
  // Before the first block: the caption the counter has carried from the start.
  if (session_.BlockCount() == 0) return QStringLiteral("Label3");
  return QString::number(session_.BlockCount());
}

void MainWindow::SyncStatistics() {
  panel_->SyncStatistics(session_.statistics_lines(), session_.statistics_lines_added());
}

void MainWindow::RefreshAfterFile() {
  SyncStatistics();
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  selection_->SelectChannel(0);  // ticks Option1(0) as well
  navigator_->ScrollChanged();
  plot_commands_->RecordsReplaced();
}

void MainWindow::RefreshAfterLiveArrival() {
  SyncStatistics();
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  panel_->ShowRecord(static_cast<long>(session_.RecordCount()));
  selection_->RedrawChart();
  plot_commands_->RecordsAdded();
}

void MainWindow::ShowMessage(const QString& text) { message_line_->setText(text); }

QString MainWindow::AskForFile(const QString& title, const QString& filter) {
  return open_file_dialog_ ? open_file_dialog_(this, title, filter) : QString();
}

void MainWindow::OpenKissFile() {
  // A cancelled dialog changes nothing: the records, the display and the
  // file the exports are named after stay as they were.
  const QString path = AskForFile(QStringLiteral("Open KISS File"), kKissFileFilter);
  if (!path.isEmpty()) LoadKissFile(path);
}

void MainWindow::OpenTextFile() {
  const QString path = AskForFile(QStringLiteral("Open Text File"), kTextFileFilter);
  if (!path.isEmpty()) LoadTextFile(path);
}

bool MainWindow::LoadKissFile(const QString& path) {
  const RecordingRead read = ReadKissRecording(path, session_);
  ShowFileRead(path, read);
  return read.opened;
}

bool MainWindow::LoadTextFile(const QString& path) {
  const RecordingRead read = ReadHexDumpLog(path, session_, pdu_length_);
  ShowFileRead(path, read);
  return read.opened;
}

bool MainWindow::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return false;
  if (paths.size() == 1) {
    const RecordingRead read = ReadRecordingByName(paths.front(), session_, pdu_length_, true);
    ShowFileRead(paths.front(), read);
    return read.opened;
  }
  // The first file that can be read replaces the records; the others add to them.
  QString last_opened;
  QStringList notes;
  QStringList failures;
  int opened = 0;
  for (const QString& path : paths) {
    const RecordingRead read = ReadRecordingByName(path, session_, pdu_length_, opened == 0);
    if (!read.opened) {
      failures.append(read.note);
      continue;
    }
    ++opened;
    last_opened = path;
    frame_lengths_.Append(read.frame_lengths);
    if (recent_files_) recent_files_->Add(path);
    if (!read.note.isEmpty()) notes.append(QFileInfo(path).fileName() + QStringLiteral(": ") + read.note);
  }
  QString message;
  if (opened > 0) {
    current_file_path_ = last_opened;
    drop_noted_ = false;
    message = QStringLiteral("%1 of %2 files read, %3 records, last %4")
                  .arg(opened)
                  .arg(paths.size())
                  .arg(session_.RecordCount())
                  .arg(last_opened);
  }
  for (const QString& part : notes + failures) {
    if (!message.isEmpty()) message += QStringLiteral("; ");
    message += part;
  }
  ShowMessage(message);
  if (opened > 0) RefreshAfterFile();
  return opened > 0;
}

void MainWindow::OpenRecentFile(const QString& path) {
  if (!QFileInfo::exists(path)) {
    recent_files_->Remove(path);
    FillRecentFilesMenu();
    ShowMessage(path + QStringLiteral(" no longer exists; it has been removed from Recent Files"));
    return;
  }
  OpenFiles({path});
}

void MainWindow::FillRecentFilesMenu() {
  recent_menu_->clear();
  for (const QString& path : recent_files_->paths()) {
    QAction* action = recent_menu_->addAction(path);
    connect(action, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  OpenFiles(paths);
}

void MainWindow::ShowFileRead(const QString& path, const RecordingRead& read) {
  if (!read.opened) {
    ShowMessage(read.note);  // why: the records and the current file stay as they were
    return;
  }
  current_file_path_ = path;
  drop_noted_ = false;  // the store was emptied: a new file session
  if (recent_files_) recent_files_->Add(path);
  frame_lengths_.Append(read.frame_lengths);
  limit_watch_->StartSession();
  limit_watch_->NoteNewest(session_.RecordCount(), false);
  ShowMessage(read.note.isEmpty() ? path : path + QStringLiteral(": ") + read.note);
  RefreshAfterFile();
}

void MainWindow::WriteCsvFile() {
  ShowMessage(quorvel::WriteCsvFile(session_, current_file_path_, panel_->decimalSeparator()));
}

void MainWindow::WriteTlmFile() {
  // A snapshot of the panel as it stands, not of the store.
  ShowMessage(WriteReport(current_file_path_, panel_->ShownRows(kReportChannelCount)));
}

void MainWindow::SaveScreenshot() {
  // The Pictures folder an installed program falls back to is made at its
  // first screenshot; a folder conf.ini names must exist already.
  if (!image_directory_configured_ && !current_file_path_.isEmpty()) QDir().mkpath(image_directory_);
  // The client area as the operator sees it, the chart's "B" box included,
  // without the "S" button that takes the picture.
  screenshot_taker_->Take(*client_area_, {screenshot_button_}, current_file_path_, image_directory_);
}

void MainWindow::ShowLinkState() { link_box_->ShowLinkState(); }

void MainWindow::ShowLiveBlocks(const BlockList& blocks) {
  std::size_t dropped = 0;
  // The records take the arrival's receive time, the one a capture keeps.
  const std::uint64_t receive_ms = live_link_->lastArrivalMillis();
  std::size_t added = 0;
  for (const Bytes& block : blocks) {
    const IngestResult r = session_.Ingest(block, receive_ms);
    if (r.master_channel_counts) link_health_->NoteFrameCounts(*r.master_channel_counts);
    dropped += r.records_dropped;
    added += r.records_added;
    if (live_influx_ != nullptr) {
      const std::size_t count = session_.RecordCount();
      for (std::size_t n = count - r.records_added + 1; n <= count; ++n) live_influx_->Add(session_.store().record(n));
    }
  }
  if (dropped > 0 && !drop_noted_) {
    drop_noted_ = true;
    ShowMessage(QStringLiteral("the store is full: older records are being dropped to keep the newest %1")
                    .arg(session_.store().capacity()));
  }
  const QString red = limit_watch_->NoteNewest(added, true);
  if (!red.isEmpty()) ShowMessage(red);
  RefreshAfterLiveArrival();
}

void MainWindow::Exit() { QCoreApplication::exit(0); }

InfoDialog* MainWindow::infoDialog() const { return info_dialog_.data(); }

PassListDialog* MainWindow::passListDialog() const { return pass_list_.data(); }

QString MainWindow::passFolder() const {
  const QString folder = live_capture_->folder();
  return folder.isEmpty() ? DefaultCaptureFolder(program_directory_) : folder;
}

void MainWindow::ShowPasses() {
  if (pass_list_.isNull()) {
    pass_list_ = new PassListDialog(limit_watch_->table(), this);
    pass_list_->setAttribute(Qt::WA_DeleteOnClose);
    // One pass opens as Open KISS File opens it (a .txt one as Open Text
    // File); several are read together, as files given on the command line.
    connect(pass_list_, &PassListDialog::openRequested, this, [this](const QStringList& paths) { OpenFiles(paths); });
    pass_list_->ScanFolder(passFolder());
  } else {
    pass_list_->SetLimits(limit_watch_->table());
    pass_list_->ScanFolder(pass_list_->folder());
  }
  pass_list_->show();
  pass_list_->raise();
  pass_list_->activateWindow();
}

void MainWindow::ShowInfo() {
  if (info_dialog_.isNull()) {
    info_dialog_ = new InfoDialog(this);
    info_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  info_dialog_->show();
  info_dialog_->raise();
  info_dialog_->activateWindow();
}

}  // namespace quorvel
