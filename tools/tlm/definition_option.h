// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry definition a command decodes with: the built-in one unless
// --definitions names a file.
#pragma once

#include <memory>
#include <string>

#include "decode/definition.h"
#include "tools/tlm/command_line.h"

namespace quorvel::tlm {

// Adds --definitions FILE to a command that reads housekeeping packets.
void AddDefinitionsOption(Command& command, std::string& path);

// The definition of the file at `path`, or the built-in one when `path` is
// empty. A file that does not read is refused: its one error line
// (FILE:LINE:COLUMN: what) goes to standard error and the answer is null, on
// which the command exits with kExitUsage.
std::shared_ptr<const Definition> ChosenDefinition(const std::string& path);

}  // namespace quorvel::tlm
