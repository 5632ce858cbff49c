// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <cstdio>

#include "app/artwork.h"
#include "app/csv_export.h"
#include "app/limit_watch.h"
#include "app/live_capture.h"
#include "app/live_outputs.h"
#include "app/plot_commands.h"
#include "app/program_folders.h"
#include "app/screenshot.h"
#include "app/text_report.h"
#include "app/window_configuration.h"
#include "app/window_menus.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/link_box.h"
#include "ui/link_health.h"
#include "ui/message_line.h"
#include "ui/packet_bytes_window.h"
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

// The window's size, place and state (maximised or not) between runs.
constexpr auto kSettingsGeometry = "window/geometry";

}  // namespace

MainWindow::MainWindow(const QString& program_directory, QWidget* parent)
    : QMainWindow(parent), program_directory_(program_directory), settings_folder_(program_directory) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("QUORVEL-4 Telemetry Decoder (VELDRAK)"));
  setWindowIcon(AppIcon());

  // conf.ini is read first: the telemetry definition it names decides the
  // cells of the panel and everything that reads the records.
  const WindowConfiguration settings = ReadWindowConfiguration(program_directory_);
  ConfiguredDefinition definition = ReadConfiguredDefinition(settings);
  session_.SetDefinition(std::move(definition.definition));

  BuildControls();
  BuildMenus();
  chart_->RestoreMode();

  // Start-up, in this order: label the panel, the default image folder,
  // then the rest of conf.ini.
  panel_->InitChannelPanel();
  image_directory_ = DefaultImageFolder(program_directory_);
  live_->capture().SetFolder(DefaultCaptureFolder(program_directory_));
  settings_folder_ = settings.folder;
  ApplyConfiguration(settings, program_directory_,
                     ConfiguredParts{*live_link_, *link_box_, *screenshot_button_, *live_, *limit_watch_,
                                     *plot_commands_, image_directory_, image_directory_configured_,
                                     [this](const QString& text) { ShowMessage(text); }, definition.problem});
  ConnectCommands();

  // The designed size is the smallest; a larger window gives its room to the
  // statistics list and the chart. The last run's size and place come back.
  const QSize designed(designed_client_.width(), designed_client_.height() + menuBar()->sizeHint().height());
  setMinimumSize(designed);
  resize(designed);
  const QByteArray geometry = QSettings().value(QLatin1String(kSettingsGeometry)).toByteArray();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) CentreOnScreen(this);
  setAcceptDrops(true);
}

MainWindow::~MainWindow() {
  // The live outputs hold the link and the session; they go while both stand
  // (as children they would go after the members, and after the link).
  delete live_;
}

QAction* MainWindow::openKissFileAction() const { return menus_->openKissFile(); }
QAction* MainWindow::openTextFileAction() const { return menus_->openTextFile(); }
QAction* MainWindow::passesAction() const { return menus_->passes(); }
QAction* MainWindow::exitAction() const { return menus_->exit(); }
QAction* MainWindow::writeCsvFileAction() const { return menus_->writeCsvFile(); }
QAction* MainWindow::writeTlmFileAction() const { return menus_->writeTlmFile(); }
QAction* MainWindow::infoAction() const { return menus_->info(); }
QAction* MainWindow::packetBytesAction() const { return menus_->packetBytes(); }
LiveInflux* MainWindow::liveInflux() const { return live_->influx(); }
LiveSids* MainWindow::liveSids() const { return live_->sids(); }
LiveCapture& MainWindow::liveCapture() const { return live_->capture(); }

