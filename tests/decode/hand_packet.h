// SPDX-License-Identifier: GPL-3.0-or-later
// A housekeeping packet written byte by byte, with the fields worked out by
// hand from the channel list's bit positions (bit 1 is the most significant
// bit of byte 0), for tests that check a reading against the bytes:
//
//   Solar array bus     bits 1-12    bytes 0-1      AB C.        0xABC       2748
//   Antenna release #1  bit 14       byte 1         .1.. in C5   1
//   Battery #0          bits 16-27   bytes 1-3      ...1 4B 100. 0xA5C       2652   (over two byte edges)
//   Onboard time UTC    bits 268-299 bytes 33-37    0xFFFFFFFF   -1              (signed 32 bits)
//   OBDH uptime         bits 300-331 bytes 37-41    0x80000001   -2147483647     (signed 32 bits)
//   Desired quatern SC  bits 989-1004 bytes 123-125 0xBEEF       48879           (the last channel)
//
// Bits no channel holds (1005-1008) are set too, and must not leak into a field.
#pragma once

#include <array>
#include <cstdint>

#include "decode/telemetry.h"

namespace quorvel::test {

inline std::array<std::uint8_t, kPacketSize> HandPacket() {
  std::array<std::uint8_t, kPacketSize> p{};
  p[0] = 0xAB;
  p[1] = 0xC5;  // C: the bus voltage's last four bits; 0101: antennas 0 and 1, gyroscope, battery's first bit
  p[2] = 0x4B;
  p[3] = 0x9F;  // 100: the battery's last three bits; 11111: transceivers, TNCs, battery #1's first bit
  p[33] = 0x1F;
  p[34] = p[35] = p[36] = 0xFF;
  p[37] = 0xF0;  // 111: the onboard time's last bits; 10000: the uptime's first five
  p[41] = 0x20;  // 001: the uptime's last three bits
  p[123] = 0x0B;
  p[124] = 0xEE;
  p[125] = 0xF5;  // F: the quaternion's last four bits; 5: bits no channel holds
  return p;
}

}  // namespace quorvel::test
