// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files through QFile, for the tests of the outputs and of the window.
// Qt Core only (no widgets), so tests that do not link the window use it too.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include "decode/telemetry.h"

namespace quorvel::testing {

// The file's bytes; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file anew; the calling test fails when that does not work.
inline void PutFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

inline QByteArray AsBytes(const Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

}  // namespace quorvel::testing
