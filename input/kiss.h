// KISS framing (the TNC host protocol) as an incremental deframer.
//
//   FEND  C0  frame delimiter
//   FESC  DB  escape
//   TFEND DC  after FESC: a data byte C0
//   TFESC DD  after FESC: a data byte DB
//
// A frame on the wire is FEND, a command byte, the escaped data, FEND. Servers
// usually send FEND at both ends, so two FENDs stand between frames; a single
// shared FEND is just as valid. The deframer accepts any segmentation of the
// stream: a frame may be split anywhere across Feed() calls, even between FESC
// and the byte after it, and one call may hold many frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "decode/telemetry.h"

namespace quorvel {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

class KissDeframer {
 public:
  // A raw frame (between FENDs, before unescaping) longer than this is
  // discarded up to the next FEND, so a peer cannot grow memory without bound.
  static constexpr std::size_t kMaxRawFrame = 4096;

  // Called with each complete non-empty frame's data: escapes undone, command
  // byte removed. The view is valid only during the call.
  using FrameHandler = std::function<void(ByteView data)>;

  // Feeds the next slice of the stream; calls on_frame for every frame that
  // the slice completes, in order.
  void Feed(ByteView bytes, const FrameHandler& on_frame);

  // Forgets a partly received frame (a new connection or file starts).
  void Reset();

  // True while bytes of an unfinished frame are held.
  bool InFrame() const;
  // Frames discarded for exceeding kMaxRawFrame since construction/Reset.
  std::size_t OversizeFramesDiscarded() const;
};

// One frame as a KISS server sends it: FEND, command, escaped data, FEND.
Bytes KissEncode(ByteView data, std::uint8_t command = 0x00);

}  // namespace quorvel
