// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace quorvel {
namespace {

// Settings key under which the list is kept as a string list; the constructor reads it and Save
// writes it.
constexpr auto kSettingsKey = "recentFiles";

// The same file under two spellings (a relative path, "a/../b") is one entry.
QString Canonical(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

RecentFiles::RecentFiles() {
  const QStringList kept = QSettings().value(QLatin1String(kSettingsKey)).toStringList();
  for (const QString& path : kept) {
    // Stored entries are taken as saved, without canonicalising: empty ones and repeats are
    // skipped, and past kMaxRecentFiles the later (older) entries are dropped.
    if (!path.isEmpty() && !paths_.contains(path) && paths_.size() < kMaxRecentFiles) paths_.append(path);
  }
}

void RecentFiles::Add(const QString& path) {
  const QString entry = Canonical(path);
  // Removing before prepending keeps each canonical path once, so adding a file already listed
  // moves it to the front.
  paths_.removeAll(entry);
  paths_.prepend(entry);
  while (paths_.size() > kMaxRecentFiles) paths_.removeLast();
  Save();
}

void RecentFiles::Remove(const QString& path) {
  paths_.removeAll(path);
  paths_.removeAll(Canonical(path));
  Save();
}

void RecentFiles::Save() const { QSettings().setValue(QLatin1String(kSettingsKey), paths_); }

}  // namespace quorvel
