// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pass_list_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/pass_folder_scan.h"
#include "app/pass_table_model.h"

namespace quorvel {

namespace {

// The widest text each column usually holds, for its width.
QString SampleText(PassColumn column) {
  // These are sample texts for column widths: a file name, a full time stamp, a time of day, and
  // six characters for every other column.
  switch (column) {
    case PassColumn::kFile:
      return QStringLiteral("quorvel4-20261213-100002.kss");
    case PassColumn::kFirstRxUtc:
    case PassColumn::kFirstOnboardUtc:
      return QStringLiteral("2026-12-13 10:00:02");
    case PassColumn::kLastRxUtc:
    case PassColumn::kLastOnboardUtc:
      return QStringLiteral("10:14:58");
    default:
      return QStringLiteral("000000");
  }
}

// decodeName reverses the encodeName that the scan used for the folder, so paths with local
// characters come back unchanged.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

PassListDialog::PassListDialog(std::shared_ptr<const Definition> definition, const LimitsTable* limits,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PassList"));
  setWindowTitle(QStringLiteral("Passes"));
  // The definition is stored and the limits are copied before any scan can start, since ScanFolder
  // passes them to the thread.
  SetLimits(std::move(definition), limits);

  model_ = new PassTableModel(this);
  // The scan is a child of the dialog, so deleting the dialog deletes the scan, whose destructor
  // lets any running thread go.
  scan_ = new PassFolderScan(this);

  folder_label_ = new QLabel(this);
  folder_label_->setObjectName(QStringLiteral("PassFolder"));
  folder_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("PassTable"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  // Each row is as tall as the font plus 6 pixels.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  QHeaderView* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  // Each width is the larger of the title plus 24 and the sample plus 12. For example, a 60-pixel
  // title and a 150-pixel sample give 162.
  for (int c = 0; c < kPassColumnCount; ++c) {
    const QString title = model_->headerData(c, Qt::Horizontal).toString();
    // Room for the title's longest line and the sort arrow, or for the
    // widest usual value.
    const int width =
        std::max(header->fontMetrics().size(0, title).width() + 24,
                 table_->fontMetrics().horizontalAdvance(SampleText(static_cast<PassColumn>(c))) + 12);
    header->resizeSection(c, width);
  }
  // Newest first until a header is clicked. (The view sorts by its header's
  // indicator as sorting is switched on: set that first.)
  header->setSortIndicator(static_cast<int>(PassColumn::kFirstRxUtc), Qt::DescendingOrder);
  // Switching sorting on sorts at once by the indicator set just above.
  table_->setSortingEnabled(true);

  status_label_ = new QLabel(this);
  status_label_->setObjectName(QStringLiteral("PassStatus"));

  other_folder_button_ = new QPushButton(QStringLiteral("Other Folder\u2026"), this);
  other_folder_button_->setObjectName(QStringLiteral("PassOtherFolder"));
  stop_button_ = new QPushButton(QStringLiteral("Stop"), this);
  stop_button_->setObjectName(QStringLiteral("PassStop"));
  // Stop stays disabled until ScanFolder starts a scan, and ShowFinished disables it again.
  stop_button_->setEnabled(false);
  open_button_ = new QPushButton(QStringLiteral("Open"), this);
  open_button_->setObjectName(QStringLiteral("PassOpen"));
  // Open is enabled only while rows are selected; UpdateOpenButton keeps it in step.
  open_button_->setEnabled(false);
  auto* close_button = new QPushButton(QStringLiteral("Close"), this);
  close_button->setObjectName(QStringLiteral("PassClose"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(other_folder_button_);
  buttons->addWidget(stop_button_);
  buttons->addStretch(1);
  buttons->addWidget(open_button_);
  buttons->addWidget(close_button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folder_label_);
  layout->addWidget(table_, 1);
  layout->addWidget(status_label_);
  layout->addLayout(buttons);
  // Every column in view where the screen is wide enough.
  const int wanted = header->length() + 2 * table_->frameWidth() +
                     table_->verticalScrollBar()->sizeHint().width() + layout->contentsMargins().left() +
                     layout->contentsMargins().right();
  // The parent's screen is used when there is a parent, otherwise the dialog's own. Without any
  // screen, room falls back to the wanted width.
  const QScreen* shown_on = parent != nullptr ? parent->screen() : screen();
  const int room = shown_on != nullptr ? shown_on->availableGeometry().width() - 40 : wanted;
  // The wanted width is capped by the room, but never goes below 640. For example, wanted 1200
  // with room 1000 gives 1000, and wanted 500 gives 640.
  resize(std::max(640, std::min(wanted, room)), 540);

  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { OpenRow(index.row()); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &PassListDialog::UpdateOpenButton);
  connect(open_button_, &QPushButton::clicked, this, &PassListDialog::OpenSelected);
  connect(other_folder_button_, &QPushButton::clicked, this, &PassListDialog::ChooseOtherFolder);
  connect(stop_button_, &QPushButton::clicked, this, &PassListDialog::StopScan);
  connect(close_button, &QPushButton::clicked, this, &QDialog::close);

  // Rows are added as each file's report arrives, so the list fills while the scan goes on.
  connect(scan_, &PassFolderScan::passRead, this, [this](const PassSummary& pass, int done, int total) {
    model_->AddPass(pass);
    ShowProgress(done, total);
  });
  connect(scan_, &PassFolderScan::fileFailed, this, [this](const QString& error, int done, int total) {
    failures_.append(error);
    ShowProgress(done, total);
  });
  connect(scan_, &PassFolderScan::finished, this, &PassListDialog::ShowFinished);

  // The folder chooser is a member that starts at the current folder and returns an empty string
  // when cancelled.
  choose_folder_ = [](QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Other Folder"), start);
  };
}

PassListDialog::~PassListDialog() = default;

bool PassListDialog::scanning() const { return scan_->running(); }

void PassListDialog::SetLimits(std::shared_ptr<const Definition> definition, const LimitsTable* limits) {
  definition_ = std::move(definition);
  limits_.reset();
  if (limits != nullptr) limits_ = *limits;
}

void PassListDialog::ScanFolder(const QString& folder) {
  // Cancel emits finished() synchronously when a scan is running, so ShowFinished runs here first;
  // its text is overwritten below. Cancelling before the clear also keeps the old scan's rows out
  // of the new list.
  scan_->Cancel();
  folder_ = folder;
  failures_.clear();
  model_->Clear();
  // The header forgets where it drew its indicator when the rows go.
  table_->horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
  UpdateOpenButton();
  folder_label_->setText(QStringLiteral("Folder: ") + QDir::toNativeSeparators(folder));
  // This clears the previous scan's list of failures shown as a tooltip.
  status_label_->setToolTip(QString());
  // A missing folder, or a path that is not a folder, leaves an empty list and starts no scan.
  if (!QFileInfo(folder).isDir()) {
    stop_button_->setEnabled(false);
    status_label_->setText(QStringLiteral("no such folder"));
    return;
  }
  std::vector<std::string> files = PassFolderScan::FilesNewestFirst(folder);
  if (files.empty()) {
    stop_button_->setEnabled(false);
    status_label_->setText(QStringLiteral("no recordings (.kss, .txt) in this folder"));
    return;
  }
  const int total = static_cast<int>(files.size());
  // The scan copies the limits again for its thread, so later SetLimits calls do not touch a scan
  // already running.
  scan_->Start(std::move(files), definition_, limits_ ? &*limits_ : nullptr);
  stop_button_->setEnabled(true);
  // The count is shown at once, before the first report arrives.
  ShowProgress(0, total);
}

void PassListDialog::StopScan() {
  // The thread stops within a slice of its file and says so.
  scan_->Cancel();
}

void PassListDialog::ShowProgress(int done, int total) {
  QString text = QStringLiteral("reading %1 of %2 files").arg(done).arg(total);
  // The failures count is added only once there is at least one.
  if (!failures_.isEmpty()) text += QStringLiteral(", %1 could not be read").arg(failures_.size());
  status_label_->setText(text);
}

void PassListDialog::ShowFinished(bool cancelled, int done, int total) {
  stop_button_->setEnabled(false);
  QString text = cancelled ? QStringLiteral("stopped after %1 of %2 files").arg(done).arg(total)
                           : QStringLiteral("%1 passes").arg(model_->rowCount());
  if (!failures_.isEmpty()) {
    // Only the first failure goes into the line; the tooltip carries all of them, one per line.
    text += QStringLiteral("; %1 could not be read: %2").arg(failures_.size()).arg(failures_.front());
    if (failures_.size() > 1) text += QStringLiteral(", ...");
    status_label_->setToolTip(failures_.join(QLatin1Char('\n')));
  }
  status_label_->setText(text);
}

void PassListDialog::UpdateOpenButton() {
  open_button_->setEnabled(table_->selectionModel()->hasSelection());
}

void PassListDialog::OpenRow(int row) {
  // Rows outside the model are ignored, and the double-click gives -1 for none.
  if (row < 0 || row >= model_->rowCount()) return;
  emit openRequested({PathText(model_->pass(row).file)});
}

void PassListDialog::OpenSelected() {
  std::vector<const PassSummary*> chosen;
  // The view uses model_ directly, so these row numbers index the model.
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    chosen.push_back(&model_->pass(index.row()));
  if (chosen.empty()) return;
  // Read in the order they were received, so the records follow in time and
  // the newest names the exports.
  std::sort(chosen.begin(), chosen.end(),
            [](const PassSummary* a, const PassSummary* b) { return PassOrderBefore(*a, *b); });
  QStringList paths;
  for (const PassSummary* p : chosen) paths.append(PathText(p->file));
  emit openRequested(paths);
}

void PassListDialog::ChooseOtherFolder() {
  // Without a chooser the folder is empty, and nothing happens.
  const QString folder = choose_folder_ ? choose_folder_(this, folder_) : QString();
  // Cancelling the chooser keeps the current list and any scan still running.
  if (!folder.isEmpty()) ScanFolder(folder);
}

}  // namespace quorvel
