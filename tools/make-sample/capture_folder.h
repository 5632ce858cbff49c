// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of raw captures as a station collects them over days, one file
// per pass, for trying the pass list and for measuring it: every file named
// and written as the window's capture writes it (a timestamp frame before
// every frame), the passes a few hours apart, each with a few blocks that
// never arrived and now and then one that arrived twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/telemetry.h"

namespace quorvel {

struct CaptureFolderOptions {
  int captures = 200;
  int blocks = 1200;  // blocks each capture holds
  std::uint32_t seed = 4;
  // The receive time of the first frame of the first pass (ms since 1970, UTC).
  std::uint64_t first_ms = 1796810402250ULL;  // 2026-12-09T10:00:02.250Z
};

// The KISS bytes of capture `index` (0-based) and the receive time of its
// first frame.
struct Capture {
  std::uint64_t first_ms = 0;
  Bytes bytes;
  int blocks_lost = 0;      // blocks left out: 4 frames lost each
  int blocks_repeated = 0;  // blocks received twice
};
Capture MakeCapture(const CaptureFolderOptions& options, int index);

// Writes every capture into `folder` (which must exist) and returns their
// paths, in the order written; throws std::runtime_error when a file cannot
// be written.
std::vector<std::string> WriteCaptureFolder(const std::string& folder, const CaptureFolderOptions& options);

}  // namespace quorvel
