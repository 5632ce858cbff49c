// SPDX-License-Identifier: GPL-3.0-or-later
// Messages of quorvel-tlm on standard error, each led by the program's name.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace quorvel::tlm {

void PrintError(std::string_view message);    // "quorvel-tlm: error: ..."
void PrintWarning(std::string_view message);  // "quorvel-tlm: warning: ..."
void PrintNote(std::string_view message);     // "quorvel-tlm: ..."

// A word of a command line as a shell reads it back: as it is when it holds
// only letters, digits and "/._:@%+=,-", else in single quotes.
std::string ShellWord(std::string_view word);

// Warnings that may come again and again (a server that fails every other
// request for hours): each text is said the first time it comes, and after
// that at most once per `every`, with how many times it came meanwhile.
class RepeatedWarnings {
 public:
  explicit RepeatedWarnings(std::chrono::steady_clock::duration every = std::chrono::minutes(1))
      : every_(every) {}

  void Say(const std::string& message);
  // Says how often each warning came since it was last said (the end of the work).
  void SayTheRest();

 private:
  struct Count {
    std::chrono::steady_clock::time_point said_at;
    std::size_t unsaid = 0;
  };
  std::chrono::steady_clock::duration every_;
  std::map<std::string, Count> said_;
};

}  // namespace quorvel::tlm
