// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings for the made-up definition tests/tools/twelve_channels.toml: its
// packets are written here bit by bit, by hand, not through the definition,
// so the programs' reading of the file is checked against the file itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/telemetry.h"
#include "tests/input/recording_fixtures.h"

namespace quorvel::test {

inline std::string TwelveChannelsFile() { return QUORVEL_TOOLS_TESTS_DIR "/twelve_channels.toml"; }

// Sets packet bits first_bit .. first_bit + bits - 1 (from 1, most
// significant first) to the low `bits` bits of value.
inline void PutPacketBits(Bytes& packet, int first_bit, int bits, std::uint64_t value) {
  for (int i = 0; i < bits; ++i) {
    const int bit = first_bit - 1 + i;
    const auto weight = static_cast<std::uint8_t>(0x80U >> (bit % 8));
    if ((value >> (bits - 1 - i)) & 1U) packet[static_cast<std::size_t>(bit / 8)] |= weight;
  }
}

// The packet of one record: `second` is the onboard clock, `step` moves a few
// fields so that records differ.
inline Bytes TwelveChannelsPacket(std::int64_t second, int step) {
  Bytes p(kPacketSize, 0);
  PutPacketBits(p, 1, 12, 1234 + static_cast<std::uint64_t>(step));  // Bus (V): 12.34 + step / 100
  PutPacketBits(p, 13, 1, 1);                                        // Heater
  PutPacketBits(p, 14, 3, static_cast<std::uint64_t>(step % 3));     // Mode: SAFE, NOMINAL, OTHER
  PutPacketBits(p, 17, 8, 200);                                      // Counter
  p[3] = 0x34;                                                       // Wheel, little-endian 0x1234 = 4660;
  p[4] = 0x12;                                                       // its first bit is Wheel flag: 0
  PutPacketBits(p, 41, 10, 100);                                     // Temperature: -50 + 10 + 10 = -30
  PutPacketBits(p, 51, 32, static_cast<std::uint64_t>(second));      // Clock
  PutPacketBits(p, 83, 5, 0x1E);                                     // Trim: -2
  PutPacketBits(p, 88, 12, 100);                                     // Bus (mA): 100 * 0.5 - 10 = 40
  PutPacketBits(p, 100, 4, 5);                                       // Spare: 5, no state text
  PutPacketBits(p, 1001, 8, 255);                                    // Last byte: 0.255
  return p;
}

// A 600-byte block of four housekeeping frames, one onboard second apart.
inline Bytes TwelveChannelsBlock(std::int64_t first_second) {
  Bytes block;
  for (int f = 0; f < 4; ++f) {
    Bytes frame(kSyncMarker.begin(), kSyncMarker.end());
    Bytes body(146, 0);
    body[kMcByte - 1] = static_cast<std::uint8_t>(f);
    const Bytes packet = TwelveChannelsPacket(first_second + f, f);
    std::copy(packet.begin(), packet.end(), body.begin() + static_cast<std::ptrdiff_t>(kPacketFirstByte - 1));
    frame.insert(frame.end(), body.begin(), body.end());
    block.insert(block.end(), frame.begin(), frame.end());
  }
  block.resize(kBlockSize, 0);
  return block;
}

inline constexpr std::int64_t kTwelveChannelsStart = 850471200;  // 2026-12-13 10:00:00 onboard

inline const char* kTwelveChannelsHeader =
    "utc;Bus;Heater;Mode;Counter;Wheel;Temperature;Clock;Trim;Wheel flag;Bus;Spare;Last byte;\r\n";

// The CSV line of record `step` (0..3) of the block from kTwelveChannelsStart.
inline std::string TwelveChannelsCsvLine(int step) {
  static const char* const kBus[] = {"12.34", "12.35", "12.36", "12.37"};
  return "10:00:0" + std::to_string(step) + ";" + kBus[step] + ";1;" + std::to_string(step % 3) +
         ";200;4660;-30;" + std::to_string(kTwelveChannelsStart + step) + ";-2;0;40;5;0.255;\r\n";
}

}  // namespace quorvel::test
