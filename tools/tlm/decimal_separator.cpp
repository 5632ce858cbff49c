// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/decimal_separator.h"

#include <clocale>
#include <string>

namespace quorvel::tlm {

namespace {

// Anything but a point or a comma would make numbers that read as something
// else (a minus, an exponent) or that no spreadsheet reads at all.
std::string SeparatorProblem(const std::string& s) {
  if (s == "." || s == ",") return "";
  return "the decimal separator must be '.' or ','";
}

}  // namespace

char LocaleDecimalSeparator() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  char separator = '.';
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const std::lconv* conv = std::localeconv();
    if (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] == ',' &&
        conv->decimal_point[1] == '\0') {
      separator = ',';
    }
  }
  // Everything else in the program reads and writes numbers the C way.
  std::setlocale(LC_NUMERIC, saved.c_str());
  return separator;
}

void AddDecimalSeparatorOption(Command& command, std::optional<std::string>& value) {
  command
      .AddOption("--decimal-separator", value,
                 "Character between the whole and the fractional part of numbers "
                 "(default: from the LC_NUMERIC locale)")
      .TypeName("C")
      .Check(ValueCheck{.test = SeparatorProblem, .help_word = ""});
}

char ChosenDecimalSeparator(const std::optional<std::string>& option) {
  return option ? (*option)[0] : LocaleDecimalSeparator();
}

}  // namespace quorvel::tlm
