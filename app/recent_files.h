// SPDX-License-Identifier: GPL-3.0-or-later
// The files opened last, for File > Recent Files: newest first, each path at
// most once, at most kMaxRecentFiles. The list lives in the application's
// QSettings (organisation and name set at start-up), so it outlasts the run.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr int kMaxRecentFiles = 8;

class RecentFiles {
 public:
  // Reads the list kept by the last run (empty when there is none).
  RecentFiles();

  const QStringList& paths() const { return paths_; }

  // Puts path first, dropping an earlier entry of the same file and the
  // oldest beyond the cap, and keeps the list.
  void Add(const QString& path);
  // Takes path off the list (a file that no longer exists) and keeps the list.
  void Remove(const QString& path);

 private:
  void Save() const;

  QStringList paths_;
};

}  // namespace quorvel
