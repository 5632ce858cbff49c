// SPDX-License-Identifier: GPL-3.0-or-later
// make-icons: draws the program's icon for the desktop, from the same code
// that draws the window's icon.
//   make-icons <folder> <icon-name>
// writes <folder>/hicolor/<N>x<N>/apps/<icon-name>.png for each size of the
// hicolor theme the desktop asks for, and
// <folder>/hicolor/scalable/apps/<icon-name>.svg.
#include <QDir>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "app/artwork.h"

namespace {

// The sizes desktops look up in the hicolor theme (menus, launchers, file
// managers, software centres).
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The SVG's drawing size; it scales to any size on the desktop.
constexpr int kSvgSide = 128;

bool Fail(const QString& what) {
  std::fprintf(stderr, "make-icons: %s\n", qPrintable(what));
  return false;
}

bool WriteIcons(const QString& folder, const QString& name) {
  const QDir out(folder);
  for (int side : kSizes) {
    const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(side);
    if (!out.mkpath(dir)) return Fail(QStringLiteral("cannot make ") + out.filePath(dir));
    const QString path = out.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!quorvel::AppIconImage(side).save(path, "PNG")) return Fail(QStringLiteral("cannot write ") + path);
  }
  const QString dir = QStringLiteral("hicolor/scalable/apps");
  if (!out.mkpath(dir)) return Fail(QStringLiteral("cannot make ") + out.filePath(dir));
  const QString path = out.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".svg"));
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(kSvgSide, kSvgSide));
  svg.setViewBox(QRect(0, 0, kSvgSide, kSvgSide));
  svg.setTitle(QStringLiteral("QUORVEL-4 Telemetry Decoder"));
  QPainter p;
  if (!p.begin(&svg)) return Fail(QStringLiteral("cannot write ") + path);
  quorvel::DrawAppIcon(p, kSvgSide, true);
  return p.end() || Fail(QStringLiteral("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  // Drawn into images and an SVG file only: no application object, no
  // display, no platform plugin.
  if (argc != 3) {
    std::fputs("usage: make-icons <folder> <icon-name>\n", stderr);
    return 2;
  }
  return WriteIcons(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
