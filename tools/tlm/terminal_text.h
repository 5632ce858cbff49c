// SPDX-License-Identifier: GPL-3.0-or-later
// Text from the radio made safe for the operator's terminal.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::tlm {

// Each byte read as a Latin-1 character and written in UTF-8. Control
// characters (below 32, 127, and the C1 range 128..159, which a terminal may
// also obey) become ".", so received bytes can never drive the terminal.
std::string TerminalSafeText(std::string_view latin1);

}  // namespace quorvel::tlm
