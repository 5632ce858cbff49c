// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/diagnostics.h"

#include <cstdio>
#include <string>

namespace quorvel::tlm {

namespace {

// The whole line is built first, written with one call and flushed at once, so it shows without
// waiting for a buffer.
void Print(std::string_view prefix, std::string_view message) {
  std::string line = "quorvel-tlm: ";
  line += prefix;
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// " (N times in the last S s)": how often a warning came since it was last said.
std::string TimesSince(std::size_t times, std::chrono::steady_clock::time_point since) {
  // The seconds are truncated: a warning last said 59.9 s ago reports "in the last 59 s".
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
  return " (" + std::to_string(times) + (times == 1 ? " time" : " times") + " in the last " +
         std::to_string(seconds) + " s)";
}

}  // namespace

void PrintError(std::string_view message) { Print("error: ", message); }
void PrintWarning(std::string_view message) { Print("warning: ", message); }
void PrintNote(std::string_view message) { Print("", message); }

std::string ShellWord(std::string_view word) {
  // An empty word is never plain, so it comes out as '' and still reads back as an argument.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._:@%+=,-") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // A quote cannot stand inside single quotes: it closes them, adds an escaped quote and
      // reopens them, so it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void RepeatedWarnings::Say(const std::string& message) {
  const auto now = std::chrono::steady_clock::now();
  const auto it = said_.find(message);
  if (it == said_.end()) {
    said_.emplace(message, Count{now, 0});
    PrintWarning(message);
    return;
  }
  Count& count = it->second;
  ++count.unsaid;
  // Repeats within `every` are only counted. With one minute, five repeats in the first 30 s stay
  // silent; a sixth at 61 s prints "(6 times in the last 61 s)".
  if (now - count.said_at < every_) return;
  PrintWarning(message + TimesSince(count.unsaid, count.said_at));
  count = Count{now, 0};
}

void RepeatedWarnings::SayTheRest() {
  for (auto& [message, count] : said_) {
    // Only texts that came again since they were last said print here.
    if (count.unsaid == 0) continue;
    PrintWarning(message + TimesSince(count.unsaid, count.said_at));
    count = Count{std::chrono::steady_clock::now(), 0};
  }
}

}  // namespace quorvel::tlm
