// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini as the window takes it: found beside the program, else in the
// user's configuration folder, and applied to the parts it sets, in one place.
// A relative path in it is taken from the folder it was read from; without
// conf.ini every part keeps its default.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/configuration.h"
#include "decode/definition.h"

namespace quorvel {

class KissTcpLink;
class LimitWatch;
class LinkBox;
class LiveOutputs;
class PlotCommands;
class WindowAlarms;
class ScreenshotButton;

struct WindowConfiguration {
  QString folder;        // where conf.ini was read from; the program's folder without one
  Configuration config;  // empty without conf.ini
  // Why a conf.ini found was not used ("conf.ini not used: PATH: is a FIFO,
  // not a settings file"); empty when it was, or when there is none.
  QString problem;
};

WindowConfiguration ReadWindowConfiguration(const QString& program_directory);

// The telemetry definition conf.ini names (DEFINITIONS), or the built-in one
// without it. A file that does not read leaves the built-in definition and
// says why in `problem` ("definitions not used: FILE:LINE:COLUMN: what").
// Read before the window builds its parts, which all follow it.
struct ConfiguredDefinition {
  std::shared_ptr<const Definition> definition;
  QString problem;
};
ConfiguredDefinition ReadConfiguredDefinition(const WindowConfiguration& settings);

// The parts conf.ini sets.
struct ConfiguredParts {
  KissTcpLink& link;             // TCP_SERVER, TCP_PORT, RECONNECT, CONNECT_TIMEOUT
  LinkBox& link_box;             // the link text
  ScreenshotButton& screenshot;  // SCREENSHOT, IMAGE_PATH
  LiveOutputs& live;             // CAPTURE, CAPTURE_PATH, INFLUX_URL, STATION, SIDS_URL and its station
  LimitWatch& limits;            // LIMITS_FILE, else limits.ini in the settings folders
  PlotCommands& plot;            // draws the limits
  WindowAlarms& alarms;          // ALARM_PERSISTENCE, ALARM_NOTIFY
  std::function<void(const QString& text)> say;  // the message line
  QString definition_problem;                    // said with the others (ReadConfiguredDefinition)
};

// Applies every setting given to the part it sets; program_directory is
// searched for limits.ini too.
void ApplyConfiguration(const WindowConfiguration& settings, const QString& program_directory,
                        const ConfiguredParts& parts);

}  // namespace quorvel
