// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings built from channel values for the reader and tool tests: blocks
// from the block builder, the bytes or text a KISS server or a receiver's
// hex-dump printer makes of them, and the CSV the window writes for them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/csv_format.h"
#include "decode/session.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"
#include "input/kiss.h"
#include "input/recording.h"
#include "tests/decode/decode_test_support.h"
#include "tests/temp_files.h"
#include "tools/make-sample/hex_dump_log.h"
#include "tests/recording_loads.h"

namespace quorvel::test {

// A block of four housekeeping frames with random raw values. The frame
// counters hold a FEND and a FESC, so every encoded block needs both escapes.
// kTagChannel tags each record with where it came from, and the onboard clock
// reads a time in 2018, so the CSV shows a time of day.
inline Bytes TestBlock(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    FrameFields& fields = frames[f];
    fields.apid = 0;
    fields.mc = kFend;
    fields.vc = kFesc;
    fields.raw = RandomRaw(rng);
    fields.raw[kTagChannel] = static_cast<std::int64_t>(seed * 4 + f);
    // Onboard time in 2018, a few seconds apart.
    fields.raw[test::OnboardTimeChannel()] = RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), 572'000'000.0 + seed * 37 + f);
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

// The dump lines of a packet: "0000: 1a cf ... " (offset, 16 bytes, a blank
// after each), each followed by eol.
inline std::string DumpLines(ByteView packet, std::string_view eol) {
  std::string out;
  AppendHexDumpLines(out, packet, eol);
  return out;
}

// A packet as the older printers write it (and make-sample writes its log).
inline std::string OldStylePacket(ByteView packet, std::string_view eol = "\n") {
  std::string out;
  AppendHexDumpPacket(out, packet, eol);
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
    AppendHexDumpLines(out, packet, eol);
  }
  out += std::string(36, '*');
  out += eol;
  return out;
}

inline ByteView AsBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A hex-dump log of the blocks with LF line ends, the way a receiver on Linux
// writes it, alternating the older and the newer printer.
inline std::string MixedStyleLog(const std::vector<Bytes>& blocks) {
  std::string log;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    log += i % 2 == 0 ? OldStylePacket(blocks[i]) : NewStylePacket(blocks[i]);
  }
  return log;
}

// A frame list of the blocks, one line each, `eol` ended: block i received at
// `first` + i * 1250 ms, written "YYYY-MM-DD HH:MM:SS|HEX" with the
// millisecond dropped for even lines and as ISO 8601 with fraction and Z for
// odd ones (so a reader must take both).
inline std::string FrameList(const std::vector<Bytes>& blocks, UnixMillis first, std::string_view eol = "\n") {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ClockReading r = UtcReadingOf(first + std::chrono::milliseconds(i * 1250));
    char stamp[64];
    if (i % 2 == 0) {
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d|", r.local.year, r.local.month, r.local.day,
                    r.local.hour, r.local.minute, r.local.second);
    } else {
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ,", r.local.year, r.local.month,
                    r.local.day, r.local.hour, r.local.minute, r.local.second, r.millisecond);
    }
    out += stamp;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::uint8_t b : blocks[i]) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
    out += eol;
  }
  return out;
}

// The CSV the window's "Write CSV File" writes after opening this KISS
// recording, or a recording of these blocks.
inline std::string WindowCsv(ByteView kss, char separator = '.') {
  const FixedClock clock(ClockReading{});
  TelemetrySession session(clock);
  test::LoadKissFile(kss, session);
  return CsvText(session.store(), BuiltInDefinition(), separator);
}

inline std::string WindowCsv(const std::vector<Bytes>& blocks, char separator = '.') {
  return WindowCsv(KissRecording(blocks), separator);
}

// The lines of a text, each ended by eol; a last line without one counts too.
inline std::vector<std::string> SplitLines(std::string_view text, std::string_view eol) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(eol, from)) != std::string_view::npos; from = at + eol.size()) {
    lines.emplace_back(text.substr(from, at - from));
  }
  if (from < text.size()) lines.emplace_back(text.substr(from));
  return lines;
}

}  // namespace quorvel::test
