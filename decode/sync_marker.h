// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the sync markers that lead the transfer frames of a block. Shared by
// the decoder and the frame summary, which cut a block the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "decode/telemetry.h"

namespace quorvel {

inline constexpr std::size_t kNoMarker = static_cast<std::size_t>(-1);

// Offset of the first marker that begins at `from` or later, or kNoMarker.
inline std::size_t FindSyncMarker(ByteView bytes, std::size_t from) {
  const std::uint8_t* const begin = bytes.data();
  const std::size_t size = bytes.size();
  while (from + kSyncMarker.size() <= size) {
    const void* hit = std::memchr(begin + from, kSyncMarker[0], size - kSyncMarker.size() + 1 - from);
    if (hit == nullptr) return kNoMarker;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
    if (std::memcmp(begin + at, kSyncMarker.data(), kSyncMarker.size()) == 0) return at;
    from = at + 1;
  }
  return kNoMarker;
}

// Where the first markers of a byte string stand, at most five: enough to cut
// frames 1 to 4 (the fifth marker ends frame 4) and to tell "exactly four"
// from "more than four". An occurrence begins after the end of the previous one.
struct MarkerScan {
  static constexpr std::size_t kMaxMarkers = 5;
  std::size_t count = 0;
  std::array<std::size_t, kMaxMarkers> at{};  // offset of each marker's first byte
};

inline MarkerScan ScanSyncMarkers(ByteView bytes) {
  MarkerScan scan;
  std::size_t from = 0;
  while (scan.count < MarkerScan::kMaxMarkers) {
    const std::size_t at = FindSyncMarker(bytes, from);
    if (at == kNoMarker) break;
    scan.at[scan.count++] = at;
    from = at + kSyncMarker.size();
  }
  return scan;
}

// Frame k (1 <= k <= 4, k <= scan.count): the bytes after marker k up to the
// next marker or the end.
inline ByteView FrameAfterMarker(ByteView bytes, const MarkerScan& scan, std::size_t k) {
  const std::size_t from = scan.at[k - 1] + kSyncMarker.size();
  const std::size_t to = k < scan.count ? scan.at[k] : bytes.size();
  return bytes.subspan(from, to - from);
}

}  // namespace quorvel
