// SPDX-License-Identifier: GPL-3.0-or-later
// The housekeeping decoder: finds the transfer frames of a block and turns
// every APID-0 frame's 1008-bit packet into one TelemetryRecord.
#pragma once

#include <cstddef>
#include <vector>

#include "sync_marker.h"
#include "telemetry.h"
#include "time_services.h"

namespace quorvel {

// Cuts bytes at every sync marker (scanning forward, non-overlapping). Piece 0
// is what precedes the first marker; piece k (k >= 1) follows the k-th marker.
std::vector<ByteView> CutAtSyncMarkers(ByteView bytes);

// Decodes one 600-byte block into store: one record per APID-0 frame among
// frames 1..4, in frame order. A block of another length adds nothing. The
// decoding stops at the first missing frame, a frame shorter than 8 bytes or a
// housekeeping frame shorter than 138 bytes (which leaves no record).
// Returns the number of records added.
std::size_t DecodeBlock(ByteView block, TelemetryStore& store, const Clock& clock);
// The same with the block's sync markers already found, so that a caller that
// also summarises the block scans it once.
std::size_t DecodeBlock(ByteView block, const MarkerScan& scan, TelemetryStore& store, const Clock& clock);

// Channel values of one 126-byte packet, fields read straight from the bytes.
void DecodePacketValues(ByteView packet, std::array<double, kChannelCount>& values);

// Raw (uncalibrated) value of channel k; signed for the 32-bit fields.
std::int64_t RawChannelValue(ByteView packet, ChannelIndex k);

}  // namespace quorvel
