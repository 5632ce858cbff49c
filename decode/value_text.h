// SPDX-License-Identifier: GPL-3.0-or-later
// Number-to-text rules shared by the panel, the CSV, the report and the
// command-line tool. The decimal separator is always passed in; digits are
// never grouped.
#pragma once

#include <string>

#include "decode/telemetry.h"

namespace quorvel {

// Rounded to two decimals, always two decimals and a leading digit: "-0.50".
// A value that rounds to zero is written without a minus sign.
std::string TwoDecimalsText(double v, char decimal_separator);
// The same with `decimals` (1..9) places: "-0.5000" for four.
std::string DecimalsText(double v, int decimals, char decimal_separator);
// Rounded to a whole number, an exact half to the even neighbour: 2.5 -> "2".
std::string WholeNumberText(double v);
std::string SwitchText(double v);       // "True" when v != 0
std::string OnboardDateText(double v);  // the onboard time, "dd.MM.yyyy HH:mm:ss"

// General number form: as many digits as needed, at most 15 significant, no
// grouping; exponent form ("1E-05", "1.5E+20") below 1e-4 and from 1e15 up.
std::string GeneralNumberText(double v, char decimal_separator);
// The same, appended to out (the CSV writer's hot path).
void AppendGeneralNumber(std::string& out, double v, char decimal_separator);

}  // namespace quorvel
