// SPDX-License-Identifier: GPL-3.0-or-later
// "conf.ini" beside the executable: optional start-up settings.
//
//   # comment (a "#" as the line's first character)
//   IMAGE_PATH = /home/op/shots/
//   TCP_SERVER = 192.168.1.20
//   TCP_PORT   = 8100
//   SCREENSHOT = YES
//
// A setting is key "=" value, both trimmed of blanks; the key is the text
// before the first "=", so a value may contain "=". Keys are matched in any
// letter case and values are taken in upper case, except IMAGE_PATH, whose
// letter case matters on case-sensitive file systems; it also gets a trailing
// separator when it has none. A key may repeat: the last one wins. Lines end
// at CR LF, CR or LF. Unknown keys and lines without "=" are skipped.
//
// This is the plain parser; the window applies the result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

inline constexpr std::string_view kConfigurationFileName = "conf.ini";

// What a configuration sets; an empty optional leaves the default.
struct Configuration {
  std::optional<std::string> image_directory;  // IMAGE_PATH, ends with a separator
  std::optional<std::string> tcp_server;       // TCP_SERVER
  std::optional<int> tcp_port;                 // TCP_PORT, 1..65535
  std::optional<bool> screenshot_button;       // SCREENSHOT: "YES" shows the button
  // The link text: "[" + host + ":" + port + "]", the host and port the link
  // will use (the defaults for the one not set); set once either key is met.
  std::optional<std::string> link_text;
  // LIMITS_FILE: the operator's limits file, kept as written (a relative path
  // is taken from the program's folder); an empty value names none.
  std::optional<std::string> limits_file;
  // DEFINITIONS: the telemetry definition to decode with instead of the
  // built-in one, kept as written (relative to conf.ini's folder); an empty
  // value names none.
  std::optional<std::string> definitions;
  // InfluxDB output of live records: the write URL and the station tag, both
  // kept as written (URLs and names are case-sensitive).
  std::optional<std::string> influx_url;  // INFLUX_URL
  std::optional<std::string> station;     // STATION
  // SatNOGS DB output of live frames, all kept as written: the URL, the
  // satellite's NORAD id, the station's callsign and position (decimal degrees).
  std::optional<std::string> sids_url;   // SIDS_URL
  std::optional<std::string> norad_id;   // NORAD_ID
  std::optional<std::string> callsign;   // CALLSIGN
  std::optional<std::string> latitude;   // LATITUDE
  std::optional<std::string> longitude;  // LONGITUDE

  // Keys kept as written (no upper-casing); YES/NO in any letter case.
  std::optional<bool> capture;                 // CAPTURE: NO turns the raw capture off
  std::optional<std::string> capture_path;     // CAPTURE_PATH, as written
  std::optional<int> reconnect_seconds;        // RECONNECT: 0 none
  std::optional<int> connect_timeout_seconds;  // CONNECT_TIMEOUT: 1 or more

  // Alarms of the live link: how many records in a row a channel's limit
  // state must hold before its alarm follows (ALARM_PERSISTENCE, 1..100), and
  // whether the desktop hears of them (ALARM_NOTIFY: NO turns that off).
  std::optional<int> alarm_persistence;
  std::optional<bool> alarm_notify;

  // Values given but refused, one text each for the message line
  // ("ALARM_PERSISTENCE = 0 not used: give a whole number from 1 to 100").
  std::vector<std::string> refused;
};

// A count of seconds as written: decimal digits only, 0..86400.
std::optional<int> ParseSeconds(std::string_view text);

// Parses the text of a configuration file. separator is what IMAGE_PATH gets
// when it ends in neither '/' nor '\\'.
Configuration ParseConfiguration(std::string_view text, char separator = kPathSeparator);

// A port number as written in the file: decimal digits only, 1..65535.
std::optional<int> ParsePort(std::string_view text);

// The path with a separator at its end ('/' and '\\' both count as one).
std::string WithTrailingSeparator(std::string path, char separator = kPathSeparator);

// conf.ini holds a few lines; anything larger is some other file named so
// by mistake, and is not read.
inline constexpr std::size_t kMaxConfigurationFileSize = 1 << 20;

// A configuration file's text, or why it is not used.
struct ConfigurationText {
  std::optional<std::string> text;  // none: missing, or refused
  // Why a file that is there is not used, naming it: "PATH: is a FIFO, not a
  // settings file", "PATH: is larger than 1 MiB, too large for a settings
  // file", "PATH: cannot be read (reason)". Empty for a missing file.
  std::string problem;
};

// Reads the configuration file at `path` whole. Only a regular file of at
// most kMaxConfigurationFileSize bytes is read; a FIFO, a device or a folder
// is never opened, so the window starts whatever the name stands for.
ConfigurationText ReadConfigurationFile(const std::string& path);

// The text of ReadConfigurationFile; nothing when it is missing or not used.
std::optional<std::string> ReadTextFile(const std::string& path);

}  // namespace quorvel
