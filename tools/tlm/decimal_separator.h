// SPDX-License-Identifier: GPL-3.0-or-later
// The decimal separator numbers are written with: the user's LC_NUMERIC
// locale, as the window follows the system's number format, unless the
// command line names one.
#pragma once

#include <optional>
#include <string>

#include "tools/tlm/command_line.h"

namespace quorvel::tlm {

// The separator of the user's LC_NUMERIC locale: ',' where it is a comma,
// otherwise '.'. The process's own numeric locale is left as it was.
char LocaleDecimalSeparator();

// Adds --decimal-separator C to a subcommand that writes numbers.
void AddDecimalSeparatorOption(Command& command, std::optional<std::string>& value);

// The chosen separator: the option's when given, otherwise the locale's.
char ChosenDecimalSeparator(const std::optional<std::string>& option);

}  // namespace quorvel::tlm
