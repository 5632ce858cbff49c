// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pass_folder_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <thread>
#include <utility>

namespace quorvel {

PassFolderScan::PassFolderScan(QObject* parent) : QObject(parent) {}

PassFolderScan::~PassFolderScan() { Release(); }

std::vector<std::string> PassFolderScan::FilesNewestFirst(const QString& folder) {
  // The folder is passed in the file system's own encoding, and each name is decoded back below,
  // so non-ASCII paths survive the round trip.
  std::vector<std::string> files = ListPassFiles({QFile::encodeName(folder).toStdString()}).files;
  std::vector<std::pair<qint64, std::string>> dated;
  dated.reserve(files.size());
  for (std::string& f : files) {
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(f)));
    dated.emplace_back(info.lastModified().toMSecsSinceEpoch(), std::move(f));
  }
  // Newest first; captures, named by their start, by name where times tie.
  std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
    // Later modification time sorts first. Equal times fall back to the name, also descending.
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  files.clear();
  for (auto& d : dated) files.push_back(std::move(d.second));
  return files;
}

void PassFolderScan::Start(std::vector<std::string> files, std::shared_ptr<const Definition> definition,
                           const LimitsTable* limits) {
  // The previous thread is told to stop and cut off before the new state is set up, so none of its
  // reports can reach this scan's counts.
  Release();
  shared_ = std::make_shared<Shared>();
  shared_->owner = this;
  running_ = true;
  done_ = 0;
  total_ = static_cast<int>(files.size());
  std::optional<LimitsTable> own;
  // The limits are copied into an optional that the thread owns, so the caller's table may change
  // or go away. The generation given to the thread is incremented once more after Release's, so it
  // matches only this scan.
  if (limits != nullptr) own = *limits;
  // Never joined: the thread keeps what it needs, and whatever holds it up
  // holds up nothing else.
  std::thread(&PassFolderScan::Run, shared_, std::move(files), std::move(definition), std::move(own),
              ++generation_)
      .detach();
}

void PassFolderScan::Cancel() {
  // Cancel does nothing when no scan is running. This way finished() comes once per scan: either
  // from here, or from the thread's last report, which Release makes stale.
  if (!running_) return;
  Release();
  running_ = false;
  // done_ is the count last delivered on this thread, which may trail what the thread has actually
  // read.
  emit finished(true, done_, total_);
}

void PassFolderScan::Release() {
  // Reports already on their way carry the old generation and are dropped.
  ++generation_;
  if (!shared_) return;
  {
    // post() holds this same mutex while it reads owner and queues the call. Once owner is cleared
    // here, no new call can be queued for this object; calls already queued are stopped by the
    // generation check.
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
  }
  // The thread checks this between files, and ScanPassFile gets a pointer to it so it can stop
  // part way through a file.
  shared_->cancel = true;
  shared_.reset();
}

void PassFolderScan::Run(std::shared_ptr<Shared> shared, std::vector<std::string> files,
                         std::shared_ptr<const Definition> definition, std::optional<LimitsTable> limits,
                         unsigned generation) {
  const int total = static_cast<int>(files.size());
  int done = 0;
  // Everything the thread reports runs on the scan's own thread, in order,
  // and only while this scan is the current one.
  const auto post = [&shared, generation](auto report) {
    const std::lock_guard lock(shared->mutex);
    PassFolderScan* owner = shared->owner;
    if (owner == nullptr) return;
    QMetaObject::invokeMethod(
        owner,
        [owner, generation, report = std::move(report)] {
          // The call is queued with owner as its context object, so Qt drops it if the scan object
          // is destroyed first. The generation check drops it if the scan was replaced or
          // cancelled.
          if (generation == owner->generation_) report(*owner);
        },
        Qt::QueuedConnection);
  };
  for (const std::string& file : files) {
    if (shared->cancel) break;
    PassScan scan = ScanPassFile(file, definition, limits ? &*limits : nullptr, &shared->cancel);
    // A file cut short by cancelling is not counted in done.
    if (scan.cancelled) break;
    ++done;
    if (scan.summary) {
      post([pass = std::move(*scan.summary), done, total](PassFolderScan& s) {
        s.done_ = done;
        emit s.passRead(pass, done, total);
      });
    } else {
      // The reader's error text is taken as local 8-bit encoding.
      post([error = QString::fromLocal8Bit(scan.error.c_str()), done, total](PassFolderScan& s) {
        s.done_ = done;
        emit s.fileFailed(error, done, total);
      });
    }
  }
  // Leaving the loop early means cancelled. For example, 10 files with a stop during the 4th: done
  // is 3, and the final report is finished(true, 3, 10).
  const bool cancelled = done < total;
  // The final report also goes through the generation check. After Cancel it is dropped, because
  // Cancel has already emitted finished().
  post([cancelled, done, total](PassFolderScan& s) {
    s.running_ = false;
    emit s.finished(cancelled, done, total);
  });
}

}  // namespace quorvel