void MainWindow::BuildControls() {
  // The live link; conf.ini may point it elsewhere before it is first used.
  live_link_ = new KissTcpLink(this);
  live_link_->setObjectName(QStringLiteral("Winsock1"));

  client_area_ = new QWidget(this);
  client_area_->setObjectName(QStringLiteral("ClientArea"));
  SetBackground(client_area_, kWindowGrey);
  setCentralWidget(client_area_);
  const Twips twips = Twips::ForWidget(this);
  designed_client_ = twips.Size(kClient.width, kClient.height);
  client_area_->setMinimumSize(designed_client_);
  client_area_->resize(designed_client_);
  client_area_->setFont(DialogFont());

  const TelemetryStore& store = session_.store();
  panel_ = new ChannelPanel(client_area_, twips, store, session_.SharedDefinition());
  chart_ = new HistoryChart(client_area_, twips, store, session_.definition().onboardTimeChannel());
  navigator_ = new RecordNavigator(client_area_, twips, store, *panel_);
  selection_ = new ChannelSelection(*panel_, *chart_, this);
  limit_watch_ = new LimitWatch(*panel_, *chart_, session_, this);
  packet_bytes_ = new PacketBytesWindow(panel_->decimalSeparator(), session_.SharedDefinition(), this);
  connect(panel_, &ChannelPanel::recordOnView, packet_bytes_, &PacketBytesWindow::ShowRecord);
  connect(selection_, &ChannelSelection::channelSelected, packet_bytes_, &PacketBytesWindow::SetChannel);
  connect(packet_bytes_, &PacketBytesWindow::channelClicked, selection_, &ChannelSelection::SelectChannel);

  auto* rx_caption = new QLabel(QStringLiteral("RX Time"), client_area_);
  rx_caption->setObjectName(QStringLiteral("Label4"));
  rx_caption->setGeometry(twips.Rect(kRxTimeCaption));

  link_box_ = new LinkBox(client_area_, *live_link_);
  link_box_->tcpClientBox()->setGeometry(twips.Rect(kTcpClient));
  link_box_->lamp()->setGeometry(twips.Rect(kLinkLamp));
  link_box_->stateLabel()->setGeometry(twips.Rect(kLinkText));
  link_health_ = new LinkHealth(panel_->tabControl(), panel_->tabBar(), *live_link_);
  live_ = new LiveOutputs(
      *live_link_, session_, *link_health_, *limit_watch_, [this] { RefreshAfterLiveArrival(); },
      [this](const QString& text) { ShowMessage(text); }, program_directory_, this);
  live_->FollowLinkBox(*link_box_);

  screenshot_button_ = new QPushButton(QStringLiteral("S"), client_area_);
  screenshot_button_->setObjectName(QStringLiteral("Command1"));
  screenshot_button_->setGeometry(twips.Rect(kScreenshotButton));

  message_line_ = new MessageLine(client_area_);
  message_line_->setObjectName(QStringLiteral("Text4"));
  message_line_->setReadOnly(true);
  message_line_->setFrame(false);
  SetBoxColour(message_line_, kWindowGrey);
  SetTextColour(message_line_, kQuietGrey);
  message_line_->setGeometry(twips.Rect(kMessageLine));

  // Extra room: half the height to the tab control (the statistics list),
  // half to the chart, all the width to both; the bottom row keeps to the
  // bottom, the counter and scroll bar to the right edge. The top row and
  // the cells stay where they are, and what lies beyond the right edge
  // (the reserve cell) stays beyond it.
  room_.Add(panel_->tabControl(), {.grow_x = 1, .grow_y = 0.5});
  room_.Add(chart_->frame(), {.move_y = 0.5, .grow_x = 1, .grow_y = 0.5});
  room_.Add(screenshot_button_, {.move_y = 1});
  room_.Add(message_line_, {.move_y = 1, .grow_x = 1});
  room_.Add(navigator_->counter(), {.move_x = 1, .move_y = 1});
  room_.Add(navigator_->scrollBar(), {.move_x = 1, .move_y = 1});
  for (QWidget* child : client_area_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->x() >= designed_client_.width()) room_.Add(child, {.move_x = 1});
  }
  client_area_->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_area_ && event->type() == QEvent::Resize)
    room_.Apply(client_area_->size() - designed_client_);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::BuildMenus() {
  menus_ = new WindowMenus(*this, WindowMenus::Hooks{
                                      [this](const QStringList& paths) { OpenFiles(paths); },
                                      [this](const QString& text) { ShowMessage(text); },
                                      [this] { return limit_watch_->table(); },
                                      [this] { return passFolder(); },
                                      [this] { return session_.SharedDefinition(); },
                                  });
  files_.SetRecentFiles(&menus_->recentFiles());
  plot_commands_ = new PlotCommands(this, session_.store(), *panel_, *selection_,
                                    [this](const QString& text) { ShowMessage(text); });
  menus_->AddPlotMenu(plot_commands_->BuildMenu(menuBar()));
  connect(menus_->exit(), &QAction::triggered, this, &MainWindow::Exit);
  connect(menus_->openKissFile(), &QAction::triggered, this, &MainWindow::OpenKissFile);
  connect(menus_->openTextFile(), &QAction::triggered, this, &MainWindow::OpenTextFile);
  connect(menus_->writeCsvFile(), &QAction::triggered, this, &MainWindow::WriteCsvFile);
  connect(menus_->writeTlmFile(), &QAction::triggered, this, &MainWindow::WriteTlmFile);
  connect(menus_->packetBytes(), &QAction::triggered, this, &MainWindow::ShowPacketBytes);
}

