// A QApplication for widget tests run under GoogleTest. Widgets need one
// before they are built; it is created on first use, on the offscreen
// platform unless another one was asked for.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace quorvel::testing {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "quorvel-ui-test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  return *app;
}

// Base of fixtures that hold widgets as members: the application exists
// before they are built.
class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() { TestApp(); }
};

}  // namespace quorvel::testing
