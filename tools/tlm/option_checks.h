// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of numeric command-line values that say plainly what is allowed:
// a value that is not a finite number, or lies outside what the command can
// act on, is a usage error naming the limits.
#pragma once

#include <cstdint>

#include "tools/tlm/command_line.h"

namespace quorvel::tlm {

// A finite number from `min` to `max` (above `min`, not equal to it, when
// `above_min`).
ValueCheck NumberWithin(double min, double max, bool above_min = false);

// A whole number, written in digits, of at least `min`.
ValueCheck WholeNumberFrom(std::uint64_t min);

}  // namespace quorvel::tlm