void MainWindow::ConnectCommands() {
  // The live link connects where conf.ini said, once the operator ticks the box.
  connect(limit_watch_, &LimitWatch::channelChosen, this, [this](ChannelIndex channel, std::size_t record) {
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

QTimer* MainWindow::linkTimer() const { return link_box_->pollTimer(); }
QCheckBox* MainWindow::tcpClientBox() const { return link_box_->tcpClientBox(); }
QFrame* MainWindow::linkLamp() const { return link_box_->lamp(); }
QLabel* MainWindow::linkLabel() const { return link_box_->stateLabel(); }

QString MainWindow::blockCountText() const {
  // Before the first block: the caption the counter has carried from the start.
  if (session_.BlockCount() == 0) return QStringLiteral("Label3");
  return QString::number(session_.BlockCount());
}

void MainWindow::RefreshAfterFile() {
  panel_->SyncStatistics(session_.statistics_lines(), session_.statistics_lines_added());
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  selection_->SelectChannel(0);  // ticks Option1(0) as well
  navigator_->ScrollChanged();
  plot_commands_->RecordsReplaced();
}

void MainWindow::RefreshAfterLiveArrival() {
  panel_->SyncStatistics(session_.statistics_lines(), session_.statistics_lines_added());
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  panel_->ShowRecord(static_cast<long>(session_.RecordCount()));
  selection_->RedrawChart();
  plot_commands_->RecordsAdded();
}

void MainWindow::ShowMessage(const QString& text) {
  message_line_->setText(text);
  // After the window has closed nobody reads the message line: what the
  // closing says (the capture closed, the unsent files) goes to standard
  // error too.
  if (closing_) std::fprintf(stderr, "quorvel-decoder: %s\n", text.toLocal8Bit().constData());
}

QString MainWindow::AskForFile(const QString& title, const QString& filter) {
  return open_file_dialog_ ? open_file_dialog_(this, title, filter) : QString();
}

void MainWindow::OpenKissFile() {
  // A cancelled dialog changes nothing: the records, the display and the
  // file the exports are named after stay as they were.
  const QString path = AskForFile(QStringLiteral("Open KISS File"), kKissFileFilter);
  if (!path.isEmpty()) OpenKissFileAt(path);
}

void MainWindow::OpenTextFile() {
  const QString path = AskForFile(QStringLiteral("Open Text File"), kTextFileFilter);
  if (!path.isEmpty()) OpenTextFileAt(path);
}

bool MainWindow::OpenKissFileAt(const QString& path) { return ShowOpening(files_.OpenKiss(path)); }

bool MainWindow::OpenTextFileAt(const QString& path) { return ShowOpening(files_.OpenText(path)); }

bool MainWindow::OpenFiles(const QStringList& paths) { return ShowOpening(files_.Open(paths)); }

bool MainWindow::ShowOpening(const FileOpening& opening) {
  if (!opening.opened && opening.message.isEmpty()) return false;  // nothing asked
  ShowMessage(opening.message);
  if (!opening.opened) return false;
  if (opening.one_file) {
    // The store was emptied: a new file session.
    live_->StartSession();
    limit_watch_->NoteNewest(session_.RecordCount(), false);
  } else {
    live_->ForgetFullStore();
  }
  RefreshAfterFile();
  return true;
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

void MainWindow::WriteCsvFile() {
  ShowMessage(quorvel::WriteCsvFile(session_, files_.currentPath(), panel_->decimalSeparator()));
}

void MainWindow::WriteTlmFile() {
  // A snapshot of the panel as it stands, not of the store.
  ShowMessage(WriteReport(files_.currentPath(), panel_->ShownRows(kReportChannelCount)));
}

void MainWindow::SaveScreenshot() {
  // The Pictures folder an installed program falls back to is made at its
  // first screenshot; a folder conf.ini names must exist already.
  if (!image_directory_configured_ && !files_.currentPath().isEmpty()) QDir().mkpath(image_directory_);
  // The client area as the operator sees it, the chart's "B" box included,
  // without the "S" button that takes the picture.
  screenshot_taker_->Take(*client_area_, {screenshot_button_}, files_.currentPath(), image_directory_);
}

void MainWindow::ShowLinkState() { link_box_->ShowLinkState(); }

void MainWindow::ShowLiveBlocks(const BlockList& blocks) { live_->road().TakeBlocks(blocks); }

void MainWindow::Exit() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  Close();
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::Close() {
  if (closing_) return;
  closing_ = true;
  QSettings().setValue(QLatin1String(kSettingsGeometry), saveGeometry());
  // The program ends with this window: every other one it opened (the plot
  // window, the pass list, the about dialog) closes with it, keeping what it
  // keeps on closing.
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other != this && other->isVisible()) other->close();
  }
  // The live link ends as clearing "TCP client" ends it: its capture is
  // closed and named, and what still waits for InfluxDB or SatNOGS DB goes
  // to the unsent files, which are named.
  link_box_->SetTcpClient(false);
  live_->EndSession();
}

InfoDialog* MainWindow::infoDialog() const { return menus_->infoDialog(); }
PassListDialog* MainWindow::passListDialog() const { return menus_->passListDialog(); }
RecentFiles& MainWindow::recentFiles() const { return menus_->recentFiles(); }
QMenu* MainWindow::recentFilesMenu() const { return menus_->recentFilesMenu(); }
void MainWindow::ShowPasses() { menus_->ShowPasses(); }
void MainWindow::ShowInfo() { menus_->ShowInfo(); }
void MainWindow::ShowPacketBytes() { packet_bytes_->ShowBeside(*this); }

QString MainWindow::passFolder() const {
  const QString folder = live_->capture().folder();
  return folder.isEmpty() ? DefaultCaptureFolder(program_directory_) : folder;
}

}  // namespace quorvel
