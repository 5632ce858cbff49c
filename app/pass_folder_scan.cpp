#include "app/pass_folder_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <algorithm>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quorvel {

PassFolderScan::PassFolderScan(QObject* parent) : QObject(parent) {}

PassFolderScan::~PassFolderScan() { Stop(); }

std::vector<std::string> PassFolderScan::FilesNewestFirst(const QString& folder) {
  std::vector<std::string> files = ListPassFiles({QFile::encodeName(folder).toStdString()}).files;
  std::vector<std::pair<qint64, std::string>> dated;
  dated.reserve(files.size());
  for (std::string& f : files) {
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(f)));
    dated.emplace_back(info.lastModified().toMSecsSinceEpoch(), std::move(f));
  }
  // Newest first; captures, named by their start, by name where times tie.
  std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  files.clear();
  for (auto& d : dated) files.push_back(std::move(d.second));
  return files;
}

void PassFolderScan::Start(std::vector<std::string> files, const LimitsTable* limits) {
  Stop();
  cancel_ = false;
  running_ = true;
  std::optional<LimitsTable> own;
  if (limits != nullptr) own = *limits;
  thread_ = std::thread(&PassFolderScan::Run, this, std::move(files), std::move(own), ++generation_);
}

void PassFolderScan::Cancel() { cancel_ = true; }

void PassFolderScan::Stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void PassFolderScan::Run(std::vector<std::string> files, std::optional<LimitsTable> limits,
                         unsigned generation) {
  const int total = static_cast<int>(files.size());
  int done = 0;
  // Everything the thread reports runs on the scan's own thread, in order,
  // and only while this scan is the current one.
  const auto post = [this, generation](auto report) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, report = std::move(report)] {
          if (generation == generation_) report();
        },
        Qt::QueuedConnection);
  };
  for (const std::string& file : files) {
    if (cancel_) break;
    PassScan scan = ScanPassFile(file, limits ? &*limits : nullptr, &cancel_);
    if (scan.cancelled) break;
    ++done;
    if (scan.summary) {
      post([this, pass = std::move(*scan.summary), done, total] { emit passRead(pass, done, total); });
    } else {
      post([this, error = QString::fromLocal8Bit(scan.error.c_str()), done, total] {
        emit fileFailed(error, done, total);
      });
    }
  }
  const bool cancelled = done < total;
  post([this, cancelled, done, total] {
    running_ = false;
    emit finished(cancelled, done, total);
  });
}

}  // namespace quorvel
