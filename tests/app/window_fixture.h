// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder window for the tests of its commands: started from a program
// folder of its own (with a conf.ini when the test gives one), its file dialog
// answered by the test, with a data folder for the files it opens.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/qt_file_bytes.h"
#include "tests/input/event_wait.h"
#include "tests/ui/qt_test_app.h"

namespace quorvel::testing {

class WindowTest : public WidgetTest {
 protected:
  // A window whose program folder holds conf.ini with this text (none without).
  std::unique_ptr<MainWindow> Start(const std::optional<std::string>& conf_ini = std::nullopt) {
    if (conf_ini) PutFile(program_dir_.filePath("conf.ini"), QByteArray::fromStdString(*conf_ini));
    return StartIn(program_dir_.path());
  }

  // A window whose program lives in program_directory (one the test cannot
  // write into, for an installed program).
  std::unique_ptr<MainWindow> StartIn(const QString& program_directory) {
    auto w = std::make_unique<MainWindow>(program_directory);
    // No test may block on a real dialog; each says what the operator picks.
    w->setOpenFileDialog([this](QWidget*, const QString& title, const QString& filter) {
      dialogs_.push_back({title, filter});
      const QString choice = next_choice_;
      if (before_return_) before_return_(choice);
      return choice;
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

  // The window's link connection, taken on the test server's side once the
  // link says it is connected; nullptr when it never came.
  static QTcpSocket* AcceptLink(QTcpServer& server, MainWindow& w) {
    if (!test::WaitFor([&] {
          return server.hasPendingConnections() && w.parts().link.state() == LinkState::kConnected;
        }))
      return nullptr;
    return server.nextPendingConnection();
  }

  // Writes bytes as one arrival and waits until the link has taken them.
  static void Send(MainWindow& w, QTcpSocket* peer, const QByteArray& bytes) {
    const std::uint64_t target = w.parts().link.bytesReceived() + std::uint64_t(bytes.size());
    peer->write(bytes);
    ASSERT_TRUE(test::WaitFor([&] { return w.parts().link.bytesReceived() >= target; }));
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
  // Runs with the chosen path as the dialog closes (to change the file under
  // the window's feet); none when empty.
  std::function<void(const QString&)> before_return_;
  QTemporaryDir program_dir_;
  QTemporaryDir data_dir_;
};

}  // namespace quorvel::testing
