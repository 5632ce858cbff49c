// SPDX-License-Identifier: GPL-3.0-or-later
// File ▸ Passes…: the recordings of a folder (the capture folder at first),
// one row each with the columns of `quorvel-tlm passes`, newest first and
// sortable by any column. The folder is read off the window's thread and the
// rows appear as its files are read; "Stop" ends the scan. A double-click
// opens one pass, "Open" the passes selected, together; "Other Folder…"
// lists another folder.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "decode/limits.h"
#include "output/pass_summary.h"

class QLabel;
class QPushButton;
class QTableView;

namespace quorvel {

class PassFolderScan;
class PassTableModel;

// Asks the operator for a folder, starting at `start`; empty when cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

class PassListDialog : public QDialog {
  Q_OBJECT

 public:
  // `limits` (may be null) is copied: the red and yellow columns count
  // records out of these limits and stay empty without. The recordings are
  // decoded with `definition`, the one the limits name channels of.
  PassListDialog(std::shared_ptr<const Definition> definition, const LimitsTable* limits,
                 QWidget* parent = nullptr);
  ~PassListDialog() override;

  // Lists `folder`, replacing the rows (a scan still running is cancelled).
  void ScanFolder(const QString& folder);
  // Stops the scan; the rows read so far stay.
  void StopScan();
  // Replaces the limits for the next scan.
  void SetLimits(std::shared_ptr<const Definition> definition, const LimitsTable* limits);

  const QString& folder() const { return folder_; }
  bool scanning() const;

  // Seam: "Other Folder…" asks this instead of a folder dialog.
  void setFolderChooser(FolderChooser chooser) { choose_folder_ = std::move(chooser); }

  PassTableModel& model() const { return *model_; }
  QTableView* table() const { return table_; }
  QLabel* folderLabel() const { return folder_label_; }
  QLabel* statusLabel() const { return status_label_; }
  QPushButton* otherFolderButton() const { return other_folder_button_; }
  QPushButton* stopButton() const { return stop_button_; }
  QPushButton* openButton() const { return open_button_; }

 signals:
  // The operator asked to open these recordings, in the order to read them
  // (one for a double-click; the selection, earliest first, for "Open").
  void openRequested(const QStringList& paths);

 public slots:
  void OpenSelected();
  void ChooseOtherFolder();

 private:
  void OpenRow(int row);
  void ShowProgress(int done, int total);
  void ShowFinished(bool cancelled, int done, int total);
  void UpdateOpenButton();

  std::optional<LimitsTable> limits_;
  std::shared_ptr<const Definition> definition_;
  QString folder_;
  QStringList failures_;
  FolderChooser choose_folder_;
  PassFolderScan* scan_ = nullptr;
  PassTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* folder_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QPushButton* other_folder_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QPushButton* open_button_ = nullptr;
};

}  // namespace quorvel
