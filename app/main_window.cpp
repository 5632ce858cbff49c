// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <utility>

#include "app/artwork.h"
#include "app/csv_export.h"
#include "app/file_drop.h"
#include "app/program_folders.h"
#include "app/settings_file.h"
#include "app/text_report.h"
#include "app/window_alarms.h"
#include "app/window_configuration.h"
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

// The filters of the two File commands.
const QString kKissFileFilter = QStringLiteral("Kiss Files (*.kss);;All Files (*.*)");
const QString kTextFileFilter = QStringLiteral("Text Files (*.txt);;All Files (*.*)");

QString AskWithFileDialog(QWidget* parent, const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

}  // namespace

MainWindow::MainWindow(const QString& program_directory, QWidget* parent)
    : QMainWindow(parent),
      program_directory_(program_directory),
      settings_folder_(program_directory),
      open_file_dialog_(AskWithFileDialog) {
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

  // Start-up, in this order: label the panel, the default folders, then the
  // rest of conf.ini.
  panel_->InitChannelPanel();
  screenshot_->SetDefaultImageFolder(DefaultImageFolder(program_directory_));
  live_->capture().SetFolder(DefaultCaptureFolder(program_directory_));
  settings_folder_ = settings.folder;
  ApplyConfiguration(
      settings, program_directory_,
      ConfiguredParts{*live_link_, *link_box_, *screenshot_, *live_, *limit_watch_, *plot_commands_, *alarms_,
                      [this](const QString& text) { ShowMessage(text); }, definition.problem});

  // The designed size is the smallest; a larger window gives its room to the
  // statistics list and the chart. The last run's size and place come back.
  const QSize designed(designed_client_.width(), designed_client_.height() + menuBar()->sizeHint().height());
  setMinimumSize(designed);
  resize(designed);
  RestoreWindowPlace(*this);
  new FileDrop(*this, [this](const QStringList& paths) { OpenFiles(paths); });
}

MainWindow::~MainWindow() {
  // The live outputs hold the link and the session; they go while both stand
  // (as children they would go after the members, and after the link).
  delete live_;
}

WindowParts MainWindow::parts() {
  return WindowParts{*client_area_, *panel_,         *chart_,         *navigator_,   *selection_,
                     *live_link_,   *link_box_,      *link_health_,   *limit_watch_, *alarms_,
                     *live_,        *plot_commands_, *packet_bytes_,  *menus_,       *message_line_,
                     *screenshot_,  files_,          settings_folder_};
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
  alarms_ = new WindowAlarms(*limit_watch_, *link_health_, panel_->decimalSeparator(), *this);
  live_->road().Plug(*alarms_);
  connect(link_box_->tcpClientBox(), &QCheckBox::clicked, link_health_, &LinkHealth::SetOn);
  // A line of the Limits tab clicked: its channel charted, its record shown.
  connect(limit_watch_, &LimitWatch::channelChosen, this, [this](ChannelIndex channel, std::size_t record) {
    selection_->SelectChannel(channel);
    if (record > 0) navigator_->scrollBar()->setValue(static_cast<int>(record));
  });

  screenshot_ = new ScreenshotButton(
      *client_area_, *this, [this] { return files_.currentPath(); },
      [this](const QString& text) { ShowMessage(text); });
  screenshot_->button()->setGeometry(twips.Rect(kScreenshotButton));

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
  room_.Add(screenshot_->button(), {.move_y = 1});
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
                                      [this] { return live_->passFolder(); },
                                      [this] { return session_.SharedDefinition(); },
                                  });
  files_.SetRecentFiles(&menus_->recentFiles());
  plot_commands_ = new PlotCommands(this, session_.store(), *panel_, *selection_,
                                    [this](const QString& text) { ShowMessage(text); });
  menus_->AddPlotMenu(plot_commands_->BuildMenu(menuBar()));
  // Exit ends the program as closing the window does (nothing is asked).
  connect(menus_->exit(), &QAction::triggered, this, &QWidget::close);
  // A cancelled file dialog changes nothing: the records, the display and
  // the file the exports are named after stay as they were.
  const auto ask_then = [this](const QString& title, const QString& filter,
                               bool (MainWindow::*open)(const QString&)) {
    return [=, this] {
      const QString path = open_file_dialog_ ? open_file_dialog_(this, title, filter) : QString();
      if (!path.isEmpty()) (this->*open)(path);
    };
  };
  connect(menus_->openKissFile(), &QAction::triggered, this,
          ask_then(QStringLiteral("Open KISS File"), kKissFileFilter, &MainWindow::OpenKissFileAt));
  connect(menus_->openTextFile(), &QAction::triggered, this,
          ask_then(QStringLiteral("Open Text File"), kTextFileFilter, &MainWindow::OpenTextFileAt));
  connect(menus_->writeCsvFile(), &QAction::triggered, this,
          [this] { ShowMessage(WriteCsvFile(session_, files_.currentPath(), panel_->decimalSeparator())); });
  connect(menus_->writeTlmFile(), &QAction::triggered, this, [this] {
    // A snapshot of the panel as it stands, not of the store.
    ShowMessage(WriteReport(files_.currentPath(), panel_->ShownRows(kReportChannelCount)));
  });
  connect(menus_->packetBytes(), &QAction::triggered, this, [this] { packet_bytes_->ShowBeside(*this); });
  connect(menus_->alarms(), &QAction::triggered, alarms_, &WindowAlarms::ShowAlarms);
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

bool MainWindow::OpenKissFileAt(const QString& path) { return ApplyOpening(files_.OpenKiss(path)); }

bool MainWindow::OpenTextFileAt(const QString& path) { return ApplyOpening(files_.OpenText(path)); }

bool MainWindow::OpenFiles(const QStringList& paths) { return ApplyOpening(files_.Open(paths)); }

bool MainWindow::ApplyOpening(const FileOpening& opening) {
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

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!std::exchange(closing_, true)) {
    KeepWindowPlace(*this);
    // The program ends with this window: every other one it opened (the plot
    // window, the pass list, the about dialog) closes with it, keeping what
    // it keeps on closing.
    for (QWidget* other : QApplication::topLevelWidgets()) {
      if (other != this && other->isVisible()) other->close();
    }
    // The live link ends as clearing "TCP client" ends it: its capture is
    // closed and named, and what still waits for InfluxDB or SatNOGS DB goes
    // to the unsent files, which are named.
    link_box_->SetTcpClient(false);
    live_->EndSession();
  }
  event->accept();
  QCoreApplication::quit();
}

}  // namespace quorvel
