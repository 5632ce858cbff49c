// SPDX-License-Identifier: GPL-3.0-or-later
// Converts one picture file to PNG as the options say.
#pragma once

#include <QString>

#include "output/png_name.h"
#include "tools/nconvert/convert_options.h"

namespace quorvel {

struct ConversionResult {
  bool ok = false;
  QString output;  // the PNG written (or meant to be written)
  QString error;   // what went wrong, for standard error
};

// Reads source, makes the transparent colour transparent, reduces the colours
// and writes the PNG through a temporary file renamed into place, so a failed
// write leaves no partial PNG. With delete_source the source is removed only
// after the PNG is complete, and never when the PNG path is the source itself.
ConversionResult ConvertToPng(const QString& source, const ConvertOptions& options);

}  // namespace quorvel
