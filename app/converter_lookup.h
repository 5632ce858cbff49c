// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the picture converter "nconvert": beside the decoder's own
// executable first (the portable build puts the project's own converter
// there), then in the installed tree's helper folder
// (/usr/libexec/quorvel-decoder/ for /usr/bin/quorvel-decoder), then on the
// PATH.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr char kConverterName[] = "nconvert";

struct ConverterLookup {
  QStringList first_dirs;   // searched first, in order; the window passes its own folder
  bool search_path = true;  // then the folders of the PATH
};

// The lookup for a decoder in program_directory: that folder, its helper
// folder, then the PATH.
ConverterLookup ConverterLookupFor(const QString& program_directory);
// The lookup the window uses: ConverterLookupFor the running executable's folder.
ConverterLookup DefaultConverterLookup();

// Full path of the converter, or empty when none is found.
QString FindConverter(const ConverterLookup& lookup);

// The converter's arguments for one picture: "-out png -transpcolor 240 240
// 240 -colors 256 -quiet -D" and the picture path as a single argument, so a
// path with blanks stays whole. 240, 240, 240 is the window's background
// (kWindowGrey), which becomes transparent in the PNG.
QStringList ConverterArguments(const QString& picture_path);

}  // namespace quorvel
