// SPDX-License-Identifier: GPL-3.0-or-later
// What a received frame is to the decoder, whichever input it came from.
//
// Every input hands on frames: a KISS file and the live link as the deframer
// cuts them, a hex-dump log as the packets it rebuilds. ClassifyFrame is the
// one place that says what a frame is; what each input then does with it
// differs on purpose, and the differences stand side by side here:
//
//   kind            recording file (window, CLI)     live link             replay server
//   kBlock          ingested (decoded, summarised)   ingested              sent
//   kShortFrame     ingested (summarised only)       counted, not ingested not sent
//   kForeignBlock   listed, not ingested             ingested if 600 bytes not sent
//   kTimestamp      sets the receive time            ignored               not sent
//
// A file keeps a short frame for the statistics, which count any block with
// four sync markers; the live link has always taken whole blocks only. The
// "first byte 9" rule has always belonged to files alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel {

// One frame as a reader hands it on: its data (command byte removed, escapes
// undone), the KISS command byte (0 for a log's packets), and where it came
// from in its recording (the frame's number for a KISS file, counted from 1;
// the line that closed the packet for a log; the line for a frame list), and
// the receive time where the recording gave one with the frame. The view is
// valid only during the call it is passed to.
struct Frame {
  std::uint8_t command = 0;
  ByteView data;
  std::uint64_t position = 0;
  std::optional<UnixMillis> received_at;
};

enum class FrameKind {
  kBlock,         // 600 data bytes or more: telemetry, the block is the first 600
  kShortFrame,    // fewer than 600 data bytes
  kForeignBlock,  // the first data byte is 9: not telemetry of ours
  kTimestamp,     // command 9 with 8 data bytes: the receive time of the frames after it
};

// The KISS command byte of a timestamp frame, and its data length: a
// big-endian count of milliseconds since 1970-01-01 00:00:00 UTC.
inline constexpr std::uint8_t kTimestampCommand = 0x09;
inline constexpr std::size_t kTimestampSize = 8;
// A block opening with this byte is not telemetry of ours.
inline constexpr std::uint8_t kForeignBlockMark = 9;

FrameKind ClassifyFrame(std::uint8_t command, ByteView data);
inline FrameKind ClassifyFrame(const Frame& frame) { return ClassifyFrame(frame.command, frame.data); }

// The block a frame carries: its first 600 data bytes, or all of a shorter one.
ByteView BlockOf(ByteView data);

// The receive time a timestamp frame holds (call only for kTimestamp), as
// InstantOfStamp reads its milliseconds.
UnixMillis TimestampOf(ByteView data);

// Whether the live link ingests a frame (whole blocks only; see the table).
bool LiveLinkTakes(const Frame& frame);

// One frame as it arrived on the live link: its KISS command byte, and where
// its data bytes (every one, not cut) lie in the arrival's buffer.
struct RawFrame {
  std::uint8_t command = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The frames one arrival of the live link completed, with the arrival's
// receive time. Their bytes
// share one buffer, so an arrival of hundreds of frames costs one allocation,
// not hundreds. A capture writes it as it is.
struct RawArrival {
  UnixMillis received_at{};
  Bytes bytes;  // the data of every frame, one after another
  std::vector<RawFrame> frames;

  ByteView data(const RawFrame& f) const { return ByteView(bytes.data() + f.offset, f.size); }
  // Appends one frame's command byte and data.
  void Add(std::uint8_t command, ByteView data) {
    frames.push_back(RawFrame{command, bytes.size(), data.size()});
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
};

// Where the raw frames of live arrivals go (a capture, the SatNOGS DB), each
// arrival before its blocks are ingested.
class ArrivalOutput {
 public:
  virtual ~ArrivalOutput() = default;
  virtual void TakeArrival(const RawArrival& arrival) = 0;
};

}  // namespace quorvel
