// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/converter_lookup.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "app/program_folders.h"
#include "ui/ui_style.h"

namespace quorvel {

ConverterLookup ConverterLookupFor(const QString& program_directory) {
  // The folders are searched in this order: the program's folder, then its helper folder, then the
  // PATH.
  return {{program_directory, HelperFolderFrom(program_directory)}, true};
}

ConverterLookup DefaultConverterLookup() {
  return ConverterLookupFor(QCoreApplication::applicationDirPath());
}

QString FindConverter(const ConverterLookup& lookup) {
  const QString name = QString::fromLatin1(kConverterName);
  // QStandardPaths::findExecutable with an empty list searches the system PATH, so an empty
  // first_dirs must skip this call; otherwise search_path = false would be ignored.
  if (!lookup.first_dirs.isEmpty()) {
    const QString beside = QStandardPaths::findExecutable(name, lookup.first_dirs);
    if (!beside.isEmpty()) return beside;
  }
  // With search_path false and no hit in first_dirs, the result is empty.
  if (lookup.search_path) return QStandardPaths::findExecutable(name);
  return {};
}

QStringList ConverterArguments(const QString& picture_path) {
  // The window's own grey becomes transparent, so the picture sits on any page.
  return {QStringLiteral("-out"),
          QStringLiteral("png"),
          QStringLiteral("-transpcolor"),
          QString::number(kWindowGrey.red()),
          QString::number(kWindowGrey.green()),
          QString::number(kWindowGrey.blue()),
          QStringLiteral("-colors"),
          QStringLiteral("256"),
          QStringLiteral("-quiet"),
          QStringLiteral("-D"),
          picture_path};
}

}  // namespace quorvel
