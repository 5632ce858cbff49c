// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of quorvel-tlm. Each one adds itself to the application with
// its options; the one the user chose leaves its runner in `chosen`, which main
// calls after parsing. The runner returns the exit status.
#pragma once

#include <functional>

#include "tools/tlm/command_line.h"

namespace quorvel::tlm {

using CommandRunner = std::function<int()>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitInputError = 1;  // an input cannot be read, an output cannot be written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitOutOfLimits = 3;  // check: a value lies out of its limits

void AddDecodeCommand(Command& program, CommandRunner& chosen);
void AddSummaryCommand(Command& program, CommandRunner& chosen);
void AddServeCommand(Command& program, CommandRunner& chosen);
void AddListenCommand(Command& program, CommandRunner& chosen);
void AddCheckCommand(Command& program, CommandRunner& chosen);
void AddSubmitCommand(Command& program, CommandRunner& chosen);
void AddPassesCommand(Command& program, CommandRunner& chosen);
void AddExplainCommand(Command& program, CommandRunner& chosen);
void AddDefinitionsCommand(Command& program, CommandRunner& chosen);

}  // namespace quorvel::tlm
