// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set (or unset) for the life of a guard, for tests
// of what the program takes from the environment (the user's folders).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace quorvel::testing {

class EnvironmentVariable {
 public:
  // value nullopt: the variable is unset.
  EnvironmentVariable(const char* name, const std::optional<QString>& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
    if (value) {
      qputenv(name, QFile::encodeName(*value));
    } else {
      qunsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (had_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray saved_;
};

}  // namespace quorvel::testing
