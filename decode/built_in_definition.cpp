// SPDX-License-Identifier: GPL-3.0-or-later
#include <stdexcept>
#include <utility>

#include "decode/definition.h"
#include "decode/definition_file.h"

namespace quorvel {

// The embedded definitions/quorvel4.toml, read once on first use. The tests
// read it on every build, so a text that does not read never ships.
const Definition& BuiltInDefinition() {
  static const Definition kBuiltIn = [] {
    DefinitionRead read = ParseDefinitionToml(BuiltInDefinitionText(), "quorvel4.toml");
    if (!read.ok()) throw std::logic_error("the built-in definition does not read: " + read.error);
    return std::move(*read.definition);
  }();
  return kBuiltIn;
}

}  // namespace quorvel
