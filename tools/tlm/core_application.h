// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's networking (the InfluxDB and SatNOGS senders, the live link) needs a
// QCoreApplication. A command that uses it makes one for its run, unless one
// exists already (a test that runs the command in its own process).
#pragma once

#include <QCoreApplication>
#include <memory>

namespace quorvel::tlm {

inline std::unique_ptr<QCoreApplication> MakeCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static int argc = 1;
  static char name[] = "quorvel-tlm";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace quorvel::tlm
