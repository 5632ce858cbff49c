// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the converter:
//   nconvert -out png -transpcolor R G B -colors N -quiet -D FILE...
// the same options the decoder's screenshot passes.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quorvel {

struct ConvertOptions {
  QString format = QStringLiteral("png");
  std::optional<QRgb> transparent;  // pixels of this colour become fully transparent
  int colors = 0;                   // at most this many colours; 0 keeps every colour
  bool quiet = false;               // no line per converted file on standard output
  bool delete_source = false;       // remove each input once its PNG is written
  QStringList files;
};

// Parses the arguments after the program name. Returns the options, or the
// message that explains what is wrong with the command line.
std::variant<ConvertOptions, QString> ParseConvertArguments(const QStringList& args);

// One-paragraph usage text for the message printed with a command-line error.
QString ConvertUsage();

}  // namespace quorvel
