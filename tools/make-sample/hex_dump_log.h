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
// Offsets are four lower-case hexadecimal digits, every dump line ends with a
// blank, and lines end with LF, as the program writes them on Linux.
#pragma once

#include <string>

#include "decode/telemetry.h"

namespace quorvel {

// Appends one packet's print to out.
void AppendHexDumpPacket(std::string& out, ByteView packet);

}  // namespace quorvel
