// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include "ui/ui_style.h"

namespace quorvel {

namespace {

constexpr auto kSettingsGeometry = "window/geometry";

}  // namespace

void KeepWindowPlace(const QWidget& window) {
  // saveGeometry packs size, place and maximised state into one byte array under this key.
  QSettings().setValue(QLatin1String(kSettingsGeometry), window.saveGeometry());
}

void RestoreWindowPlace(QWidget& window) {
  const QByteArray geometry = QSettings().value(QLatin1String(kSettingsGeometry)).toByteArray();
  // An empty value means nothing was kept yet, and restoreGeometry returning false means the kept
  // one was refused; both end with the window centred on its screen.
  if (geometry.isEmpty() || !window.restoreGeometry(geometry)) CentreOnScreen(&window);
}

QString OldSettingsFile(const QString& config) {
  return QDir(config).filePath(QStringLiteral("quorvel/quorvel-decoder.conf"));
}

bool TakeOverSettings(const QString& old_file, const QString& new_file) {
  // The new file standing is what makes this run once: after a take-over, later runs find it and
  // copy nothing.
  if (QFileInfo::exists(new_file) || !QFileInfo(old_file).isFile()) return false;
  const QSettings from(old_file, QSettings::NativeFormat);
  QSettings to(new_file, QSettings::NativeFormat);
  for (const QString& key : from.allKeys()) to.setValue(key, from.value(key));
  // sync writes now, so status() reports a failed write before this returns.
  to.sync();
  return to.status() == QSettings::NoError;
}

QString UseSettingsFile() {
  // Set before the QSettings on the next line, whose file name follows the organisation and
  // application names.
  QCoreApplication::setOrganizationName(QLatin1String(kSettingsOrganisation));
  const QString path = QSettings().fileName();
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  TakeOverSettings(OldSettingsFile(config), path);
  return path;
}

}  // namespace quorvel
