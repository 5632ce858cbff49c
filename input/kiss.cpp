// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/kiss.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

const std::uint8_t* FindByte(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t b) {
  return static_cast<const std::uint8_t*>(std::memchr(p, b, static_cast<std::size_t>(end - p)));
}

}  // namespace

KissDeframer::KissDeframer() { frame_.reserve(kMaxRawFrame); }

void KissDeframer::Feed(ByteView bytes, const FrameHandler& on_frame) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (state_ == State::kHunting) {
      const std::uint8_t* fend = FindByte(p, end, kFend);
      if (fend == nullptr) return;
      StartFrame();
      p = fend + 1;
      continue;
    }
    const std::uint8_t* fend = FindByte(p, end, kFend);
    const std::uint8_t* segment_end = fend != nullptr ? fend : end;
    const auto n = static_cast<std::size_t>(segment_end - p);
    if (state_ != State::kDiscarding) {
      if (raw_length_ + n > kMaxRawFrame) {
        state_ = State::kDiscarding;
        ++oversize_discarded_;
        frame_.clear();
      } else {
        AppendUnescaped(p, n);
      }
    }
    raw_length_ += n;
    if (fend == nullptr) return;
    EndFrame(on_frame);
    p = fend + 1;
  }
}

bool KissDeframer::Finish(const FrameHandler& on_frame) {
  const bool unfinished = state_ != State::kHunting && raw_length_ > 0;
  if (unfinished) EndFrame(on_frame);
  StartHunting();
  return unfinished;
}

void KissDeframer::Reset() {
  StartHunting();
  oversize_discarded_ = 0;
}

void KissDeframer::StartFrame() {
  frame_.clear();
  raw_length_ = 0;
  state_ = State::kCollecting;
}

void KissDeframer::StartHunting() {
  frame_.clear();
  raw_length_ = 0;
  state_ = State::kHunting;
}

void KissDeframer::EndFrame(const FrameHandler& on_frame) {
  if (state_ != State::kDiscarding) {
    if (state_ == State::kEscaped) frame_.push_back(kFesc);  // a FESC at the very end stands for itself
    // frame_[0] is the command byte; a frame without data is not reported.
    if (frame_.size() > 1) on_frame(ByteView(frame_).subspan(1));
  }
  StartFrame();
}

void KissDeframer::AppendUnescaped(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t* const end = p + n;
  if (state_ == State::kEscaped && p < end) {
    // The FESC ended the previous slice; its partner opens this one.
    state_ = State::kCollecting;
    if (*p == kTfend) {
      frame_.push_back(kFend);
      ++p;
    } else if (*p == kTfesc) {
      frame_.push_back(kFesc);
      ++p;
    } else {
      frame_.push_back(kFesc);
    }
  }
  while (p < end) {
    const std::uint8_t* esc = FindByte(p, end, kFesc);
    if (esc == nullptr) {
      frame_.insert(frame_.end(), p, end);
      return;
    }
    frame_.insert(frame_.end(), p, esc);
    if (esc + 1 == end) {
      state_ = State::kEscaped;
      return;
    }
    if (esc[1] == kTfend) {
      frame_.push_back(kFend);
      p = esc + 2;
    } else if (esc[1] == kTfesc) {
      frame_.push_back(kFesc);
      p = esc + 2;
    } else {
      // Not an escape pair: the FESC stays, and the next byte is looked at
      // on its own (it may open a pair itself).
      frame_.push_back(kFesc);
      p = esc + 1;
    }
  }
}

void AppendKissEscaped(Bytes& out, std::uint8_t b) {
  if (b == kFend) {
    out.push_back(kFesc);
    out.push_back(kTfend);
  } else if (b == kFesc) {
    out.push_back(kFesc);
    out.push_back(kTfesc);
  } else {
    out.push_back(b);
  }
}

void AppendKissFrame(Bytes& out, ByteView data, std::uint8_t command) {
  // Every byte between the FENDs is escaped, the command byte too: a command
  // byte C0 or DB sent bare would end the frame or start an escape.
  out.push_back(kFend);
  AppendKissEscaped(out, command);
  // Runs without FEND or FESC, nearly all of a frame, are copied whole. The
  // next FEND and the next FESC are each looked for with memchr, and looked
  // for again only once passed, so no byte is searched twice for either.
  const std::uint8_t* p = data.data();
  const std::uint8_t* const end = p + data.size();
  const auto next = [end](const std::uint8_t* from, std::uint8_t special) {
    const void* found =
        from < end ? std::memchr(from, special, static_cast<std::size_t>(end - from)) : nullptr;
    return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
  };
  const std::uint8_t* next_fend = next(p, kFend);
  const std::uint8_t* next_fesc = next(p, kFesc);
  while (p < end) {
    const std::uint8_t* const run = std::min(next_fend, next_fesc);
    out.insert(out.end(), p, run);
    if (run == end) break;
    AppendKissEscaped(out, *run);
    p = run + 1;
    if (next_fend < p) next_fend = next(p, kFend);
    if (next_fesc < p) next_fesc = next(p, kFesc);
  }
  out.push_back(kFend);
}

Bytes KissEncode(ByteView data, std::uint8_t command) {
  Bytes out;
  out.reserve(data.size() + data.size() / 8 + 3);
  AppendKissFrame(out, data, command);
  return out;
}

}  // namespace quorvel
