/*
 * Appends one packet as the receiving program's verbose print: header lines, the byte count, then
 * sixteen bytes a line under a hexadecimal offset, closed by 35 asterisks.
 */
#include "tools/make-sample/hex_dump_log.h"

#include <algorithm>
#include <cstdio>

namespace quorvel {

void AppendHexDumpPacket(std::string& out, ByteView packet) {
  out += "* MESSAGE DEBUG PRINT PDU VERBOSE *\n";
  out += "()\n";
  out += "pdu_length = " + std::to_string(packet.size()) + "\n";
  out += "contents = \n";
  char piece[24];
  for (std::size_t offset = 0; offset < packet.size(); offset += 16) {
    // Offset 592 prints as "0250: ", and each byte adds a trailing space.
    std::snprintf(piece, sizeof piece, "%04zx: ", offset);
    out += piece;
    for (std::size_t i = offset; i < std::min(offset + 16, packet.size()); ++i) {
      std::snprintf(piece, sizeof piece, "%02x ", unsigned(packet[i]));
      out += piece;
    }
    out += '\n';
  }
  out += std::string(35, '*') + "\n";
}

}  // namespace quorvel
