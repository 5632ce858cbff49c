// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nconvert/png_conversion.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>

#include "tools/nconvert/palette.h"

namespace quorvel {

ConversionResult ConvertToPng(const QString& source, const ConvertOptions& options) {
  ConversionResult result;
  // Set before reading, so every error message and the caller can name the intended PNG.
  result.output = PngPathFor(source);

  QImageReader reader(source);
  // The picture format is taken from the file's bytes rather than from its extension.
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull()) {
    result.error = QStringLiteral("cannot read %1: %2").arg(source, reader.errorString());
    return result;
  }

  // In ARGB32 each scan line is an array of QRgb, which the loop below edits in place.
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (options.transparent) {
    // RGB_MASK drops the alpha bits, so the key has alpha 0 and the match ignores each pixel's own
    // alpha.
    const QRgb key = *options.transparent & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if ((line[x] & RGB_MASK) == key) line[x] = key;  // same colour, alpha 0
    }
  }
  // Colour reduction runs after the transparency step, so transparent pixels form colours of their
  // own.
  if (options.colors > 0) image = ReduceColors(image, options.colors);

  QSaveFile file(result.output);
  if (!file.open(QIODevice::WriteOnly)) {
    result.error = QStringLiteral("cannot write %1: %2").arg(result.output, file.errorString());
    return result;
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    result.error = QStringLiteral("cannot write %1: %2").arg(result.output, writer.errorString());
    // Discards the temporary file, so the target is left as it was.
    file.cancelWriting();
    return result;
  }
  if (!file.commit()) {
    result.error = QStringLiteral("cannot write %1: %2").arg(result.output, file.errorString());
    return result;
  }

  if (options.delete_source) {
    // Compared as canonical paths, so two spellings of one file, such as through a symbolic link,
    // count as the same file.
    const bool same_file =
        QFileInfo(source).canonicalFilePath() == QFileInfo(result.output).canonicalFilePath();
    QFile original(source);
    if (!same_file && !original.remove()) {
      result.error = QStringLiteral("%1 was written but %2 could not be deleted: %3")
                         .arg(result.output, source, original.errorString());
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quorvel
