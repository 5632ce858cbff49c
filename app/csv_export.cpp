// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/csv_export.h"

#include <string>

#include "app/file_writer.h"
#include "app/output_names.h"
#include "app/program_folders.h"
#include "decode/csv_format.h"

namespace quorvel {
namespace {

// The file is single-byte text. The lines are ASCII except where a caption
// might carry a UTF-8 character; that piece is re-encoded as Latin-1.
bool WriteLatin1(QIODevice& out, const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return out.write(text.data(), qint64(text.size())) == qint64(text.size());
  const QByteArray latin1 = QString::fromUtf8(text.data(), qsizetype(text.size())).toLatin1();
  return out.write(latin1) == latin1.size();
}

}  // namespace

QString WriteCsvFile(const TelemetrySession& session, const QString& current_file, char decimal_separator) {
  if (current_file.isEmpty()) return QStringLiteral("no input file");
  const TelemetryStore& store = session.store();
  const ExportPlace place = PlaceExport(CsvPathFor(current_file));
  const WriteOutcome outcome = WriteFileReplacing(place.path, [&](QIODevice& out) {
    // Streamed in slices of records, so 10000 records
    // never sit in memory as one text.
    constexpr std::size_t kRecordsPerSlice = 256;
    std::string text;
    AppendCsvHeader(text, session.definition());
    for (std::size_t n = 1; n <= store.RecordCount(); ++n) {
      AppendCsvRecord(text, store.record(n), decimal_separator);
      if (n % kRecordsPerSlice == 0) {
        if (!WriteLatin1(out, text)) return false;
        text.clear();
      }
    }
    return WriteLatin1(out, text);
  });
  return outcome.ok ? outcome.message + place.note : outcome.message;
}

}  // namespace quorvel
