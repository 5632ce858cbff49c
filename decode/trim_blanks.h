// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting the blanks around a piece of a settings line (a key, a value, a
// field of the limits file).
#pragma once

#include <string_view>

namespace quorvel {

// s without the characters of `blanks` at either end: spaces and tabs unless
// the file says otherwise (conf.ini cuts spaces only).
constexpr std::string_view TrimBlanks(std::string_view s, std::string_view blanks = " \t") {
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace quorvel
