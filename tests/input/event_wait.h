// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on Qt's event loop where the live link runs without widgets: the
// link's tests, its robustness tests and its benchmark.
#pragma once

#include <QCoreApplication>
#include <QTimer>

namespace quorvel::test {

// The QCoreApplication a socket needs; made once, on first use.
inline void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "quorvel-link-test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

// Runs events until pred holds or ms have passed; after every batch of events
// also calls each (for sampling). Unlike a polling wait it sleeps only until
// the next event, so a loopback write is seen at once.
// Generous: the wait runs this long only when the test is failing anyway.
constexpr int kEventWaitMs = 15000;

template <typename Pred, typename Each>
bool WaitFor(Pred pred, Each each, int ms = kEventWaitMs) {
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(ms);  // also wakes the loop below when nothing else happens
  while (!pred()) {
    if (!deadline.isActive()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    each();
  }
  return true;
}

template <typename Pred>
bool WaitFor(Pred pred, int ms = kEventWaitMs) {
  return WaitFor(pred, [] {}, ms);
}

}  // namespace quorvel::test
