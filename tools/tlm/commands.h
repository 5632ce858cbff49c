// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of quorvel-tlm. Each one adds itself to the application with
// its options; the one the user chose leaves its runner in `chosen`, which main
// calls after parsing. The runner returns the exit status.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace quorvel::tlm {

using CommandRunner = std::function<int()>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitInputError = 1;  // an input cannot be read, an output cannot be written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitOutOfLimits = 3;  // check: a value lies out of its limits

void AddDecodeCommand(CLI::App& app, CommandRunner& chosen);
void AddSummaryCommand(CLI::App& app, CommandRunner& chosen);
void AddServeCommand(CLI::App& app, CommandRunner& chosen);
void AddListenCommand(CLI::App& app, CommandRunner& chosen);
void AddCheckCommand(CLI::App& app, CommandRunner& chosen);
void AddSubmitCommand(CLI::App& app, CommandRunner& chosen);
void AddPassesCommand(CLI::App& app, CommandRunner& chosen);
void AddExplainCommand(CLI::App& app, CommandRunner& chosen);
void AddDefinitionsCommand(CLI::App& app, CommandRunner& chosen);

}  // namespace quorvel::tlm
