// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nconvert/convert_options.h"

namespace quorvel {
namespace {

// Reads a whole number in [low, high] from args[i]; nullopt when it is not one.
std::optional<int> NumberArgument(const QStringList& args, qsizetype i, int low, int high) {
  // An index past the end counts as missing, so an option at the end of the line reports its own
  // error instead of reading out of range.
  if (i >= args.size()) return std::nullopt;
  bool ok = false;
  // toInt leaves ok false for anything that is not a whole base-10 number, such as "12.5" or
  // "abc".
  const int v = args[i].toInt(&ok, 10);
  if (!ok || v < low || v > high) return std::nullopt;
  return v;
}

}  // namespace

QString ConvertUsage() {
  return QStringLiteral(
      "usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE...\n"
      "  writes each FILE as FILE.png (its extension replaced), R G B 0..255 made\n"
      "  transparent, at most N (2..256) colours; -D deletes FILE once its PNG is written");
}

std::variant<ConvertOptions, QString> ParseConvertArguments(const QStringList& args) {
  ConvertOptions options;
  bool format_given = false;
  // Options and files may come in any order, and an option given twice keeps its last value. Each
  // option that takes arguments moves i past them.
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("-out")) {
      if (i + 1 >= args.size()) return QStringLiteral("-out needs a format");
      // Lowercased before the check, so "-out PNG" is accepted and stored as "png".
      const QString format = args[++i].toLower();
      if (format != QLatin1String("png"))
        return QStringLiteral("output format \"%1\" is not supported; only png is").arg(args[i]);
      options.format = format;
      format_given = true;
    } else if (a == QLatin1String("-transpcolor")) {
      const auto r = NumberArgument(args, i + 1, 0, 255);
      const auto g = NumberArgument(args, i + 2, 0, 255);
      const auto b = NumberArgument(args, i + 3, 0, 255);
      if (!r || !g || !b) return QStringLiteral("-transpcolor needs three numbers from 0 to 255");
      options.transparent = qRgb(*r, *g, *b);
      i += 3;
    } else if (a == QLatin1String("-colors")) {
      const auto n = NumberArgument(args, i + 1, 2, 256);
      if (!n) return QStringLiteral("-colors needs a number from 2 to 256");
      options.colors = *n;
      i += 1;
    } else if (a == QLatin1String("-quiet")) {
      options.quiet = true;
    } else if (a == QLatin1String("-D")) {
      options.delete_source = true;
    } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      return QStringLiteral("unknown option %1").arg(a);
    } else {
      options.files.append(a);
    }
  }
  // The format is checked before the files, so a line with neither reports the missing -out first.
  if (!format_given) return QStringLiteral("-out png is required");
  if (options.files.isEmpty()) return QStringLiteral("no input file given");
  return options;
}

}  // namespace quorvel
