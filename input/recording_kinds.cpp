// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/recording_kinds.h"

#include <array>
#include <string_view>
#include <utility>

#include "input/frame_list_reader.h"
#include "input/kiss.h"

namespace quorvel {

namespace {

// Joins a count and the matching noun: CountedText(1, "packet", "packets") gives "1 packet", while
// 0 or 2 give "0 packets" and "2 packets".
std::string CountedText(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Views the bytes as characters without copying, so the view is only good while the bytes it
// points into live.
std::string_view TextOf(ByteView bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- KISS files (.kss) ----

// A KISS recording is binary, with FENDs.
bool LooksLikeKiss(ByteView head) {
  // A single FEND or control byte anywhere in the head decides; tab, CR and LF are allowed as
  // text, bytes from 0x20 up count as text unless they equal kFend, and an empty head is not KISS.
  for (const unsigned char c : TextOf(head)) {
    if (c == kFend || (c < 0x20 && c != '\t' && c != '\r' && c != '\n')) return true;
  }
  return false;
}

// Adapter that passes every chunk straight to a KissFileReader; the reader's scan reaches the
// outcome only in Finish.
class KissFrames final : public FrameReader {
 public:
  explicit KissFrames(FrameSink sink) : reader_(std::move(sink)) {}
  void Feed(ByteView chunk) override { reader_.Feed(chunk); }
  void Finish(RecordingOutcome& outcome) override {
    // The reader's Finish runs once here, and frames_read is taken from that same scan.
    outcome.kiss = reader_.Finish();
    outcome.frames_read = outcome.kiss.frames;
  }

 private:
  KissFileReader reader_;
};

// kNoKissFrame needs both counts at zero, so a file whose only frames were all too long gets the
// oversize remark alone, not both.
void KissRemarks(const RecordingOutcome& o, std::vector<Remark>& out) {
  if (o.kiss.frames == 0 && o.kiss.oversize_frames == 0) out.push_back({RemarkKind::kNoKissFrame});
  if (o.kiss.oversize_frames > 0) out.push_back({RemarkKind::kOversizeFrames, o.kiss.oversize_frames});
  if (o.kiss.ended_inside_frame) out.push_back({RemarkKind::kEndsInsideFrame});
}

// Remark kinds that are not KISS ones give an empty string; three oversize frames read "3 KISS
// frames over N bytes discarded", with N taken from KissDeframer::kMaxRawFrame.
std::string KissRemarkText(const RecordingOutcome&, const Remark& remark) {
  switch (remark.kind) {
    case RemarkKind::kNoKissFrame:
      return "no KISS frame found";
    case RemarkKind::kOversizeFrames:
      return CountedText(remark.count, "KISS frame", "KISS frames") + " over " +
             std::to_string(KissDeframer::kMaxRawFrame) + " bytes discarded";
    case RemarkKind::kEndsInsideFrame:
      return "the file ends inside a KISS frame";
    default:
      return {};
  }
}

// ---- hex-dump logs (.txt) ----

// A log announces its packets' lengths in words.
bool LooksLikeLog(ByteView head) {
  // Both spellings are searched anywhere in the head and case matters, so a head holding only "PDU
  // length" is not claimed here.
  const std::string_view text = TextOf(head);
  return text.find("pdu_length") != std::string_view::npos ||
         text.find("pdu length") != std::string_view::npos;
}

class LogFrames final : public FrameReader {
 public:
  // setup.length is dereferenced, so it must be non-null; line_end must already be decided, which
  // the log row's needs_line_end asks for.
  LogFrames(FrameSink sink, const FrameReaderSetup& setup)
      : reader_(std::move(sink), *setup.length, setup.line_end) {}
  void Feed(ByteView chunk) override { reader_.Feed(chunk); }
  void Finish(RecordingOutcome& outcome) override {
    outcome.log = reader_.Finish();
    // A log's frames are its decoded packets; skipped packets are counted apart in frames_skipped.
    outcome.frames_read = outcome.log.packets_decoded;
    outcome.frames_skipped = outcome.log.packets_skipped;
  }

 private:
  PduLogReader reader_;
};

void LogRemarks(const RecordingOutcome& o, std::vector<Remark>& out) {
  // Exactly one of kNoPacket or kPacketsSkipped can appear, since kNoPacket needs the skipped
  // count at zero.
  if (o.log.packets_decoded == 0 && o.log.packets_skipped == 0) out.push_back({RemarkKind::kNoPacket});
  if (o.log.packets_skipped > 0) out.push_back({RemarkKind::kPacketsSkipped, o.log.packets_skipped});
}

// Why a log's packets were skipped, e.g. "2 with missing bytes, 1 not closed".
std::string SkipReasons(const PduLogScan& log) {
  std::string reasons;
  // Reasons with a zero count are left out, and ", " goes only between reasons, so all zeros give
  // an empty string.
  const auto add = [&reasons](std::size_t n, const char* why) {
    if (n == 0) return;
    if (!reasons.empty()) reasons += ", ";
    reasons += std::to_string(n) + " " + why;
  };
  add(log.skipped_wrong_length, "with a length other than 600");
  add(log.skipped_incomplete, "with missing bytes");
  add(log.skipped_printing_disabled, "not printed");
  add(log.skipped_unclosed, "not closed");
  return reasons;
}

// With count 3, skipped_incomplete 2 and skipped_unclosed 1 this reads "3 packets skipped (2 with
// missing bytes, 1 not closed)".
std::string LogRemarkText(const RecordingOutcome& o, const Remark& remark) {
  switch (remark.kind) {
    case RemarkKind::kNoPacket:
      return "no packet found";
    case RemarkKind::kPacketsSkipped:
      return CountedText(remark.count, "packet", "packets") + " skipped (" + SkipReasons(o.log) + ")";
    default:
      return {};
  }
}

// With 12 decoded and 1 skipped this reads "12 packets decoded, 1 skipped"; only the first count
// chooses between singular and plural.
std::string LogCountsText(const RecordingOutcome& o) {
  return CountedText(o.log.packets_decoded, "packet", "packets") + " decoded, " +
         std::to_string(o.log.packets_skipped) + " skipped";
}

// ---- frame lists ----

class FrameListFrames final : public FrameReader {
 public:
  explicit FrameListFrames(FrameSink sink) : reader_(std::move(sink)) {}
  void Feed(ByteView chunk) override { reader_.Feed(chunk); }
  void Finish(RecordingOutcome& outcome) override {
    outcome.frame_list = reader_.Finish();
    outcome.frames_read = outcome.frame_list.frames;
  }

 private:
  FrameListReader reader_;
};

// A text whose first slice is taken up by over-long lines is judged on the
// lines that fit behind them.
class FrameListContent final : public ContentJudge {
 public:
  void Feed(ByteView chunk) override { judge_.Feed(chunk); }
  // A head whose lines all fit never asks for more, and a judge that has seen enough stops asking,
  // so reading on past the first slice happens only behind a long line.
  bool wants_more() const override { return judge_.passed_long_line() && !judge_.enough(); }
  bool Verdict() const override { return judge_.Verdict(); }

 private:
  FrameListJudge judge_;
};

void FrameListRemarks(const RecordingOutcome& o, std::vector<Remark>& out) {
  // Frame lists have a single remark kind, carrying the number of lines skipped.
  if (o.frame_list.lines_skipped > 0) out.push_back({RemarkKind::kLinesSkipped, o.frame_list.lines_skipped});
}

std::string FrameListRemarkText(const RecordingOutcome& o, const Remark& remark) {
  // Any other remark kind gives an empty string.
  return remark.kind == RemarkKind::kLinesSkipped ? SkippedLinesText(o.frame_list) : std::string();
}

// In the order content is judged: a frame list's lines are timestamps and
// hex, a log announces its packets in text, a KISS recording is binary; text
// that none of them claims is a log.
const std::array<RecordingKindRow, 3> kRows = {{
    {.kind = RecordingKind::kFrameList,
     .extensions = {".txt"},
     .looks_like = LooksLikeFrameList,
     .judge_further = []() -> std::unique_ptr<ContentJudge> { return std::make_unique<FrameListContent>(); },
     .fallback = false,
     .needs_line_end = false,
     .make_reader = [](FrameSink sink, const FrameReaderSetup&) -> std::unique_ptr<FrameReader> {
       return std::make_unique<FrameListFrames>(std::move(sink));
     },
     .ends_with_apid_summary = true,
     .has_receive_times = true,
     .lists_frames = true,
     .append_remarks = FrameListRemarks,
     .remark_text = FrameListRemarkText,
     .counts_text = nullptr},
    {.kind = RecordingKind::kHexDumpLog,
     .extensions = {".txt"},
     .looks_like = LooksLikeLog,
     .judge_further = nullptr,
     .fallback = true,
     .needs_line_end = true,
     .make_reader = [](FrameSink sink, const FrameReaderSetup& setup) -> std::unique_ptr<FrameReader> {
       // Only this row's reader uses the setup, because it is the only row with needs_line_end and
       // the only one that needs a PduLength.
       return std::make_unique<LogFrames>(std::move(sink), setup);
     },
     .ends_with_apid_summary = false,
     .has_receive_times = false,
     .lists_frames = false,
     .append_remarks = LogRemarks,
     .remark_text = LogRemarkText,
     .counts_text = LogCountsText},
    {.kind = RecordingKind::kKiss,
     .extensions = {".kss"},
     .looks_like = LooksLikeKiss,
     .judge_further = nullptr,
     .fallback = false,
     .needs_line_end = false,
     .make_reader = [](FrameSink sink, const FrameReaderSetup&) -> std::unique_ptr<FrameReader> {
       return std::make_unique<KissFrames>(std::move(sink));
     },
     .ends_with_apid_summary = true,
     .has_receive_times = true,
     .lists_frames = true,
     .append_remarks = KissRemarks,
     .remark_text = KissRemarkText,
     .counts_text = nullptr},
}};

// Only A to Z in the name are lowered, so suffix must already be lower case: "PASS.TXT" matches
// ".txt", while "a.kss.bak" does not match ".kss".
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// The span covers the static table, so the row pointers handed out stay valid for the whole run.
std::span<const RecordingKindRow> RecordingKinds() { return kRows; }

const RecordingKindRow& RowOf(RecordingKind kind) {
  for (const RecordingKindRow& row : kRows) {
    if (row.kind == kind) return row;
  }
  // A kind missing from the table would quietly get the KISS row, because that row comes last.
  return kRows.back();  // every kind has its row
}

std::vector<const RecordingKindRow*> RowsNamedBy(OpenedBy opened_by, std::string_view path) {
  // The File menu's two commands say what the extensions would.
  if (opened_by == OpenedBy::kKissCommand) path = ".kss";
  if (opened_by == OpenedBy::kTextCommand) path = ".txt";
  std::vector<const RecordingKindRow*> rows;
  for (const RecordingKindRow& row : kRows) {
    for (const std::string_view extension : row.extensions) {
      if (EndsWithNoCase(path, extension)) {
        rows.push_back(&row);
        // The break stops a row from being added twice when more than one of its extensions
        // matches.
        break;
      }
    }
  }
  if (rows.empty()) {
    // With a name such as "pass.bin", all three rows are returned in table order and content alone
    // decides.
    for (const RecordingKindRow& row : kRows) rows.push_back(&row);
  }
  return rows;
}

bool HasRecordingExtension(std::string_view path) {
  for (const RecordingKindRow& row : kRows) {
    for (const std::string_view extension : row.extensions) {
      if (EndsWithNoCase(path, extension)) return true;
    }
  }
  return false;
}

std::string RemarkText(const RecordingOutcome& outcome, const Remark& remark) {
  // The row is looked up by the outcome's kind, so a remark of some other kind gets that row's
  // default of an empty string.
  return RowOf(outcome.kind).remark_text(outcome, remark);
}

std::string CountsText(const RecordingOutcome& outcome) {
  const RecordingKindRow& row = RowOf(outcome.kind);
  // Only the hex-dump log row has counts_text, so the other kinds give an empty string.
  return row.counts_text != nullptr ? row.counts_text(outcome) : std::string();
}

}  // namespace quorvel
