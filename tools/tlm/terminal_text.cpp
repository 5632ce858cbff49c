// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/terminal_text.h"

namespace quorvel::tlm {

std::string TerminalSafeText(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + 8);
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += '.';
    } else if (c < 0x80) {
      out += ch;
    } else {
      // A byte from 0xA0 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6, which is
      // 3) and then 0xA9 (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace quorvel::tlm
