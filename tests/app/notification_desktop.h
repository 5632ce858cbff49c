// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop of the test's own for the notification tests: a private D-Bus
// session bus (dbus-daemon), a virtual X display (Xvfb, on a display number
// it picks itself) and a real notification service on both (dunst, with a
// settings file of the test's). What the service shows and keeps is read back
// with dunstctl.
//
// dunst does not report a notification's urgency; the settings give each
// urgency its own timeout, which its history reports, so the timeout tells
// the urgency (see TimeoutOf).
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <optional>

#include "tests/input/event_wait.h"

namespace quorvel::testing {

// A notification as dunst's history keeps it.
struct KeptNotification {
  int id = 0;
  QString summary;
  QString body;
  qint64 timeout_us = 0;
};

// Waits until pred holds, asking it again every few milliseconds as well as
// after events: what another process does (dunst taking its name, showing a
// notification) wakes no event here.
template <typename Pred>
bool PollFor(Pred pred) {
  QTimer tick;
  tick.start(20);
  return test::WaitFor(pred);
}

class NotificationDesktop {
 public:
  // Timeouts (seconds) that tell the urgencies apart in the history.
  static constexpr int kLowTimeout = 111;
  static constexpr int kNormalTimeout = 222;
  static constexpr int kCriticalTimeout = 333;
  static constexpr qint64 TimeoutOf(int seconds) { return qint64{seconds} * 1000000; }

  // The programs the desktop needs, by name; those missing are listed.
  static QStringList MissingPrograms() {
    QStringList missing;
    for (const char* program : {"dbus-daemon", "Xvfb", "dunst", "dunstctl", "dbus-send"}) {
      if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) missing << QLatin1String(program);
    }
    return missing;
  }

  ~NotificationDesktop() {
    if (bus_) QDBusConnection::disconnectFromBus(bus_name_);
    for (QProcess* p : {&dunst_, &display_, &daemon_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  // Starts the bus and the display. False (with the reason in `problem()`)
  // when either does not come up.
  bool StartBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:dir=") + dir_.path(),
                          QStringLiteral("--print-address=1")});
    daemon_.start();
    if (!test::WaitFor([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }))
      return Fail("dbus-daemon printed no address");
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
      return Fail("dbus-daemon did not start: " + QString::fromUtf8(daemon_.readAllStandardError()));
    bus_name_ = QStringLiteral("notification-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bus_ = QDBusConnection::connectToBus(address_, bus_name_);
    if (!bus_->isConnected()) return Fail("cannot connect to the private bus");
    return true;
  }

  // Starts the display and dunst on the bus, with `settings` added to its
  // settings file; true once dunst owns the service's name.
  bool StartService(const QString& settings = QString()) {
    if (display_.state() == QProcess::NotRunning) {
      display_.setProgram(QStringLiteral("Xvfb"));
      display_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("640x480x24")});
      display_.start();
      if (!test::WaitFor(
              [this] { return display_.canReadLine() || display_.state() == QProcess::NotRunning; }))
        return Fail("Xvfb printed no display number");
      display_number_ = QString::fromUtf8(display_.readLine()).trimmed();
      if (display_number_.isEmpty())
        return Fail("Xvfb did not start: " + QString::fromUtf8(display_.readAllStandardError()));
    }
    const QString rc = dir_.filePath(QStringLiteral("dunstrc"));
    QFile file(rc);
    if (!file.open(QIODevice::WriteOnly)) return Fail("cannot write dunstrc");
    file.write(QStringLiteral("[global]\n%1\n"
                              "[urgency_low]\ntimeout = %2\n"
                              "[urgency_normal]\ntimeout = %3\n"
                              "[urgency_critical]\ntimeout = %4\n")
                   .arg(settings)
                   .arg(kLowTimeout)
                   .arg(kNormalTimeout)
                   .arg(kCriticalTimeout)
                   .toUtf8());
    file.close();
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display_number_);
    dunst_.setProcessEnvironment(env);
    dunst_.setProgram(QStringLiteral("dunst"));
    dunst_.setArguments({QStringLiteral("-config"), rc});
    dunst_.start();
    const bool owned = PollFor([this] {
      return dunst_.state() == QProcess::NotRunning ||
             bus_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    });
    if (!owned || dunst_.state() == QProcess::NotRunning)
      return Fail("dunst did not take the notification service: " +
                  QString::fromUtf8(dunst_.readAllStandardError()));
    return true;
  }

  // The desktop's bus, as the notifier under test uses it.
  const QDBusConnection& bus() const { return *bus_; }
  const QString& address() const { return address_; }
  const QString& problem() const { return problem_; }

  // dunstctl with its arguments; its standard output, or nothing when it failed.
  std::optional<QByteArray> Control(const QStringList& arguments) {
    QProcess ctl;
    ctl.setProcessEnvironment(Environment());
    ctl.start(QStringLiteral("dunstctl"), arguments);
    if (!ctl.waitForFinished(10000) || ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0)
      return std::nullopt;
    return ctl.readAllStandardOutput();
  }

  // How many notifications dunst shows now.
  int DisplayedCount() {
    const auto out = Control({QStringLiteral("count"), QStringLiteral("displayed")});
    return out ? out->trimmed().toInt() : -1;
  }

  // Closes every notification shown, which moves them into the history, and
  // returns the history, newest first.
  std::vector<KeptNotification> CloseAllAndReadHistory() {
    if (!Control({QStringLiteral("close-all")})) return {};
    const auto out = Control({QStringLiteral("history")});
    if (!out) return {};
    std::vector<KeptNotification> kept;
    const QJsonArray outer = QJsonDocument::fromJson(*out).object().value(QStringLiteral("data")).toArray();
    for (const QJsonValue& entry : outer.at(0).toArray()) {
      const QJsonObject o = entry.toObject();
      const auto data = [&o](const char* key) {
        return o.value(QLatin1String(key)).toObject().value("data");
      };
      kept.push_back({data("id").toInt(), data("summary").toString(), data("body").toString(),
                      static_cast<qint64>(data("timeout").toDouble())});
    }
    return kept;
  }

 private:
  bool Fail(const QString& why) {
    problem_ = why;
    return false;
  }
  bool Fail(const char* why) { return Fail(QString::fromUtf8(why)); }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    // dunst reads no settings of the user's.
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    return env;
  }

  QTemporaryDir dir_;
  QProcess daemon_;
  QProcess display_;
  QProcess dunst_;
  QString address_;
  QString bus_name_;
  QString display_number_;
  std::optional<QDBusConnection> bus_;
  QString problem_;
};

}  // namespace quorvel::testing
