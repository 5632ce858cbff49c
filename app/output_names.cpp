// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/output_names.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "output/png_name.h"

namespace quorvel {
namespace {

// lastIndexOf gives -1 when a separator is absent, so with neither present the start is 0 and the
// whole path is the name. For example, "a\b/c.kss" gives 4.
qsizetype NameStart(const QString& path) {
  return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

bool EndsWithSeparator(const QString& path) {
  return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// Folder and stem of the opened file with extension; the guard suffix when
// that would be the opened file itself.
QString ExportPath(const QString& current_file, const QString& extension) {
  if (current_file.isEmpty()) return {};
  // The folder part keeps its trailing separator: "/data.old/pass1.part2.kss" gives the base
  // "/data.old/pass1".
  const QString base = current_file.left(NameStart(current_file)) + StemOfName(current_file);
  const QString path = base + extension;
  // The check runs on the finished name. A recording "/x/pass1.csv" would export to itself, so the
  // export becomes "/x/pass1-export.csv".
  if (IsSameFile(path, current_file)) return base + QStringLiteral("-export") + extension;
  return path;
}

}  // namespace

QString FileNamePart(const QString& path) { return path.mid(NameStart(path)); }

QString StemOfName(const QString& path) {
  const QString name = FileNamePart(path);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  // The cut is at the first dot, so a name that starts with '.' gives an empty stem.
  return dot < 0 ? name : name.left(dot);
}

bool IsSameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a), fb(b);
  // Canonical paths follow links but are empty for files that do not exist, so they are compared
  // only when both exist. Otherwise the cleaned absolute paths are compared, and links are not
  // followed.
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString CsvPathFor(const QString& current_file) { return ExportPath(current_file, QStringLiteral(".csv")); }

QString ReportPathFor(const QString& current_file) {
  return ExportPath(current_file, QStringLiteral(".tlm"));
}

QString PicturePathFor(const QString& current_file, const QString& image_directory) {
  if (current_file.isEmpty()) return {};
  QString folder = image_directory;
  // An empty image_directory leaves just the stem, which is a name relative to the working
  // directory.
  if (!folder.isEmpty() && !EndsWithSeparator(folder)) folder += QLatin1Char('/');
  const QString base = folder + StemOfName(current_file);
  const QString picture = base + QStringLiteral(".bmp");
  // The PNG made from the picture sits beside it, so that name must not hit the opened file
  // either.
  if (IsSameFile(picture, current_file) || IsSameFile(PngPathFor(picture), current_file))
    return base + QStringLiteral("-screenshot.bmp");
  return picture;
}

}  // namespace quorvel
