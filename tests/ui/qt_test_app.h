// SPDX-License-Identifier: GPL-3.0-or-later
// A QApplication for widget tests run under GoogleTest. Widgets need one
// before they are built; it is created on first use, on the offscreen
// platform unless another one was asked for.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace quorvel::testing {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "quorvel-ui-test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Alarms raised by a test never reach the desktop of whoever runs it: the
  // session bus is one nobody listens on (the notification tests bring a
  // bus of their own).
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-has-no-session-bus");
  static QApplication* app = [] {
    auto* created = new QApplication(argc, argv);  // lives until the process ends
    // Settings the window keeps (recent files, the plot window) go to a
    // folder of this process, never to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir settings_dir;
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel-test"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    return created;
  }();
  return *app;
}

// Base of fixtures that hold widgets as members: the application exists
// before they are built.
class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() { TestApp(); }
};

}  // namespace quorvel::testing
