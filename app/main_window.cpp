#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/artwork.h"
#include "app/configuration.h"
#include "app/csv_export.h"
#include "app/info_dialog.h"
#include "app/recording_files.h"
#include "app/screenshot.h"
#include "app/text_report.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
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
// Hidden holders, beyond the right edge.
constexpr TwipsRect kFrameLengths{11760, 5280, 1215, 1215};  // Text5
constexpr TwipsRect kBlockCount{11760, 3960, 1215, 255};     // Label3
constexpr TwipsRect kPictureBuffer{14640, 360, 1215, 1215};  // Picture2

QString NativeText(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

MainWindow::MainWindow(const QString& program_directory, QWidget* parent)
    : QMainWindow(parent), program_directory_(program_directory) {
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
  // conf.ini, then the hidden picture buffer.
  panel_->InitChannelPanel();
  image_directory_ = program_directory_ + QDir::separator();
  ReadConfiguration();
  SetUpPictureBuffer();
  ConnectCommands();

  setFixedSize(client_->width(), client_->height() + menuBar()->sizeHint().height());
  CentreOnScreen(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  // The live link; conf.ini may point it elsewhere before it is first used.
  live_link_ = new KissTcpLink(this);
  live_link_->setObjectName(QStringLiteral("Winsock1"));

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  SetBackground(client_, kWindowGrey);
  setCentralWidget(client_);
  const Twips twips = Twips::ForWidget(this);
  client_->setFixedSize(twips.Size(kClient.width, kClient.height));
  client_->setFont(DialogFont());

  const TelemetryStore& store = session_.store();
  panel_ = new ChannelPanel(client_, twips, store);
  chart_ = new HistoryChart(client_, twips, store);
  navigator_ = new RecordNavigator(client_, twips, store, *panel_);
  selection_ = new ChannelSelection(*panel_, *chart_, this);

  auto* rx_caption = new QLabel(QStringLiteral("RX Time"), client_);
  rx_caption->setObjectName(QStringLiteral("Label4"));
  rx_caption->setGeometry(twips.Rect(kRxTimeCaption));

  tcp_client_ = new QCheckBox(QStringLiteral("TCP client"), client_);
  tcp_client_->setObjectName(QStringLiteral("Check5"));
  tcp_client_->setGeometry(twips.Rect(kTcpClient));

  link_lamp_ = new QFrame(client_);
  link_lamp_->setObjectName(QStringLiteral("Shape2"));
  link_lamp_->setFrameShape(QFrame::Box);
  link_lamp_->setLineWidth(1);
  SetBackground(link_lamp_, kLampOff);
  link_lamp_->setGeometry(twips.Rect(kLinkLamp));

  link_label_ = new QLabel(client_);
  link_label_->setObjectName(QStringLiteral("Label2"));
  SetTextColour(link_label_, kQuietGrey);
  link_label_->setGeometry(twips.Rect(kLinkText));

  screenshot_button_ = new QPushButton(QStringLiteral("S"), client_);
  screenshot_button_->setObjectName(QStringLiteral("Command1"));
  screenshot_button_->setGeometry(twips.Rect(kScreenshotButton));

  message_line_ = new QLineEdit(client_);
  message_line_->setObjectName(QStringLiteral("Text4"));
  message_line_->setReadOnly(true);
  message_line_->setFrame(false);
  SetBoxColour(message_line_, kWindowGrey);
  SetTextColour(message_line_, kQuietGrey);
  message_line_->setGeometry(twips.Rect(kMessageLine));

  frame_lengths_ = new QPlainTextEdit(client_);
  frame_lengths_->setObjectName(QStringLiteral("Text5"));
  frame_lengths_->setReadOnly(true);
  // Nothing reads the list during the run; it keeps the newest lines only, so
  // a long run of files does not grow it without bound.
  frame_lengths_->setMaximumBlockCount(static_cast<int>(TelemetrySession::kMaxStatisticsLines));
  frame_lengths_->setGeometry(twips.Rect(kFrameLengths));

  block_count_ = new QLabel(QStringLiteral("Label3"), client_);
  block_count_->setObjectName(QStringLiteral("Label3"));
  block_count_->setGeometry(twips.Rect(kBlockCount));

  picture_buffer_ = new QLabel(client_);
  picture_buffer_->setObjectName(QStringLiteral("Picture2"));
  picture_buffer_->setGeometry(twips.Rect(kPictureBuffer));
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setFont(DialogFont());

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  open_kiss_ = file->addAction(QStringLiteral("Open KISS File"));
  open_kiss_->setObjectName(QStringLiteral("MnOpenKISSFile"));
  open_text_ = file->addAction(QStringLiteral("Open Text File"));
  open_text_->setObjectName(QStringLiteral("MenuFileOpen"));
  exit_ = file->addAction(QStringLiteral("Exit"));
  exit_->setObjectName(QStringLiteral("MenuFileExit"));

  QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  write_csv_ = tlm->addAction(QStringLiteral("Write CSV File"));
  write_csv_->setObjectName(QStringLiteral("WriteCSVFile"));
  write_tlm_ = tlm->addAction(QStringLiteral("Write TLM File"));
  write_tlm_->setObjectName(QStringLiteral("WriteTLMFile"));

  // "Info" is a command on the menu bar itself, not a menu.
  info_ = bar->addAction(QStringLiteral("Info"));
  info_->setObjectName(QStringLiteral("MnuInfo"));

  connect(exit_, &QAction::triggered, this, &MainWindow::Exit);
  connect(info_, &QAction::triggered, this, &MainWindow::ShowInfo);
  connect(open_kiss_, &QAction::triggered, this, &MainWindow::OpenKissFile);
  connect(open_text_, &QAction::triggered, this, &MainWindow::OpenTextFile);
  connect(write_csv_, &QAction::triggered, this, &MainWindow::WriteCsvFile);
  connect(write_tlm_, &QAction::triggered, this, &MainWindow::WriteTlmFile);
}

void MainWindow::ConnectCommands() {
  // The live link connects where conf.ini said, once the operator ticks the box.
  connect(live_link_, &KissTcpLink::blocksArrived, this, &MainWindow::ShowLiveBlocks);

  link_timer_ = new QTimer(this);
  link_timer_->setObjectName(QStringLiteral("Timer1"));
  link_timer_->setInterval(1000);
  connect(link_timer_, &QTimer::timeout, this, &MainWindow::ShowLinkState);
  // clicked, not toggled: the operator's click, as the box never changes otherwise.
  connect(tcp_client_, &QCheckBox::clicked, this, &MainWindow::SetTcpClient);

  setConverterLookup(DefaultConverterLookup());
  connect(screenshot_button_, &QPushButton::clicked, this, &MainWindow::SaveScreenshot);

  open_file_dialog_ = [](QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
  };
}

void MainWindow::setConverterLookup(const ConverterLookup& lookup) {
  screenshot_ = std::make_unique<ScreenshotTaker>(
      lookup, ScreenshotTaker::Hooks{[this](const QString& text) { ShowMessage(text); },
                                     [this] { ShowConverterNotFoundBox(this); }});
}

void MainWindow::ReadConfiguration() {
  const QString path = program_directory_ + QDir::separator() + QLatin1String(kConfigurationFileName.data());
  const std::optional<std::string> text = ReadTextFile(QFile::encodeName(path).toStdString());
  if (!text) return;  // no conf.ini: every setting keeps its default
  const Configuration config = ParseConfiguration(*text);
  if (config.image_directory)
    image_directory_ = QFile::decodeName(QByteArray::fromStdString(*config.image_directory));
  if (config.tcp_server) live_link_->setRemoteHost(QString::fromStdString(*config.tcp_server));
  if (config.tcp_port) live_link_->setRemotePort(*config.tcp_port);
  if (config.screenshot_button) screenshot_button_->setVisible(*config.screenshot_button);
  if (config.link_text) link_label_->setText(NativeText(*config.link_text));
}

void MainWindow::SetUpPictureBuffer() {
  // The screenshot copies the window into this buffer; it is never shown.
  picture_buffer_->hide();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The picture buffer covers the whole client area, so a copy of it fits.
  picture_buffer_->setGeometry(QRect(QPoint(0, 0), client_->size()));
}

void MainWindow::SyncStatistics() {
  panel_->SyncStatistics(session_.statistics_lines(), session_.statistics_lines_added());
  if (session_.BlockCount() > 0) block_count_->setText(QString::number(session_.BlockCount()));
}

void MainWindow::RefreshAfterFile() {
  SyncStatistics();
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  selection_->SelectChannel(0);  // ticks Option1(0) as well
  navigator_->ScrollChanged();
}

void MainWindow::RefreshAfterLiveArrival() {
  SyncStatistics();
  navigator_->ShowCounter();
  navigator_->SetMaximum(session_.RecordCount());
  panel_->ShowRecord(static_cast<long>(session_.RecordCount()));
  selection_->RedrawChart();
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

void MainWindow::ShowFileRead(const QString& path, const RecordingRead& read) {
  if (!read.opened) {
    ShowMessage(read.note);  // why: the records and the current file stay as they were
    return;
  }
  current_file_path_ = path;
  drop_noted_ = false;  // the store was emptied: a new file session
  if (!read.frame_lengths.empty()) {
    // The box keeps only its newest lines: lengths it would drop at once are
    // not made into text at all.
    const int cap = frame_lengths_->maximumBlockCount();  // 0: no limit
    const std::size_t kept =
        cap > 0 ? std::min(read.frame_lengths.size(), static_cast<std::size_t>(cap)) : read.frame_lengths.size();
    QString lengths;
    for (auto n = read.frame_lengths.end() - static_cast<std::ptrdiff_t>(kept); n != read.frame_lengths.end(); ++n) {
      if (!lengths.isEmpty()) lengths += QLatin1Char('\n');
      lengths += QString::number(*n);
    }
    frame_lengths_->appendPlainText(lengths);
  }
  ShowMessage(read.note.isEmpty() ? path : path + QStringLiteral(": ") + read.note);
  RefreshAfterFile();
}

void MainWindow::WriteCsvFile() {
  ShowMessage(quorvel::WriteCsvFile(session_, current_file_path_, panel_->decimalSeparator()));
}

void MainWindow::WriteTlmFile() {
  // A snapshot of the panel as it stands, not of the store.
  ReportChannels channels;
  for (ChannelIndex k = 0; k < kReportChannelCount; ++k) {
    channels[static_cast<std::size_t>(k)] = {panel_->option(k)->text(), panel_->valueBox(k)->text(),
                                             panel_->unitLabel(k)->text()};
  }
  ShowMessage(WriteReport(current_file_path_, channels));
}

void MainWindow::SaveScreenshot() {
  // The client area as the operator sees it, without the chart's "B" box and
  // the "S" button.
  screenshot_->Take(*client_, {chart_->barBox(), screenshot_button_}, current_file_path_, image_directory_);
}

void MainWindow::SetTcpClient(bool on) {
  if (on) {
    drop_noted_ = false;            // a new link session
    live_link_->connectToServer();  // refused unless closed; the timer is switched all the same
    link_timer_->start();
  } else {
    live_link_->close();
    link_timer_->stop();  // the state text and lamp keep their last look
  }
}

void MainWindow::ShowLinkState() {
  const int state = live_link_->state();
  const LinkStateLook look = LinkStateText(state);
  link_label_->setText(look.text);
  if (look.has_colour)
    SetBackground(link_lamp_, QColor(look.colour.red, look.colour.green, look.colour.blue));
  // Why the link failed, for the operator who points at the state text.
  link_label_->setToolTip(state == kLinkError ? live_link_->lastError() : QString());
}

void MainWindow::ShowLiveBlocks(const BlockList& blocks) {
  std::size_t dropped = 0;
  for (const Bytes& block : blocks) dropped += session_.ingest(block).records_dropped;
  if (dropped > 0 && !drop_noted_) {
    drop_noted_ = true;
    ShowMessage(QStringLiteral("the store is full: older records are being dropped to keep the newest %1")
                    .arg(session_.store().capacity()));
  }
  RefreshAfterLiveArrival();
}

void MainWindow::Exit() { QCoreApplication::exit(0); }

InfoDialog* MainWindow::infoDialog() const { return info_dialog_.data(); }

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
