// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the files the decoder writes for the file last opened: the CSV
// export, the text report and the screenshot picture.
//
// Only the opened file's name is cut: the folder is kept whole, the name is
// cut before its first '.', and the extension is added ("pass1.part2.kss" in
// "/data.old" gives "/data.old/pass1.csv"). A name without a '.' just gets the
// extension. Both '/' and '\' separate folders when a path is split.
#pragma once

#include <QString>

#include "output/png_name.h"

namespace quorvel {

// Everything after the last '/' or '\' of path (the whole path when it has none).
QString FileNamePart(const QString& path);

// The opened file's name cut before its first '.'.
QString StemOfName(const QString& path);

// True when a and b name the same file (symbolic links followed where the
// files exist).
bool IsSameFile(const QString& a, const QString& b);

// "<folder><stem>.csv" and "<folder><stem>.tlm" for the opened file; empty
// when current_file is empty. Should that name be the opened file itself (a
// recording called "pass1.csv"), "-export" is added before the extension so an
// export never overwrites its own input.
QString CsvPathFor(const QString& current_file);
QString ReportPathFor(const QString& current_file);

// "<image_directory><stem>.bmp"; a separator is put between the two when
// image_directory is not empty and does not end in one. Should the picture or
// the PNG made from it be the opened file itself, "-screenshot" is added
// before ".bmp". Empty when current_file is empty.
QString PicturePathFor(const QString& current_file, const QString& image_directory);

// PngPathFor (the picture path with ".png" in place of its extension) is the
// converter's own, so the name the window announces is the name it writes.

}  // namespace quorvel
