// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/definition_option.h"

#include "decode/definition_file.h"
#include "decode/session.h"
#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

// Binds --definitions to `path`, which stays empty when the option is not given; ChosenDefinition
// then falls back to the built-in definition.
void AddDefinitionsOption(Command& command, std::string& path) {
  command
      .AddOption("--definitions", path,
                 "The telemetry definition (a TOML file) the packets are decoded with; the built-in "
                 "QUORVEL-4 definition without it")
      .TypeName("FILE");
}

std::shared_ptr<const Definition> ChosenDefinition(const std::string& path) {
  if (path.empty()) return SharedBuiltInDefinition();
  DefinitionRead read = ReadDefinitionFile(path);
  if (!read.ok()) {
    PrintError(read.error);
    return nullptr;
  }
  // The parsed definition is moved out of the read result into one shared const object that
  // everything decoding with it can hold.
  return std::make_shared<const Definition>(std::move(*read.definition));
}

}  // namespace quorvel::tlm
