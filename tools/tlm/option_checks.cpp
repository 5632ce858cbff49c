// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/option_checks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quorvel::tlm {

namespace {

// Writes `v` in fixed notation with no precision given, so `to_chars` picks the shortest text that
// reads back as the same double: 2.5 gives "2.5", not "2.500000".
std::string Shortest(double v) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

}  // namespace

// The limits text is built once here and copied into the check, so each failing value reuses it.
ValueCheck NumberWithin(double min, double max, bool above_min) {
  const std::string allowed = above_min
                                  ? "a number greater than " + Shortest(min) + " and at most " + Shortest(max)
                                  : "a number from " + Shortest(min) + " to " + Shortest(max);
  return ValueCheck{[=](const std::string& text) -> std::string {
                      double v = 0;
                      const char* first = text.data();
                      const char* last = first + text.size();
                      const auto [end, ec] = std::from_chars(first, last, v);
                      // The whole text must be used, so " 5" or "5x" fail; `isfinite` rejects the
                      // "inf" and "nan" that `from_chars` accepts.
                      const bool number = ec == std::errc() && end == last && std::isfinite(v);
                      // With min 0, max 10 and `above_min`, "0" fails while "0.001" and "10" pass.
                      if (number && (above_min ? v > min : v >= min) && v <= max) return {};
                      return "\"" + text + "\" is not " + allowed;
                    },
                    // The help's short word, as for CLI11's own checks.
                    min == 0 && !above_min ? "NONNEGATIVE" : "POSITIVE"};
}

ValueCheck WholeNumberFrom(std::uint64_t min) {
  const std::string allowed = "a whole number from " + std::to_string(min) + " to " +
                              std::to_string(std::numeric_limits<std::uint64_t>::max());
  return ValueCheck{[=](const std::string& text) -> std::string {
                      std::uint64_t v = 0;
                      const char* first = text.data();
                      const char* last = first + text.size();
                      const auto [end, ec] = std::from_chars(first, last, v);
                      // Parsing into an unsigned type rejects "-1", and a value past the maximum
                      // fails with out of range. With `min` 1, "0" also fails.
                      if (ec == std::errc() && end == last && v >= min) return {};
                      return "\"" + text + "\" is not " + allowed;
                    },
                    "POSITIVE"};
}

}  // namespace quorvel::tlm
