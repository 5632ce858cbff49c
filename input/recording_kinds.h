// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of recording, one row each: how a file of the kind is named and
// recognised, the reader that turns its bytes into frames, and what the road
// does differently for it. Everything that differs between a KISS file, a
// hex-dump log and a frame list stands in its row; the recording road
// (input/recording.h), the window, the command line and the pass list ask the
// row instead of naming kinds.
//
// A new kind is a reader that hands on Frames (its own file in input/), an
// adapter to FrameReader beside the rows, and one row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/telemetry.h"
#include "input/frame.h"
#include "input/kiss_file_reader.h"
#include "input/pdu_log_reader.h"
#include "input/recording.h"

namespace quorvel {

// One reader of any kind: bytes in, Frames out to the sink it was made with.
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next slice of the recording, in any size.
  virtual void Feed(ByteView chunk) = 0;
  // End of the recording: a frame cut off by the end is handed on, and what
  // the reader counted goes into `outcome`. The reader is spent afterwards.
  virtual void Finish(RecordingOutcome& outcome) = 0;
};

// What a reader may need beyond its sink: a log's line ends (see
// CrLfDetector) and the announced packet length that carries over from log
// to log.
struct FrameReaderSetup {
  LineEnd line_end = LineEnd::kLf;
  PduLength* length = nullptr;
};

// A judgement of a file's first bytes: whether they look like this kind.
// One that can look further reads on past over-long lines (wants_more), up
// to a bound the road sets.
class ContentJudge {
 public:
  virtual ~ContentJudge() = default;
  virtual void Feed(ByteView chunk) = 0;
  // More bytes would tell more than those fed so far.
  virtual bool wants_more() const { return false; }
  virtual bool Verdict() const = 0;
};

struct RecordingKindRow {
  RecordingKind kind;
  // The endings of the file names that say this kind, lower case; an ending
  // several rows share is told apart by content. The File menu's KISS
  // command opens what ".kss" names, its text command what ".txt" names.
  std::vector<std::string_view> extensions;
  // Whether the first bytes of a file look like this kind. Rows are asked in
  // table order, the first to say yes decides.
  bool (*looks_like)(ByteView head);
  // Where the first slice alone did not tell: a judgement that may read on
  // behind over-long lines; none for a kind whose first slice says all.
  std::unique_ptr<ContentJudge> (*judge_further)();
  // The kind of a text that no row claims (one row says so).
  bool fallback;
  // Whether its reader must know, before the first line, whether the file
  // holds CR LF anywhere (a log's lines then end at CR LF, else at LF).
  bool needs_line_end;
  std::unique_ptr<FrameReader> (*make_reader)(FrameSink sink, const FrameReaderSetup& setup);
  // Whether a recording of the kind ends its statistics with the APID summary.
  bool ends_with_apid_summary;
  // Whether its frames come with receive times (timestamp frames or times
  // of their own), so it can be shared with a frame database.
  bool has_receive_times;
  // Whether its frames go into the frame-length list (a log's rebuilt
  // packets are no frames of the link).
  bool lists_frames;
  // The kind's own remarks, appended in the order they are told, and the
  // plain words for them that every program shares.
  void (*append_remarks)(const RecordingOutcome& outcome, std::vector<Remark>& out);
  std::string (*remark_text)(const RecordingOutcome& outcome, const Remark& remark);
  // Where the kind has one: its counts in one sentence ("12 packets decoded,
  // 1 skipped"), which the window tells instead of the kind's own remarks.
  std::string (*counts_text)(const RecordingOutcome& outcome);
};

// Every kind, in the order their content is judged.
std::span<const RecordingKindRow> RecordingKinds();
const RecordingKindRow& RowOf(RecordingKind kind);

// The rows a command or a file name says, in table order; all rows for a
// name no row knows.
std::vector<const RecordingKindRow*> RowsNamedBy(OpenedBy opened_by, std::string_view path);
// Whether the file name ends in an extension of some kind (".kss", ".txt",
// in any letter case).
bool HasRecordingExtension(std::string_view path);

// The plain words for a remark of the recording's kind ("no KISS frame
// found", "3 lines skipped (lines 1, 4, 9)").
std::string RemarkText(const RecordingOutcome& outcome, const Remark& remark);
// The counts sentence of the recording's kind; empty where it has none.
std::string CountsText(const RecordingOutcome& outcome);

}  // namespace quorvel
