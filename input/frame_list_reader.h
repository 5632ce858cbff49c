// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a frame list: one frame a line, as station networks export and share
// what they received, and as the SatNOGS DB sender leaves its unsent frames.
// The line's form is in input/frame_list_line.h; the hex holds the frame's
// data bytes. Each line that fits becomes a Frame (command 0, its
// line number as position, its timestamp as receive time). Blank lines are
// ignored; every other line that does not fit is skipped and counted, and the
// first few of their numbers are kept so the operator can find them. Lines
// may end in LF or CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/telemetry.h"
#include "input/frame.h"
#include "input/frame_list_line.h"
#include "input/kiss_file_reader.h"

namespace quorvel {

// What the lines of a frame list held.
struct FrameListScan {
  std::size_t lines = 0;          // lines read, blank ones included
  std::size_t frames = 0;         // lines that gave a frame
  std::size_t lines_skipped = 0;  // lines that did not fit (blank lines are not counted)
  // The numbers (from 1) of the first kMaxSkippedLinesKept lines skipped.
  std::vector<std::uint64_t> skipped_lines;
  static constexpr std::size_t kMaxSkippedLinesKept = 5;
};

// "N lines skipped (lines a, b, ...)": the count and the first numbers kept,
// "..." where more were skipped; "1 line skipped (line a)" for one.
std::string SkippedLinesText(const FrameListScan& scan);

// Whether `head` (the first slice of a file) holds a frame list: how "Open
// Text File" tells a frame list from a hex-dump log. Every line of the slice
// counts, not the first alone (a header, a comment or a damaged line may
// come first): some line fits a frame list, and no fewer fit than look like
// a log's length or dump lines. Lines longer than any frame list's line can
// be (FrameListReader::kMaxLineLength) are neither.
bool LooksLikeFrameList(ByteView head);

// The same judgement over a file fed slice by slice, for a file whose first
// slice is taken up by over-long lines: those are passed over, and the
// judgement rests on the first kJudgedBytes of lines that fit.
class FrameListJudge {
 public:
  static constexpr std::size_t kJudgedBytes = 256 * 1024;

  void Feed(ByteView chunk);
  // As much as a file's first slice holds has been judged.
  bool enough() const { return judged_bytes_ >= kJudgedBytes; }
  // Some line fed so far was too long to be judged: the bytes fed held less
  // to judge than their number says.
  bool passed_long_line() const { return passed_long_line_; }
  // The verdict over what was fed; a last line cut off by the end of what
  // was fed is judged by what is there.
  bool Verdict() const;

 private:
  void OnLine(std::string_view line, bool whole, std::size_t& fitting, std::size_t& log_lines) const;

  std::size_t fitting_ = 0;    // lines that fit a frame list
  std::size_t log_lines_ = 0;  // lines that look like a log's
  std::size_t judged_bytes_ = 0;
  std::string pending_;    // a line begun in an earlier slice
  bool too_long_ = false;  // the pending line passed the bound
  bool passed_long_line_ = false;
  mutable Bytes data_;
};

class FrameListReader {
 public:
  explicit FrameListReader(FrameSink sink);

  // The next slice of the file, in any size.
  void Feed(ByteView chunk);
  // End of the file: reads a last line without line end. The reader is spent afterwards.
  FrameListScan Finish();

  const FrameListScan& progress() const { return scan_; }

  // A line longer than this cannot be a frame of ours (it would hold far more
  // than a KISS frame may); it is skipped without being kept whole.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;

 private:
  void OnLine(std::string_view line);

  FrameSink sink_;
  FrameListScan scan_;
  std::string pending_;    // the line read so far
  bool too_long_ = false;  // the pending line passed kMaxLineLength
  Bytes data_;
};

}  // namespace quorvel
