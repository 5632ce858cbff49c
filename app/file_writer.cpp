// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_writer.h"

#include <QSaveFile>

namespace quorvel {

QString CouldNotWriteMessage(const QString& path, const QString& reason) {
  return QStringLiteral("could not write ") + path + QStringLiteral(": ") + reason;
}

WriteOutcome WriteFileReplacing(const QString& path, const std::function<bool(QIODevice&)>& produce) {
  // QSaveFile writes "<name>.XXXXXX" beside the target and renames it over the
  // target on commit(); cancelled or failed, it removes the temporary file.
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return {false, CouldNotWriteMessage(path, file.errorString())};
  if (!produce(file)) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("writing failed");
    file.cancelWriting();
    return {false, CouldNotWriteMessage(path, reason)};
  }
  if (!file.commit()) return {false, CouldNotWriteMessage(path, file.errorString())};
  return {true, path + QStringLiteral(" has been written")};
}

WriteOutcome WriteFileReplacing(const QString& path, const QByteArray& bytes) {
  return WriteFileReplacing(path, [&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); });
}

}  // namespace quorvel
