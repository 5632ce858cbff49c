// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a folder's recordings for the pass list on a thread of its own, so
// the window goes on while a month of captures is read. Each summary comes
// back to the window's thread as a signal the moment its file is read, the
// newest files first; Cancel() stops the scan within one slice of the file
// being read. The scan reads plain files through ScanPassFile, exactly as
// `quorvel-tlm passes` does, on a thread of lower priority than the
// window's, so a busy processor serves the window first.
//
// The window never waits for a scan: stopping one, starting another or
// closing the list only tells the thread to stop and lets it go. A thread
// held up by its file (a disk that does not answer) ends by itself later;
// whatever it still reports then goes nowhere.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "decode/limits.h"
#include "output/pass_summary.h"

namespace quorvel {

class PassFolderScan : public QObject {
  Q_OBJECT

 public:
  explicit PassFolderScan(QObject* parent = nullptr);
  // Cancels a scan still running, without waiting for its thread.
  ~PassFolderScan() override;

  // The recordings of `folder` (every .kss and .txt directly in it), newest
  // first by their last change, so the passes the operator most likely
  // wants come first.
  static std::vector<std::string> FilesNewestFirst(const QString& folder);

  // Starts reading `files` (a scan still running is cancelled first, and
  // reports nothing more), decoding with `definition` (none: the built-in
  // one). The limits (none: no red and yellow counts) are copied for the
  // thread.
  void Start(std::vector<std::string> files, std::shared_ptr<const Definition> definition,
             const LimitsTable* limits);
  // Stops the scan at once: it says finished() with the files read so far,
  // and nothing more comes of it.
  void Cancel();
  bool running() const { return running_; }

 signals:
  // One file read; `done` files of `total` so far. Emitted on the thread the
  // scan belongs to.
  void passRead(const quorvel::PassSummary& pass, int done, int total);
  // A file that could not be read: "cannot open PATH: reason".
  void fileFailed(const QString& error, int done, int total);
  // The scan is over: every file read, or cancelled part way.
  void finished(bool cancelled, int done, int total);

 private:
  // What a scan's thread shares with the scan, kept alive by whichever of
  // the two goes last.
  struct Shared {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    PassFolderScan* owner = nullptr;  // none once the scan is gone; under mutex
  };
  static void Run(std::shared_ptr<Shared> shared, std::vector<std::string> files,
                  std::shared_ptr<const Definition> definition, std::optional<LimitsTable> limits,
                  unsigned generation);
  // Lets the running thread go: told to stop, it reports nothing more.
  void Release();

  std::shared_ptr<Shared> shared_;
  bool running_ = false;
  int done_ = 0;  // files of the running scan reported so far
  int total_ = 0;
  // Results of a scan that has been replaced are dropped on arrival.
  unsigned generation_ = 0;
};

}  // namespace quorvel
