// SPDX-License-Identifier: GPL-3.0-or-later
// The hex-dump log of a receiving program, in the older print format:
//
//   * MESSAGE DEBUG PRINT PDU VERBOSE *
//   ()
//   pdu_length = 600
//   contents = <blank>
//   0000: 1a cf fc 1d 0a 5c 00 00 c2 a4 8c 1e fc 0c f0 50 <blank>
//   ...
//   0250: 13 f4 7e 1f 48 4c a6 6a <blank>
//   ***********************************
//
// Offsets are four lower-case hexadecimal digits and every dump line ends
// with a blank. Lines end with LF, as the program writes them on Linux,
// unless another line end is asked for.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "decode/telemetry.h"

namespace quorvel {

// Appends the dump lines of a packet, each followed by eol.
inline void AppendHexDumpLines(std::string& out, ByteView packet, std::string_view eol = "\n") {
  char piece[24];
  for (std::size_t offset = 0; offset < packet.size(); offset += 16) {
    std::snprintf(piece, sizeof piece, "%04zx: ", offset);
    out += piece;
    for (std::size_t i = offset; i < std::min(offset + 16, packet.size()); ++i) {
      std::snprintf(piece, sizeof piece, "%02x ", unsigned(packet[i]));
      out += piece;
    }
    out += eol;
  }
}

// Appends one packet's print to out.
inline void AppendHexDumpPacket(std::string& out, ByteView packet, std::string_view eol = "\n") {
  out += "* MESSAGE DEBUG PRINT PDU VERBOSE *";
  out += eol;
  out += "()";
  out += eol;
  out += "pdu_length = " + std::to_string(packet.size());
  out += eol;
  out += "contents = ";
  out += eol;
  AppendHexDumpLines(out, packet, eol);
  out += std::string(35, '*');
  out += eol;
}

}  // namespace quorvel
