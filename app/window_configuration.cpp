// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_configuration.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStringList>
#include <optional>
#include <string>

#include "app/limit_watch.h"
#include "app/live_capture.h"
#include "app/live_outputs.h"
#include "app/live_sids.h"
#include "app/plot_commands.h"
#include "app/program_folders.h"
#include "app/screenshot_button.h"
#include "app/window_alarms.h"
#include "decode/definition_file.h"
#include "decode/session.h"
#include "input/kiss_tcp_link.h"
#include "ui/link_box.h"

namespace quorvel {

namespace {

// Decodes the bytes with the local 8-bit encoding; used for the reader's problem text, each
// refused entry and the link state text.
QString NativeText(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Returns the folder that later relative paths are resolved against, the parsed configuration, and
// a problem text. Without conf.ini in any settings folder, the folder is the program directory,
// the configuration is empty and there is no problem.
WindowConfiguration ReadWindowConfiguration(const QString& program_directory) {
  const QString path =
      FindSettingsFile(SettingsFolders(program_directory), QLatin1String(kConfigurationFileName.data()));
  if (path.isEmpty()) return WindowConfiguration{program_directory, Configuration{}, QString()};
  const ConfigurationText file = ReadConfigurationFile(QFile::encodeName(path).toStdString());
  // An unreadable file starts the window as if there were none; the problem text stays empty when
  // the reader gives no reason.
  if (!file.text) {
    // The window starts as without conf.ini, and says why.
    const QString problem =
        file.problem.empty() ? QString() : QStringLiteral("conf.ini not used: ") + NativeText(file.problem);
    return WindowConfiguration{program_directory, Configuration{}, problem};
  }
  // The folder becomes conf.ini's own folder, so a relative path in it, such as CAPTURE_PATH or
  // the definitions file, is taken from where conf.ini lies.
  return WindowConfiguration{QFileInfo(path).absolutePath(), ParseConfiguration(*file.text), QString()};
}

// Without a definitions entry, or when that file fails to read, the shared built-in definition is
// used; only a failure brings a problem text.
ConfiguredDefinition ReadConfiguredDefinition(const WindowConfiguration& settings) {
  if (!settings.config.definitions) return {SharedBuiltInDefinition(), QString()};
  const QString path = PathFromSettings(settings.folder, *settings.config.definitions);
  DefinitionRead read = ReadDefinitionFile(QFile::encodeName(path).toStdString());
  if (!read.ok()) {
    return {SharedBuiltInDefinition(),
            QStringLiteral("definitions not used: ") + QString::fromLocal8Bit(read.error.c_str())};
  }
  // The definition read is moved into a shared const one.
  return {std::make_shared<const Definition>(std::move(*read.definition)), QString()};
}

// Each setting is applied only when the configuration holds it, so an absent key leaves that part
// as it is.
void ApplyConfiguration(const WindowConfiguration& settings, const QString& program_directory,
                        const ConfiguredParts& parts) {
  const Configuration& config = settings.config;
  if (config.image_directory)
    parts.screenshot.SetImageFolder(QFile::decodeName(QByteArray::fromStdString(*config.image_directory)));
  if (config.tcp_server) parts.link.setRemoteHost(QString::fromStdString(*config.tcp_server));
  if (config.tcp_port) parts.link.setRemotePort(*config.tcp_port);
  if (config.screenshot_button) parts.screenshot.button()->setVisible(*config.screenshot_button);
  if (config.link_text) parts.link_box.SetStateText(NativeText(*config.link_text));
  if (config.reconnect_seconds) parts.link.setReconnectSeconds(*config.reconnect_seconds);
  if (config.connect_timeout_seconds) parts.link.setConnectTimeoutSeconds(*config.connect_timeout_seconds);
  if (config.capture_path)
    parts.live.capture().SetFolder(PathFromSettings(settings.folder, *config.capture_path));
  // An optional compared with false matches only a present NO: capture off empties the folder even
  // when CAPTURE_PATH was given just above, and an absent key changes nothing.
  if (config.capture == false) parts.live.capture().SetFolder(QString());
  if (config.influx_url) {
    parts.live.SendToInflux(QString::fromStdString(*config.influx_url),
                            QString::fromStdString(config.station.value_or(std::string())));
  }
  if (config.sids_url) {
    parts.live.SendToSids(LiveSidsSettings{*config.sids_url, config.norad_id, config.callsign,
                                           config.latitude, config.longitude});
  }
  if (config.alarm_persistence) parts.alarms.SetPersistence(*config.alarm_persistence);
  if (config.alarm_notify) parts.alarms.SetNotify(*config.alarm_notify);
  // Problems are gathered in a fixed order: conf.ini's own problem, each refused entry, the
  // definitions problem, then the limits file's problem.
  QStringList problems;
  if (!settings.problem.isEmpty()) problems.append(settings.problem);
  for (const std::string& refused : config.refused) problems.append(NativeText(refused));
  if (!parts.definition_problem.isEmpty()) problems.append(parts.definition_problem);
  const QString limits =
      LimitWatch::ChosenFile(SettingsFolders(program_directory), settings.folder, config.limits_file);
  // An empty choice loads no limits and leaves the plot's limits untouched.
  if (!limits.isEmpty()) {
    const QString problem = parts.limits.Load(limits);
    if (!problem.isEmpty()) problems.append(problem);
    // The plot takes whatever table the watch holds after Load, even when Load reported a problem.
    parts.plot.SetLimits(parts.limits.table());
  }
  // One message line says all that went wrong.
  if (!problems.isEmpty()) parts.say(problems.join(QStringLiteral("; ")));
}

}  // namespace quorvel
