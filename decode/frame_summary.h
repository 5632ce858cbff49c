// SPDX-License-Identifier: GPL-3.0-or-later
// Per-block frame statistics and the per-APID frame counts of the run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync_marker.h"
#include "telemetry.h"

namespace quorvel {

// Summarises one block holding exactly four sync markers: adds one to
// block_count, counts each frame's APID and returns the statistics line:
//   <block bytes 10..15> |  MC: m |  VC: v |  APID: a | ... |  |  ERR: XXXXXXXX
// The six header bytes are returned as they are (one char per byte).
// A block is summarised whole or not at all: with another marker count, a frame
// too short for bytes 3/4/8, a fourth frame shorter than 145 bytes or an APID
// above 31, nothing changes and no line is returned.
std::optional<std::string> SummarizeBlock(ByteView block, ApidTable& apids, std::int64_t& block_count);
// The same with the block's sync markers already found.
std::optional<std::string> SummarizeBlock(ByteView block, const MarkerScan& scan, ApidTable& apids,
                                          std::int64_t& block_count);

// The master-channel frame counts (frame byte 3) of a block's four frames,
// in frame order: what its statistics line shows as "MC: m". The satellite
// counts every frame it sends, modulo 256, so a step of more than one from
// frame to frame tells of frames that never arrived (decode/frame_loss.h).
using MasterChannelCounts = std::array<std::uint8_t, 4>;

// The counts of a block that SummarizeBlock summarises; nothing for a block it
// leaves out (another marker count, a frame too short, an APID above 31).
std::optional<MasterChannelCounts> MasterChannelCountsOf(ByteView block, const MarkerScan& scan);

// The 34 lines of the APID table, for the caller to append to its statistics
// list: an empty line, 71 '-', then "<apid> | <name>:  <count>" for APIDs
// 0..31 (TelemetrySession::AppendApidSummary appends them to a session's).
std::vector<std::string> ApidSummaryLines(const ApidTable& apids);

}  // namespace quorvel
