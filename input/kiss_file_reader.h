// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a KISS recording (.kss): the frames of a file, one after the other.
//
// Every frame is read, whether it has FENDs of its own or shares one with its
// neighbour, and handed on whole (data and command byte) with its number in
// the file. A file that ends inside a frame gives that frame as its last. The
// reader says only what it saw in the bytes; what a frame means is for
// ClassifyFrame (input/frame.h) and whoever owns the session.
#pragma once

#include <cstddef>
#include <functional>

#include "decode/telemetry.h"
#include "input/frame.h"
#include "input/kiss.h"

namespace quorvel {

using FrameSink = std::function<void(const Frame& frame)>;

// What the bytes of a KISS file held.
struct KissScan {
  std::size_t frames = 0;           // frames with data
  std::size_t oversize_frames = 0;  // raw frames over KissDeframer::kMaxRawFrame, discarded
  bool ended_inside_frame = false;  // the last frame had no closing FEND
};

class KissFileReader {
 public:
  explicit KissFileReader(FrameSink sink);

  // The next slice of the file, in any size.
  void Feed(ByteView chunk);
  // End of the file: hands on a cut-off last frame. The reader is spent afterwards.
  KissScan Finish();

  const KissScan& progress() const { return scan_; }

 private:
  void OnFrame(ByteView data);

  FrameSink sink_;
  KissDeframer deframer_;
  KissScan scan_;
};

}  // namespace quorvel
