// Recordings built from channel values for the reader and tool tests: blocks
// from the block builder, and the bytes or text a KISS server or a receiver's
// hex-dump printer makes of them.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_builder.h"
#include "decode/channel_table.h"
#include "decode/telemetry.h"
#include "input/kiss.h"

namespace quorvel::test {

// Channel 51 ("Housekeeping rate", 16 bits) tags each record with where it
// came from; channel 52 is the onboard clock, so the CSV shows a time of day.
inline constexpr ChannelIndex kTagChannel = 51;
inline constexpr ChannelIndex kObcSecondsChannel = 52;

// A block of four housekeeping frames with random raw values. The frame
// counters hold a FEND and a FESC, so every encoded block needs both escapes.
inline Bytes TestBlock(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    FrameFields& fields = frames[f];
    fields.apid = 0;
    fields.mc = kFend;
    fields.vc = kFesc;
    for (int k = 0; k < kChannelCount; ++k) {
      const int bits = ChannelTable[k].bits;
      const std::int64_t lo = bits == 32 ? INT32_MIN : 0;
      const std::int64_t hi = bits == 32 ? INT32_MAX : (std::int64_t{1} << bits) - 1;
      fields.raw[k] = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    }
    fields.raw[kTagChannel] = static_cast<std::int64_t>(seed * 4 + f);
    // Onboard time in 2018, a few seconds apart.
    fields.raw[kObcSecondsChannel] = RawForValue(kObcSecondsChannel, 572'000'000.0 + seed * 37 + f);
  }
  return BuildBlock(frames);
}

inline std::vector<Bytes> TestBlocks(unsigned first_seed, std::size_t n) {
  std::vector<Bytes> blocks;
  for (std::size_t i = 0; i < n; ++i) blocks.push_back(TestBlock(first_seed + static_cast<unsigned>(i)));
  return blocks;
}

// A KISS recording: every block as FEND, 00, escaped data, FEND.
inline Bytes KissRecording(const std::vector<Bytes>& blocks) {
  Bytes out;
  for (const Bytes& b : blocks) AppendKissFrame(out, b);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The dump lines of a packet: "0000: 1a cf ... " (offset, 16 bytes, a blank
// after each), each followed by eol.
inline std::string DumpLines(ByteView packet, std::string_view eol) {
  std::string out;
  char buf[24];
  for (std::size_t off = 0; off < packet.size(); off += 16) {
    std::snprintf(buf, sizeof buf, "%04zx:", off);
    out += buf;
    for (std::size_t i = off; i < off + 16 && i < packet.size(); ++i) {
      std::snprintf(buf, sizeof buf, " %02x", packet[i]);
      out += buf;
    }
    out += ' ';
    out += eol;
  }
  return out;
}

// A packet as the older printers write it.
inline std::string OldStylePacket(ByteView packet, std::string_view eol = "\n") {
  std::string out = "* MESSAGE DEBUG PRINT PDU VERBOSE *";
  out += eol;
  out += "()";
  out += eol;
  out += "pdu_length = " + std::to_string(packet.size());
  out += eol;
  out += "contents = ";
  out += eol;
  out += DumpLines(packet, eol);
  out += std::string(35, '*');
  out += eol;
  return out;
}

// A packet as the newer printers write it: the length right-aligned in ten
// columns, a metadata list, and a logger line before the dump.
inline std::string NewStylePacket(ByteView packet, std::string_view eol = "\n",
                                  bool printing_disabled = false) {
  std::string out = "***** VERBOSE PDU DEBUG PRINT ******";
  out += eol;
  out += "((source . peer) (snr . 12.5))";
  out += eol;
  char length[64];
  std::snprintf(length, sizeof length, "pdu length = %10zu bytes", packet.size());
  out += length;
  if (printing_disabled) {
    out += " (printing disabled)";
    out += eol;
  } else {
    out += eol;
    out += "pdu vector contents = ";
    out += eol;
    out += "gr::log :INFO: message_debug0 - packet received";
    out += eol;
    out += DumpLines(packet, eol);
  }
  out += std::string(36, '*');
  out += eol;
  return out;
}

inline ByteView AsBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A directory of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvel::test
