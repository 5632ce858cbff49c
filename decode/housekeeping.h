// SPDX-License-Identifier: GPL-3.0-or-later
// The housekeeping decoder: finds the transfer frames of a block and turns
// every APID-0 frame's 1008-bit packet into one TelemetryRecord of the
// definition in use.
#pragma once

#include <cstddef>
#include <vector>

#include "definition.h"
#include "sync_marker.h"
#include "telemetry.h"
#include "time_services.h"

namespace quorvel {

// Cuts bytes at every sync marker (scanning forward, non-overlapping). Piece 0
// is what precedes the first marker; piece k (k >= 1) follows the k-th marker.
std::vector<ByteView> CutAtSyncMarkers(ByteView bytes);

// Decodes one 600-byte block into store: one record per APID-0 frame among
// frames 1..4, in frame order, its values as `definition` reads the packet
// and its onboard time from the definition's onboard-time channel (none
// without one). A block of another length adds nothing. The
// decoding stops at the first missing frame, a frame shorter than 8 bytes or a
// housekeeping frame shorter than 138 bytes (which leaves no record).
// Returns the number of records added.
std::size_t DecodeBlock(ByteView block, const Definition& definition, TelemetryStore& store,
                        const Clock& clock);
// The same with the block's sync markers already found, so that a caller that
// also summarises the block scans it once.
std::size_t DecodeBlock(ByteView block, const MarkerScan& scan, const Definition& definition,
                        TelemetryStore& store, const Clock& clock);

}  // namespace quorvel
