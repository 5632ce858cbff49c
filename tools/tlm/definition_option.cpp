// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/definition_option.h"

#include "decode/session.h"
#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

void AddDefinitionsOption(CLI::App& command, std::string& path) {
  command
      .add_option("--definitions", path,
                  "The telemetry definition (a TOML file) the packets are decoded with; the built-in "
                  "QUORVEL-4 definition without it")
      ->type_name("FILE");
}

std::shared_ptr<const Definition> ChosenDefinition(const std::string& path) {
  if (path.empty()) return SharedBuiltInDefinition();
  PrintError(path + ": telemetry definition files cannot be read yet");
  return nullptr;
}

}  // namespace quorvel::tlm
