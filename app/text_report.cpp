// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_report.h"

#include "app/file_writer.h"
#include "app/output_names.h"
#include "app/program_folders.h"

namespace quorvel {
namespace {

constexpr char kReportTitle[] = "OSKEN-3 Telemetry Decoder";
constexpr char kCredit[] = "software written by VELDRAK";
constexpr int kRuleLength = 55;
constexpr char kPairSeparator[] = " |  ";

// With no field overflowing, a pair line is 32 + 10 + 10 + 4 + 32 + 10 + 8 = 106 characters before
// CR LF.
constexpr int kCaptionWidth = 32;
constexpr int kValueWidth = 10;
constexpr int kLeftUnitWidth = 10;
constexpr int kRightUnitWidth = 8;

}  // namespace

QString PadRight(const QString& text, int width) {
  // A text at or beyond width comes back uncut, so it shifts every later column of that line to
  // the right.
  if (text.size() >= width) return text;
  return text + QString(width - text.size(), QLatin1Char(' '));
}

QByteArray BuildReport(std::span<const PanelRow> rows) {
  const PanelRow missing;
  auto row = [&](int k) -> const PanelRow& {
    // An index past the span's end reads as an empty row, so a span of 15 rows still gives ten
    // pair lines, with rows 15 to 19 blank.
    return static_cast<std::size_t>(k) < rows.size() ? rows[static_cast<std::size_t>(k)] : missing;
  };
  const QLatin1String crlf("\r\n");
  QString text;
  text += QLatin1String(kReportTitle) + QLatin1String("   ") + QLatin1String(kCredit) + crlf;
  text += QString(kRuleLength, QLatin1Char('=')) + crlf;
  text += crlf;
  // i takes 0, 2, ..., 18: ten lines after the three heading lines.
  for (int i = 0; i < kReportChannelCount; i += 2) {
    const PanelRow& left = row(i);
    const PanelRow& right = row(i + 1);
    text += PadRight(left.caption, kCaptionWidth) + PadRight(left.value, kValueWidth) +
            PadRight(left.unit, kLeftUnitWidth) + QLatin1String(kPairSeparator) +
            PadRight(right.caption, kCaptionWidth) + PadRight(right.value, kValueWidth) +
            PadRight(right.unit, kRightUnitWidth) + crlf;
  }
  // Characters outside Latin-1 cannot occur in captions or values the panel
  // writes; were one there, it would become '?' and still take one column.
  return text.toLatin1();
}

QString WriteReport(const QString& current_file, std::span<const PanelRow> rows) {
  if (current_file.isEmpty()) return QStringLiteral("no input file");
  const ExportPlace place = PlaceExport(ReportPathFor(current_file));
  const WriteOutcome outcome = WriteFileReplacing(place.path, BuildReport(rows));
  // place.note is added only on success; a failed write returns just the writer's message.
  return outcome.ok ? outcome.message + place.note : outcome.message;
}

}  // namespace quorvel
