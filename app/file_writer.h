// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file so that a failure never costs the earlier file: the
// new contents go to a temporary file in the target folder, which replaces the
// old file only once it is complete.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace quorvel {

struct WriteOutcome {
  bool ok = false;
  // For the message line: path + " has been written", or
  // "could not write " + path + ": " + the reason.
  QString message;
};

// Writes bytes to path, replacing an existing file.
WriteOutcome WriteFileReplacing(const QString& path, const QByteArray& bytes);

// The same, with the contents streamed by produce; produce returns false (or
// the device reports an error) to abandon the file, and the old one stays.
WriteOutcome WriteFileReplacing(const QString& path, const std::function<bool(QIODevice&)>& produce);

// "could not write " + path + ": " + reason.
QString CouldNotWriteMessage(const QString& path, const QString& reason);

}  // namespace quorvel
