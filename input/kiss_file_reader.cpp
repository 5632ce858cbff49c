// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/kiss_file_reader.h"

#include <utility>

namespace quorvel {

KissFileReader::KissFileReader(FrameSink sink) : sink_(std::move(sink)) {}

void KissFileReader::Feed(ByteView chunk) {
  deframer_.Feed(chunk, [this](ByteView data) { OnFrame(data); });
}

void KissFileReader::OnFrame(ByteView data) {
  ++scan_.frames;
  // position is the count so far, so frames are numbered from 1. The command is read while the
  // deframer still holds that frame.
  sink_(Frame{.command = deframer_.command(), .data = data, .position = scan_.frames});
}

KissScan KissFileReader::Finish() {
  // A cut-off last frame may still go through OnFrame here, so the frame count is final only after
  // this call.
  scan_.ended_inside_frame = deframer_.Finish([this](ByteView data) { OnFrame(data); });
  scan_.oversize_frames = deframer_.OversizeFramesDiscarded();
  return scan_;
}

}  // namespace quorvel
