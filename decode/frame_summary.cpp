// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/frame_summary.h"

#include <array>

#include "decode/bitfield.h"
#include "decode/sync_marker.h"

namespace quorvel {

namespace {

// Block positions 10..15: six header bytes shown as they are.
constexpr std::size_t kHeaderFirst = 10;
constexpr std::size_t kHeaderLast = 15;

// The four frames of a block the statistics summarise, or nothing. Everything
// is checked before anything is counted, so a damaged block leaves the
// counts exactly as they were.
std::optional<std::array<ByteView, 4>> SummarisedFrames(ByteView block, const MarkerScan& scan) {
  // Anything but exactly four markers is refused, whether there are more or fewer.
  if (scan.count != 4) return std::nullopt;
  std::array<ByteView, 4> frames;
  for (std::size_t f = 1; f <= 4; ++f) {
    frames[f - 1] = FrameAfterMarker(block, scan, f);
    // Frame byte positions are 1-based, hence the -1, and a frame must reach its APID byte before
    // that byte is read.
    if (frames[f - 1].size() < kApidByte) return std::nullopt;
    // The APID indexes apids.rows, so a value of kApidCount or more is refused here rather than
    // read out of range later.
    if (frames[f - 1][kApidByte - 1] >= kApidCount) return std::nullopt;
  }
  // Only the fourth frame supplies the ERR bytes, so only its length is checked against
  // kErrLastByte.
  if (frames[3].size() < kErrLastByte) return std::nullopt;
  return frames;
}

}  // namespace

std::optional<std::string> SummarizeBlock(ByteView block, ApidTable& apids, std::int64_t& block_count) {
  return SummarizeBlock(block, ScanSyncMarkers(block), apids, block_count);
}

std::optional<MasterChannelCounts> MasterChannelCountsOf(ByteView block, const MarkerScan& scan) {
  const std::optional<std::array<ByteView, 4>> frames = SummarisedFrames(block, scan);
  if (!frames) return std::nullopt;
  MasterChannelCounts counts;
  // This uses the same 1-based position the statistics line reads, so these counts match its "MC:"
  // fields.
  for (std::size_t f = 0; f < 4; ++f) counts[f] = (*frames)[f][kMcByte - 1];
  return counts;
}

std::optional<std::string> SummarizeBlock(ByteView block, const MarkerScan& scan, ApidTable& apids,
                                          std::int64_t& block_count) {
  // Every check runs first: a refused block returns before block_count or any APID count changes.
  const std::optional<std::array<ByteView, 4>> summarised = SummarisedFrames(block, scan);
  if (!summarised) return std::nullopt;
  const std::array<ByteView, 4>& frames = *summarised;
  // Four markers take 16 bytes, so positions 10..15 always exist.

  ++block_count;
  std::string line;
  line.reserve(160);
  // block.data() plus 9 is position 10, and the length is 15 - 10 + 1 = 6 bytes, appended as raw
  // chars.
  line.append(reinterpret_cast<const char*>(block.data()) + (kHeaderFirst - 1),
              kHeaderLast - kHeaderFirst + 1);
  line += " | ";
  for (const ByteView& frame : frames) {
    const std::uint8_t apid = frame[kApidByte - 1];
    line += " MC: ";
    line += std::to_string(frame[kMcByte - 1]);
    line += " | ";
    line += " VC: ";
    line += std::to_string(frame[kVcByte - 1]);
    line += " | ";
    line += " APID: ";
    line += std::to_string(apid);
    line += " | ";
    // SummarisedFrames bounded the APID below kApidCount, so this index stays inside rows.
    ++apids.rows[apid].count;
  }
  line += " | ";
  line += " ERR: ";
  // The error bytes come from the fourth frame only, kErrFirstByte to kErrLastByte inclusive, each
  // written through HexByte.
  for (std::size_t b = kErrFirstByte; b <= kErrLastByte; ++b) line += HexByte(frames[3][b - 1]);
  return line;
}

std::vector<std::string> ApidSummaryLines(const ApidTable& apids) {
  std::vector<std::string> lines;
  lines.reserve(2 + kApidCount);
  lines.emplace_back();
  // After the blank line come 71 dashes, then one row per APID from 0 to kApidCount - 1.
  lines.emplace_back(71, '-');
  for (int apid = 0; apid < kApidCount; ++apid) {
    const ApidEntry& row = apids.rows[apid];
    lines.push_back(std::to_string(apid) + " | " + row.name + ":  " + std::to_string(row.count));
  }
  return lines;
}

}  // namespace quorvel
