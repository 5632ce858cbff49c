// A decoder window for the tests of its commands: started from a program
// folder of its own (with a conf.ini when the test gives one), with helpers to
// write fixture files and to let events run until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "decode/telemetry.h"
#include "tests/ui/qt_test_app.h"

namespace quorvel::testing {

// Lets events run until done() holds; false when limit_ms passed first.
inline bool WaitUntil(const std::function<bool()>& done, int limit_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

inline QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void PutFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray AsBytes(const Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

class WindowTest : public WidgetTest {
 protected:
  // A window whose program folder holds conf.ini with this text (none when null).
  std::unique_ptr<MainWindow> Start(const std::string* conf_ini = nullptr) {
    if (conf_ini != nullptr) PutFile(program_dir_.filePath("conf.ini"), QByteArray::fromStdString(*conf_ini));
    auto w = std::make_unique<MainWindow>(program_dir_.path());
    // No test may block on a real dialog; each says what the operator picks.
    w->setOpenFileDialog([this](QWidget*, const QString& title, const QString& filter) {
      dialogs_.push_back({title, filter});
      return next_choice_;
    });
    return w;
  }

  // What the next file dialog returns (empty: the operator cancels).
  void Choose(const QString& path) { next_choice_ = path; }

  // A file in the data folder.
  QString DataFile(const QString& name) const { return data_dir_.filePath(name); }
  QString PutData(const QString& name, const QByteArray& bytes) {
    const QString path = DataFile(name);
    PutFile(path, bytes);
    return path;
  }

  // The names in a folder, hidden ones included (a stray temporary file is one).
  static QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  struct Dialog {
    QString title;
    QString filter;
  };
  std::vector<Dialog> dialogs_;
  QString next_choice_;
  QTemporaryDir program_dir_;
  QTemporaryDir data_dir_;
};

}  // namespace quorvel::testing
