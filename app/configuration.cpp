// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/configuration.h"

#include <utility>

#include "decode/alarm_watch.h"
#include "decode/small_file.h"
#include "decode/trim_blanks.h"
#include "input/link_defaults.h"

namespace quorvel {

namespace {

// Upper case of the ASCII letters; other bytes of the code page stay as they are.
std::string UpperCase(std::string_view s) {
  std::string out(s);
  // Only the bytes 'a'..'z' change, so the bytes of UTF-8 sequences and code-page letters are left
  // as they are.
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Calls line(text) for every line; CR LF, CR and LF each end a line.
template <typename LineHandler>
void ForEachLine(std::string_view text, LineHandler&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    // A last line without an ending is still delivered. A text that ends in a line ending yields
    // no empty line after it, because the loop stops once start reaches the size.
    if (end == std::string_view::npos) {
      line(text.substr(start));
      return;
    }
    line(text.substr(start, end - start));
    // CR directly followed by LF is skipped as one ending; a lone CR or LF counts as one ending
    // each. So "a\r\n\r\nb" gives "a", "" and "b".
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

}  // namespace

std::optional<int> ParsePort(std::string_view text) {
  // Allowing at most 5 digits keeps the sum at or below 99999, far from int overflow, before the
  // range check. Leading zeros are accepted: "080" gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  // 0 and values such as 70000 are refused.
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<int> ParseSeconds(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  // Unlike a port, 0 is accepted here; the upper bound, 86400, is one day.
  if (seconds > 86400) return std::nullopt;
  return seconds;
}

std::string WithTrailingSeparator(std::string path, char separator) {
  // Either separator counts, whatever separator is given. An empty path becomes the separator
  // alone, which is why ParseConfiguration never passes one.
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path.push_back(separator);
  return path;
}

Configuration ParseConfiguration(std::string_view text, char separator) {
  Configuration config;
  bool link_keys = false;  // TCP_SERVER or TCP_PORT met: the link text shows where the link goes

  ForEachLine(text, [&](std::string_view line) {
    // "#" starts a comment only in the first column: "  # A=B" is read as key "# A".
    if (line.empty() || line.front() == '#') return;
    // Only the first "=" splits the line, so "A=B=C" sets A to "B=C".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    // Key and value are trimmed of spaces only: a tab stays part of them.
    const std::string key = UpperCase(TrimBlanks(line.substr(0, eq), " "));
    const std::string_view raw_value = TrimBlanks(line.substr(eq + 1), " ");

    if (key == "IMAGE_PATH") {
      // An empty value names no folder; appending a separator to it would
      // turn it into the file system's root, so it is not taken.
      if (!raw_value.empty())
        config.image_directory = WithTrailingSeparator(std::string(raw_value), separator);
    } else if (key == "TCP_SERVER") {
      // An empty value is stored here as an empty string rather than left unset.
      config.tcp_server = UpperCase(raw_value);
      link_keys = true;
    } else if (key == "TCP_PORT") {
      // link_keys is set before the port is checked, so a refused port still produces link text,
      // with the default or earlier port.
      link_keys = true;
      if (const auto port = ParsePort(UpperCase(raw_value))) config.tcp_port = port;
    } else if (key == "SCREENSHOT") {
      // Any value other than YES, including an empty one, sets false.
      config.screenshot_button = UpperCase(raw_value) == "YES";
    } else if (key == "LIMITS_FILE") {
      if (!raw_value.empty()) config.limits_file = std::string(raw_value);
    } else if (key == "DEFINITIONS") {
      if (!raw_value.empty()) config.definitions = std::string(raw_value);
    } else if (key == "INFLUX_URL") {
      if (!raw_value.empty()) config.influx_url = std::string(raw_value);
    } else if (key == "STATION") {
      if (!raw_value.empty()) config.station = std::string(raw_value);
    } else if (key == "SIDS_URL") {
      if (!raw_value.empty()) config.sids_url = std::string(raw_value);
    } else if (key == "NORAD_ID") {
      if (!raw_value.empty()) config.norad_id = std::string(raw_value);
    } else if (key == "CALLSIGN") {
      if (!raw_value.empty()) config.callsign = std::string(raw_value);
    } else if (key == "LATITUDE") {
      if (!raw_value.empty()) config.latitude = std::string(raw_value);
    } else if (key == "LONGITUDE") {
      if (!raw_value.empty()) config.longitude = std::string(raw_value);
    } else if (key == "CAPTURE") {
      const std::string upper = UpperCase(raw_value);
      // Other values are dropped without a message, unlike ALARM_NOTIFY's.
      if (upper == "YES" || upper == "NO") config.capture = upper == "YES";
    } else if (key == "CAPTURE_PATH") {
      if (!raw_value.empty()) config.capture_path = std::string(raw_value);
    } else if (key == "RECONNECT") {
      if (const auto s = ParseSeconds(raw_value)) config.reconnect_seconds = s;
    } else if (key == "CONNECT_TIMEOUT") {
      // 0 is dropped without a message here, while RECONNECT takes 0.
      if (const auto s = ParseSeconds(raw_value); s && *s > 0) config.connect_timeout_seconds = s;
    } else if (key == "ALARM_PERSISTENCE" && !raw_value.empty()) {
      const auto n = ParseSeconds(raw_value);  // digits only, as a count of seconds is written
      if (n && *n >= AlarmWatch::kMinPersistence && *n <= AlarmWatch::kMaxPersistence) {
        config.alarm_persistence = n;
      } else {
        // A refused value leaves any value accepted earlier for the key in force.
        config.refused.push_back("ALARM_PERSISTENCE = " + std::string(raw_value) +
                                 " not used: give a whole number from 1 to 100");
      }
    } else if (key == "ALARM_NOTIFY" && !raw_value.empty()) {
      const std::string upper = UpperCase(raw_value);
      if (upper == "YES" || upper == "NO") {
        config.alarm_notify = upper == "YES";
      } else {
        config.refused.push_back("ALARM_NOTIFY = " + std::string(raw_value) + " not used: give YES or NO");
      }
    }
  });
  if (link_keys) {
    // What the link will really use: a refused port leaves the default in
    // force, and the text must not claim otherwise.
    config.link_text = "[" + config.tcp_server.value_or(kDefaultLinkHost) + ":" +
                       std::to_string(config.tcp_port.value_or(kDefaultLinkPort)) + "]";
  }
  return config;
}

ConfigurationText ReadConfigurationFile(const std::string& path) {
  SmallFileRead file = ReadSmallFile(path, kMaxConfigurationFileSize);
  ConfigurationText out;
  switch (file.problem) {
    case SmallFileRead::Problem::kNone:
      out.text = std::move(file.text);
      break;
    // A missing file leaves both text and problem empty, so the window starts on its defaults.
    case SmallFileRead::Problem::kMissing:
      break;
    case SmallFileRead::Problem::kNotRegular:
      out.problem = path + ": is " + file.what + ", not a settings file";
      break;
    case SmallFileRead::Problem::kTooLarge:
      // The size cap is kMaxConfigurationFileSize, 1 << 20 bytes, which is the 1 MiB named here.
      out.problem = path + ": is larger than 1 MiB, too large for a settings file";
      break;
    case SmallFileRead::Problem::kUnreadable:
      out.problem = path + ": cannot be read (" + file.what + ")";
      break;
  }
  return out;
}

// The problem text is discarded; a refused file and a missing one look the same here.
std::optional<std::string> ReadTextFile(const std::string& path) { return ReadConfigurationFile(path).text; }

}  // namespace quorvel
