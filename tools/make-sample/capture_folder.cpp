// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/make-sample/capture_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "decode/time_services.h"
#include "output/capture_writer.h"
#include "tools/make-sample/sample_pass.h"

namespace quorvel {

namespace {

// Passes come about every 4 h 48 min. Housekeeping is sampled every second
// and a block carries two and a half packets on average, so a block arrives
// every 2.5 s and the onboard times span the pass as the receive times do.
constexpr std::uint64_t kPassSpacingMs = 17'280'000;
constexpr std::uint64_t kBlockSpacingMs = 2'500;
constexpr std::int64_t kHousekeepingStepSeconds = 1;
// Seconds from 1970-01-01 to where the onboard clock starts.
constexpr std::int64_t kObcEpochUnixSeconds = kOnboardEpoch.time_since_epoch().count();

// A small generator of its own, so a seed gives the same files everywhere.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

Capture MakeCapture(const CaptureFolderOptions& options, int index) {
  Capture capture;
  capture.first_ms = options.first_ms + static_cast<std::uint64_t>(index) * kPassSpacingMs;
  const std::uint32_t seed = Mix(options.seed * 7919U + static_cast<std::uint32_t>(index));
  SamplePassOptions pass;
  pass.blocks = options.blocks;
  pass.seed = seed;
  // The onboard clock reads two seconds behind the station's.
  pass.start_seconds = static_cast<std::int64_t>(capture.first_ms / 1000) - kObcEpochUnixSeconds - 2;
  pass.step_seconds = kHousekeepingStepSeconds;
  const std::vector<Bytes> blocks = MakeSamplePass(pass);

  // Which blocks never arrive (up to three per pass) and which one arrives
  // twice (in every fifth pass).
  const int lost = static_cast<int>(seed % 4);
  std::vector<bool> drop(blocks.size(), false);
  for (int k = 0; k < lost && !blocks.empty(); ++k) {
    drop[Mix(seed + static_cast<std::uint32_t>(k) + 1) % blocks.size()] = true;
  }
  const std::size_t repeat =
      index % 5 == 0 && !blocks.empty() ? Mix(seed ^ 0xabcdU) % blocks.size() : blocks.size();

  capture.bytes.reserve(blocks.size() * 640);
  std::uint64_t ms = capture.first_ms;
  for (std::size_t b = 0; b < blocks.size(); ++b, ms += kBlockSpacingMs) {
    if (drop[b]) {
      ++capture.blocks_lost;
      continue;
    }
    // A little jitter on the arrival, as a real link has.
    const std::uint64_t at = ms + Mix(seed + static_cast<std::uint32_t>(b)) % 40;
    AppendCapturedFrame(capture.bytes, InstantOfStamp(at), 0, blocks[b]);
    if (b == repeat) {
      AppendCapturedFrame(capture.bytes, InstantOfStamp(at + 120), 0, blocks[b]);
      ++capture.blocks_repeated;
    }
  }
  return capture;
}

std::vector<std::string> WriteCaptureFolder(const std::string& folder, const CaptureFolderOptions& options) {
  std::vector<std::string> paths;
  for (int i = 0; i < options.captures; ++i) {
    const Capture capture = MakeCapture(options, i);
    const std::string path =
        (std::filesystem::path(folder) / CaptureFileName(InstantOfStamp(capture.first_ms))).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok =
        f != nullptr && std::fwrite(capture.bytes.data(), 1, capture.bytes.size(), f) == capture.bytes.size();
    const int error = errno;
    if (f != nullptr && std::fclose(f) != 0) throw std::runtime_error("could not write " + path);
    if (!ok) throw std::runtime_error("could not write " + path + ": " + std::strerror(error));
    paths.push_back(path);
  }
  return paths;
}

}  // namespace quorvel
