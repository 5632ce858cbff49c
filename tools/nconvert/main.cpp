// SPDX-License-Identifier: GPL-3.0-or-later
// nconvert: turns the decoder's BMP screenshots into PNG files.
//   nconvert -out png -transpcolor 240 240 240 -colors 256 -quiet -D shot.bmp
// Exit status 0 when every file was converted, 1 when any failed, 2 for a
// command-line error.
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "tools/nconvert/convert_options.h"
#include "tools/nconvert/png_conversion.h"

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QFile::decodeName(argv[i]));

  const auto parsed = quorvel::ParseConvertArguments(args);
  if (const auto* error = std::get_if<QString>(&parsed)) {
    std::fprintf(stderr, "nconvert: %s\n%s\n", qPrintable(*error), qPrintable(quorvel::ConvertUsage()));
    return 2;
  }
  const auto& options = std::get<quorvel::ConvertOptions>(parsed);

  int status = 0;
  for (const QString& file : options.files) {
    const auto result = quorvel::ConvertToPng(file, options);
    if (!result.ok) {
      std::fprintf(stderr, "nconvert: %s\n", qPrintable(result.error));
      status = 1;
    } else if (!options.quiet) {
      std::printf("%s -> %s\n", qPrintable(file), qPrintable(result.output));
    }
  }
  return status;
}
