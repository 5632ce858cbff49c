// SPDX-License-Identifier: GPL-3.0-or-later
// The conf.ini parser against any file content: whatever the file holds, a
// port it accepts lies in 1..65535, an image folder it accepts ends with a
// separator, and ParsePort takes exactly the decimal numbers 1..65535.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/configuration.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char separator : {'/', '\\'}) {
    const quorvel::Configuration c = quorvel::ParseConfiguration(text, separator);
    if (c.tcp_port) QUORVEL_FUZZ_CHECK(*c.tcp_port >= 1 && *c.tcp_port <= 65535);
    if (c.image_directory) {
      QUORVEL_FUZZ_CHECK(!c.image_directory->empty());
      const char last = c.image_directory->back();
      QUORVEL_FUZZ_CHECK(last == '/' || last == '\\');
    }
    if (c.tcp_server || c.tcp_port) QUORVEL_FUZZ_CHECK(c.link_text.has_value());
    if (c.link_text) {
      QUORVEL_FUZZ_CHECK(c.link_text->size() >= 3 && c.link_text->front() == '[' &&
                         c.link_text->back() == ']');
    }
    if (c.tcp_server) {
      for (const char ch : *c.tcp_server) QUORVEL_FUZZ_CHECK(!(ch >= 'a' && ch <= 'z'));
    }
  }

  // ParsePort against its definition, on the first line of the input.
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  bool digits = !first.empty() && first.size() <= 5;
  for (const char ch : first) digits = digits && ch >= '0' && ch <= '9';
  const int value = digits ? std::stoi(std::string(first)) : 0;
  const std::optional<int> port = quorvel::ParsePort(first);
  QUORVEL_FUZZ_CHECK(port.has_value() == (digits && value >= 1 && value <= 65535));
  if (port) QUORVEL_FUZZ_CHECK(*port == value);
  return 0;
}
