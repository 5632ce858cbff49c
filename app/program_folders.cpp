// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/installed_layout.h"

namespace quorvel {

namespace {

// The folder as the file system names it: symbolic links followed (on a
// merged-/usr system /bin is /usr/bin), or the cleaned absolute path of a
// folder that does not exist.
QString RealFolder(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

QString HelperFolderFrom(const QString& program_directory) {
  return QDir::cleanPath(QDir(program_directory).filePath(QLatin1String(kHelperFolderFromProgram)));
}

QString UserConfigFolder() {
  // The generic folder (XDG_CONFIG_HOME or ~/.config) with the program's own
  // name: the application's location would add the organisation's name too.
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QLatin1String(kProgramFolderName));
}

QString UserDataFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QLatin1String(kProgramFolderName));
}

QStringList SettingsFolders(const QString& program_directory) {
  return {program_directory, UserConfigFolder()};
}

QString FindSettingsFile(const QStringList& folders, const QString& name) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

QString PathFromSettings(const QString& settings_folder, const std::string& written) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(written));
  return QFileInfo(path).isAbsolute() ? path : QDir(settings_folder).filePath(path);
}

bool LiesUnderUsr(const QString& folder) {
  const QString real = RealFolder(folder);
  return real == QLatin1String("/usr") || real.startsWith(QLatin1String("/usr/"));
}

bool CanWriteBeside(const QString& program_directory) {
  if (LiesUnderUsr(program_directory)) return false;
  const QFileInfo info(program_directory);
  return info.isDir() && info.isWritable();
}

QString DefaultImageFolder(const QString& program_directory) {
  if (CanWriteBeside(program_directory)) return program_directory + QDir::separator();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return QDir(pictures).filePath(QLatin1String(kProgramFolderName)) + QDir::separator();
}

QString UserDocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(documents).filePath(QLatin1String(kProgramFolderName));
}

ExportPlace PlaceExport(const QString& path) {
  // Only a folder that stands but is not to be written sends the export
  // elsewhere; a folder gone or a file in its place is said as a failure.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo(folder).isDir() || CanWriteBeside(folder)) return {path, {}};
  const QString documents = UserDocumentsFolder();
  QDir().mkpath(documents);
  return {QDir(documents).filePath(QFileInfo(path).fileName()),
          QStringLiteral(" (") + QDir::toNativeSeparators(folder) + QStringLiteral(" cannot be written)")};
}

}  // namespace quorvel
