// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a hex-dump log: the text a receiving program prints for every packet
// (PDU) it gets, rebuilt into 600-byte telemetry blocks.
//
// A packet in the log is a length line, dump lines, and a closing line of
// asterisks:
//
//   pdu_length = 600                       (older printers)
//   pdu length =        600 bytes          (newer printers; "(printing disabled)"
//                                           after it means no dump lines follow)
//   0000: 1a cf fc 1d 0a 5c 00 00 c2 a4 8c 1e fc 0c f0 50
//   ...
//   0250: 13 f4 7e 1f 48 4c a6 6a
//   ***********************************
//
// The number of a length line begins at or after the line's 14th character.
// Dump lines count only while the announced length is 600. A dump line is its
// offset (hexadecimal digits and a colon) and up to 16 byte values separated by
// blanks; a run of blanks separates like one, and a value that is not one or
// two hexadecimal digits sets nothing (its place still counts). Each packet is
// assembled in a buffer of its own and handed on at its closing line only when
// its announced length is 600 and its dump lines set every one of its 600
// bytes (as a Frame with command 0 and the closing line's number); any other
// packet is skipped and counted, so the bytes of one packet never stand in for
// missing bytes of another. The log is only read.
//
// Lines end at CR LF, or at LF when the log holds no CR LF anywhere (the whole
// log decides; a bare LF in a CR LF log stays inside its line).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "decode/telemetry.h"
#include "input/kiss_file_reader.h"

namespace quorvel {

enum class LineEnd { kCrLf, kLf };

// Finds whether a text holds CR LF anywhere, slice by slice.
class CrLfDetector {
 public:
  void Feed(ByteView chunk);
  bool found() const { return found_; }
  LineEnd line_end() const { return found_ ? LineEnd::kCrLf : LineEnd::kLf; }

 private:
  bool found_ = false;
  bool last_was_cr_ = false;
};

LineEnd DetectLineEnd(ByteView text);

// The length the last length line announced. It outlives one log: a log that
// announces no length goes on with the length announced before. Only the
// length carries over; every packet still needs all of its own dump lines.
// A length line whose number cannot be read as a 16-bit value leaves
// kUnreadable, so that packet is skipped rather than read with an old length.
struct PduLength {
  static constexpr int kUnreadable = -1;
  int announced = 0;
};

// What the lines of a log held.
struct PduLogScan {
  std::size_t lines = 0;
  std::size_t packets_decoded = 0;            // complete 600-byte packets handed on
  std::size_t packets_skipped = 0;            // the sum of the four reasons below
  std::size_t skipped_wrong_length = 0;       // announced length not 600 (or unreadable)
  std::size_t skipped_incomplete = 0;         // some of the 600 bytes were never set
  std::size_t skipped_printing_disabled = 0;  // the printer left the bytes out
  std::size_t skipped_unclosed = 0;           // a new packet or the end came before the closing line
};

class PduLogReader {
 public:
  // Only this much of a line is looked at; a dump line is about 55 characters,
  // so a longer line is not one, and a file without line ends cannot make the
  // reader hold it whole.
  static constexpr std::size_t kMaxLineLength = 4096;

  PduLogReader(FrameSink sink, PduLength& length, LineEnd line_end);

  void Feed(ByteView chunk);
  // The text after the last line end is a line too. The reader is spent afterwards.
  PduLogScan Finish();

  const PduLogScan& progress() const { return scan_; }

 private:
  void TakeLineBytes(const char* p, std::size_t n);
  void EndLine();
  void HandleLine(std::string_view line);
  // True when the line is a dump line (offset and colon); stores its values
  // into the packet when `store`.
  bool ReadDumpLine(std::string_view line, bool store);
  void ClosePacket();
  void AbandonOpenPacket();
  void StartPacket();

  FrameSink sink_;
  PduLength& length_;
  LineEnd line_end_;

  std::string line_;             // the current line, at most kMaxLineLength bytes
  std::size_t line_length_ = 0;  // bytes the current line has had, cut or not
  bool cr_pending_ = false;      // CR LF mode: the last byte taken was a CR

  std::array<std::uint8_t, kBlockSize> packet_{};
  std::bitset<kBlockSize> set_;
  bool packet_open_ = false;  // a length line or dump line since the last closing line
  bool printing_disabled_ = false;

  PduLogScan scan_;
};

// The number a length line announces, read from its 14th character on:
// blanks skipped, a decimal number up to the first character that cannot
// continue it, a fraction rounded half to even; 0 when there is no number,
// PduLength::kUnreadable when it does not fit 16 bits.
int ReadAnnouncedLength(std::string_view line);

}  // namespace quorvel
