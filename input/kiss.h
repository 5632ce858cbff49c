// SPDX-License-Identifier: GPL-3.0-or-later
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
//
// Escapes are undone as two replacements over the frame's raw bytes: every
// FESC TFEND becomes FEND, then every FESC TFESC becomes FESC. The pairs cannot
// overlap, so this equals one left-to-right scan, which is what Feed() does;
// a FESC followed by anything else stays as it is. The command byte (the first
// byte after unescaping) is not part of the data; command() tells it.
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

  // Called with each complete frame's data: escapes undone, command byte
  // removed. Frames without data (FEND FEND, or a command byte alone) are not
  // reported. The view is valid only during the call.
  using FrameHandler = std::function<void(ByteView data)>;

  KissDeframer();

  // Feeds the next slice of the stream; calls on_frame for every frame that
  // the slice completes, in order. Allocation-free once constructed.
  void Feed(ByteView bytes, const FrameHandler& on_frame);

  // End of a finite stream (a file): reports the unfinished last frame, if it
  // holds data, as if a FEND had followed, and returns whether there was one.
  // A live link never calls this: its next arrival completes the frame.
  bool Finish(const FrameHandler& on_frame);

  // Forgets a partly received frame (a new connection or file starts); bytes
  // before the next FEND are dropped again.
  void Reset();

  // The command byte of the frame being handed to the handler (valid during
  // that call): 0 for data, 9 for a timestamp in a capture file.
  std::uint8_t command() const { return frame_.empty() ? 0 : frame_[0]; }

  // True while bytes of an unfinished frame are held (or being discarded).
  bool InFrame() const { return raw_length_ > 0; }
  // Frames discarded for exceeding kMaxRawFrame since construction/Reset.
  std::size_t OversizeFramesDiscarded() const { return oversize_discarded_; }

 private:
  enum class State {
    // No FEND seen since construction, Reset() or Finish(): the bytes belong
    // to no frame we can trust and are dropped up to the next FEND.
    kHunting,
    // Inside a frame: raw bytes are unescaped into frame_ until the next FEND.
    kCollecting,
    // Inside a frame whose last raw byte was a FESC: its partner, the next raw
    // byte, has not been seen yet (it may come with the next Feed() call).
    kEscaped,
    // The frame outgrew kMaxRawFrame: its bytes are skipped up to the next
    // FEND, which starts a fresh frame.
    kDiscarding,
  };

  void AppendUnescaped(const std::uint8_t* p, std::size_t n);
  void EndFrame(const FrameHandler& on_frame);
  void StartFrame();
  void StartHunting();

  Bytes frame_;                 // unescaped bytes of the current frame, capacity kMaxRawFrame
  std::size_t raw_length_ = 0;  // raw bytes of the current frame seen so far
  State state_ = State::kHunting;
  std::size_t oversize_discarded_ = 0;
};

// One frame as a KISS server sends it: FEND, command, escaped data, FEND.
Bytes KissEncode(ByteView data, std::uint8_t command = 0x00);
// The same, appended to out (no allocation when out has room).
// One data byte as it stands between FENDs: FEND and FESC escaped.
void AppendKissEscaped(Bytes& out, std::uint8_t b);
void AppendKissFrame(Bytes& out, ByteView data, std::uint8_t command = 0x00);

}  // namespace quorvel
