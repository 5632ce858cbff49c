// SPDX-License-Identifier: GPL-3.0-or-later
// The definition readers against any file content, read as TOML and as a
// sheet: either one error line naming the file, or a definition that passes
// its checks, decodes a packet, and reads back the same when written as TOML
// and (where its texts allow) as a sheet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/definition.h"
#include "decode/definition_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool sheet : {false, true}) {
    const DefinitionRead read = sheet ? ParseDefinitionSheet(text, "f") : ParseDefinitionToml(text, "f");
    if (!read.ok()) {
      QUORVEL_FUZZ_CHECK(read.error.starts_with("f:"));
      QUORVEL_FUZZ_CHECK(read.error.find('\n') == std::string::npos);
      continue;
    }
    const Definition& d = *read.definition;
    QUORVEL_FUZZ_CHECK(CheckDefinition(d.channels()).empty());

    std::array<std::uint8_t, kPacketSize> packet{};
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(size + i * 37);
    std::vector<double> values(static_cast<std::size_t>(d.channelCount()));
    d.DecodeValues(packet, values);
    for (ChannelIndex k : d.Channels()) {
      QUORVEL_FUZZ_CHECK(values[k] == d.Calibrate(k, d.RawValue(packet, k)) || values[k] != values[k]);
      (void)d.DisplayText(k, values[k], ',');
    }

    const DefinitionRead again = ParseDefinitionToml(WriteDefinitionToml(d), "w");
    QUORVEL_FUZZ_CHECK(again.ok() && *again.definition == d);
    const DefinitionSheet written = WriteDefinitionSheet(d);
    if (written.error.empty()) {
      const DefinitionRead back = ParseDefinitionSheet(written.text, "s");
      QUORVEL_FUZZ_CHECK(back.ok() && *back.definition == d);
    }
  }
  return 0;
}
