// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame_list_reader.h"

#include <cstring>
#include <utility>

#include "decode/bitfield.h"
#include "input/frame_list_line.h"

namespace quorvel {

namespace {

// A hex-dump log's own lines: a packet's length line or a dump line
// ("0000: 1a cf ...").
bool LooksLikeLogLine(std::string_view line) {
  // A packet's length line is recognised by either spelling anywhere in the line.
  if (line.find("pdu_length") != std::string_view::npos ||
      line.find("pdu length") != std::string_view::npos) {
    return true;
  }
  // A dump line opens with four hex digits and a colon, as "0000:"; a frame-list line has '-'
  // after its four-digit year, so it never matches here.
  if (line.size() < 5 || line[4] != ':') return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (HexDigitValue(line[i]) < 0) return false;
  }
  return true;
}

// An empty line counts as blank too.
bool IsBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace

std::string SkippedLinesText(const FrameListScan& scan) {
  const std::size_t n = scan.lines_skipped;
  std::string text = std::to_string(n) + (n == 1 ? " line skipped (line " : " lines skipped (lines ");
  for (std::size_t i = 0; i < scan.skipped_lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(scan.skipped_lines[i]);
  }
  if (n > scan.skipped_lines.size()) text += ", ...";
  return text + ")";
}

bool LooksLikeFrameList(ByteView head) {
  FrameListJudge judge;
  judge.Feed(head);
  return judge.Verdict();
}

void FrameListJudge::OnLine(std::string_view line, bool whole, std::size_t& fitting,
                            std::size_t& log_lines) const {
  if (IsBlank(line)) return;
  if (LooksLikeLogLine(line)) {
    ++log_lines;
    return;
  }
  // A last line cut off by the end of the slice is judged by what is
  // there: its timestamp and the start of its hex.
  const FrameListLineParts parts = SplitFrameListLine(line);
  if (!whole && line.size() % 2 != 0 && !parts.hex.empty()) {
    line.remove_suffix(1);
  }
  UnixMillis at{};
  // Only a line that parses in full counts as fitting; data_ is reused from line to line.
  if (ParseFrameListLine(line, at, data_)) ++fitting;
}

void FrameListJudge::Feed(ByteView chunk) {
  const char* p = reinterpret_cast<const char*>(chunk.data());
  const char* const end = p + chunk.size();
  while (p < end && !enough()) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    const std::size_t n = static_cast<std::size_t>(stop - p);
    // Once a line passes kMaxLineLength, it is dropped whole, and too_long_ makes the loop ignore
    // its remaining pieces until the next newline.
    if (!too_long_) {
      if (pending_.size() + n > FrameListReader::kMaxLineLength) {
        too_long_ = true;
        passed_long_line_ = true;
        pending_.clear();
      } else if (pending_.empty() && nl) {
        OnLine(std::string_view(p, n), true, fitting_, log_lines_);  // a whole line in the slice
        // The newline is counted as judged along with the line.
        judged_bytes_ += n + 1;
      } else {
        pending_.append(p, n);
        if (nl) {
          OnLine(pending_, true, fitting_, log_lines_);
          judged_bytes_ += pending_.size() + 1;
          pending_.clear();
        }
      }
    }
    if (!nl) break;
    // A newline ends a too-long line, so the next line starts afresh.
    too_long_ = false;
    p = nl + 1;
  }
}

bool FrameListJudge::Verdict() const {
  std::size_t fitting = fitting_;
  std::size_t log_lines = log_lines_;
  // The unfinished last line is judged on local copies of the counts, so calling Verdict leaves
  // the judge's counts unchanged, and more Feed calls can still follow.
  if (!too_long_ && !pending_.empty()) OnLine(pending_, false, fitting, log_lines);
  // At least one fitting line is needed, and at least as many fitting lines as log lines: 3 of
  // each still passes.
  return fitting > 0 && fitting >= log_lines;
}

FrameListReader::FrameListReader(FrameSink sink) : sink_(std::move(sink)) {}

void FrameListReader::Feed(ByteView chunk) {
  const char* p = reinterpret_cast<const char*>(chunk.data());
  const char* const end = p + chunk.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    if (!too_long_) {
      const std::size_t n = static_cast<std::size_t>(stop - p);
      // A line lying whole in this slice goes straight to OnLine without copying; only a line
      // built from pieces of several slices is held to kMaxLineLength.
      if (pending_.empty() && nl) {
        OnLine(std::string_view(p, n));  // the common case: a whole line in the slice
        p = nl + 1;
        continue;
      }
      if (pending_.size() + n > kMaxLineLength) {
        too_long_ = true;
        pending_.clear();
      } else {
        pending_.append(p, n);
      }
    }
    if (!nl) break;
    // A too-long line is counted and numbered as one skipped line, just as a line that fails to
    // parse would be.
    if (too_long_) {
      ++scan_.lines;
      ++scan_.lines_skipped;
      if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept)
        scan_.skipped_lines.push_back(scan_.lines);
      too_long_ = false;
    } else {
      OnLine(pending_);
      pending_.clear();
    }
    p = nl + 1;
  }
}

void FrameListReader::OnLine(std::string_view line) {
  // Every line is counted before the blank check, so positions and skipped-line numbers are line
  // numbers counted from 1, blank lines included.
  ++scan_.lines;
  if (IsBlank(line)) return;
  UnixMillis at{};
  if (!ParseFrameListLine(line, at, data_)) {
    ++scan_.lines_skipped;
    if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept)
      scan_.skipped_lines.push_back(scan_.lines);
    return;
  }
  ++scan_.frames;
  // The frame's data points into data_, which the next line overwrites, so the sink must use or
  // copy the bytes during this call.
  sink_(Frame{.command = 0,
              .data = ByteView(data_.data(), data_.size()),
              .position = scan_.lines,
              .received_at = at});
}

FrameListScan FrameListReader::Finish() {
  // A last line without a newline is handled here: it is counted as skipped if it grew too long,
  // and parsed otherwise.
  if (too_long_) {
    ++scan_.lines;
    ++scan_.lines_skipped;
    if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept)
      scan_.skipped_lines.push_back(scan_.lines);
    too_long_ = false;
  } else if (!pending_.empty()) {
    OnLine(pending_);
    pending_.clear();
  }
  // scan_ is moved out, so the counts and skipped-line numbers are handed over rather than copied.
  return std::move(scan_);
}

}  // namespace quorvel
