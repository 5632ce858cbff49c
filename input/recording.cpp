#include "input/recording.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel {

namespace {

// Big enough that reading costs little next to decoding, small enough that a
// recording of any size never sits in memory whole.
constexpr std::size_t kSliceSize = 256 * 1024;

// How far a text file is read to find lines that fit a frame list behind
// over-long ones, before it is judged on what was found.
constexpr std::uint64_t kMaxLookAhead = 64 * 1024 * 1024;

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A log announces its packets' lengths in words.
bool LooksLikeLog(ByteView head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find("pdu_length") != std::string_view::npos || text.find("pdu length") != std::string_view::npos;
}

}  // namespace

RecordingKind KindByContent(ByteView head) {
  if (LooksLikeFrameList(head)) return RecordingKind::kFrameList;
  if (LooksLikeLog(head)) return RecordingKind::kHexDumpLog;
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.find(static_cast<char>(kFend)) != std::string_view::npos) return RecordingKind::kKiss;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return RecordingKind::kKiss;
  }
  return RecordingKind::kHexDumpLog;
}

RecordingKind TextKindByContent(ByteView head) {
  return LooksLikeFrameList(head) ? RecordingKind::kFrameList : RecordingKind::kHexDumpLog;
}

bool NeedsTextContent(OpenedBy opened_by, std::string_view path) {
  return opened_by == OpenedBy::kTextCommand || (opened_by == OpenedBy::kName && EndsWithNoCase(path, ".txt"));
}

std::optional<RecordingKind> KindByName(OpenedBy opened_by, std::string_view path) {
  switch (opened_by) {
    case OpenedBy::kKissCommand:
      return RecordingKind::kKiss;
    case OpenedBy::kTextCommand:
      return RecordingKind::kHexDumpLog;
    case OpenedBy::kName:
      break;
  }
  if (EndsWithNoCase(path, ".kss")) return RecordingKind::kKiss;
  if (EndsWithNoCase(path, ".txt")) return RecordingKind::kHexDumpLog;
  return std::nullopt;
}

RecordingKind ChooseRecordingKind(OpenedBy opened_by, std::string_view path, ByteView head) {
  if (NeedsTextContent(opened_by, path)) return TextKindByContent(head);
  return KindByName(opened_by, path).value_or(KindByContent(head));
}

std::vector<Remark> Remarks(const RecordingOutcome& o) {
  std::vector<Remark> out;
  const auto add = [&out](RemarkKind kind, std::size_t count) { out.push_back(Remark{kind, count}); };
  const bool kiss = o.kind == RecordingKind::kKiss;
  const bool log = o.kind == RecordingKind::kHexDumpLog;
  if (kiss && o.kiss.frames == 0 && o.kiss.oversize_frames == 0) add(RemarkKind::kNoKissFrame, 0);
  if (o.records_dropped > 0) add(RemarkKind::kRecordsDropped, o.records_dropped);
  if (kiss && o.kiss.oversize_frames > 0) add(RemarkKind::kOversizeFrames, o.kiss.oversize_frames);
  if (kiss && o.kiss.ended_inside_frame) add(RemarkKind::kEndsInsideFrame, 0);
  if (log && o.log.packets_decoded == 0 && o.log.packets_skipped == 0) add(RemarkKind::kNoPacket, 0);
  if (log && o.log.packets_skipped > 0) add(RemarkKind::kPacketsSkipped, o.log.packets_skipped);
  if (o.frame_list.lines_skipped > 0) add(RemarkKind::kLinesSkipped, o.frame_list.lines_skipped);
  if (o.records == 0) add(RemarkKind::kNoTelemetryRecord, 0);
  return out;
}

RecordingReader::RecordingReader(RecordingKind kind, LineEnd line_end, PduLength& length, BlockIngest ingest,
                                 Options options)
    : ingest_(std::move(ingest)), options_(options) {
  outcome_.kind = kind;
  FrameSink sink = [this](const Frame& frame) { OnFrame(frame); };
  if (kind == RecordingKind::kKiss) {
    kiss_.emplace(std::move(sink));
  } else if (kind == RecordingKind::kFrameList) {
    frame_list_.emplace(std::move(sink));
  } else {
    log_.emplace(std::move(sink), length, line_end);
  }
}

void RecordingReader::Feed(ByteView chunk) {
  if (kiss_) {
    kiss_->Feed(chunk);
  } else if (frame_list_) {
    frame_list_->Feed(chunk);
  } else {
    log_->Feed(chunk);
  }
}

void RecordingReader::OnFrame(const Frame& frame) {
  const FrameKind kind = ClassifyFrame(frame);
  if (kind == FrameKind::kTimestamp) {
    ++outcome_.timestamps;
    receive_ms_ = TimestampOf(frame.data);
    NoteReceiveTime(*receive_ms_);
    return;
  }
  if (frame.received_ms) NoteReceiveTime(*frame.received_ms);
  if (options_.keep_frame_lengths && !log_) outcome_.frame_lengths.push_back(frame.data.size());
  switch (kind) {
    case FrameKind::kForeignBlock:
      ++outcome_.foreign_blocks;
      return;
    case FrameKind::kShortFrame:
      ++outcome_.short_frames;
      break;
    case FrameKind::kBlock:
      ++outcome_.blocks_decoded;
      break;
    case FrameKind::kTimestamp:
      return;
  }
  // A frame list's line carries its own time; a capture's frames take the
  // time of the timestamp frame before them.
  Ingest(BlockOf(frame.data), frame.received_ms ? frame.received_ms : receive_ms_);
}

void RecordingReader::Ingest(ByteView block, std::optional<std::uint64_t> received_ms) {
  const IngestResult r = ingest_(block, received_ms);
  outcome_.records += r.records_added;
  outcome_.records_dropped += r.records_dropped;
  if (r.statistics_line) ++outcome_.statistics_lines;
}

void RecordingReader::NoteReceiveTime(std::uint64_t ms) {
  if (!outcome_.first_receive_ms) outcome_.first_receive_ms = ms;
  outcome_.last_receive_ms = ms;
}

RecordingOutcome RecordingReader::Finish() {
  if (kiss_) {
    outcome_.kiss = kiss_->Finish();
  } else if (frame_list_) {
    outcome_.frame_list = frame_list_->Finish();
  } else {
    outcome_.log = log_->Finish();
  }
  return std::move(outcome_);
}

std::optional<std::size_t> MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size() - at_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

bool MemorySource::Rewind() {
  at_ = 0;
  return true;
}

RecordingOutcome ReadRecording(ByteSource& source, const ReadOptions& options, PduLength& length,
                               const BlockIngest& ingest) {
  std::vector<std::uint8_t> slice(kSliceSize);
  std::optional<std::size_t> n;  // a slice read and not yet handed to the reader
  const auto read_slice = [&] { return (n = source.Read(slice.data(), slice.size())).has_value(); };
  const auto not_started = [&source](RecordingKind kind) {
    RecordingOutcome none;
    none.kind = kind;
    none.end = RecordingOutcome::End::kNotStarted;
    none.read_error = source.error();
    return none;
  };

  // Whether the text in the slice read is a frame list. Where over-long
  // lines take up the first slice (a first line of a megabyte, say), the
  // judgement reads on to the lines that fit, and the file is read again
  // from its start afterwards. Nothing when the source failed.
  bool read_ahead = false;
  const auto frame_list_text = [&]() -> std::optional<bool> {
    FrameListJudge judge;
    judge.Feed(ByteView(slice.data(), *n));
    std::uint64_t looked_at = *n;
    while (*n > 0 && judge.passed_long_line() && !judge.enough() && looked_at < kMaxLookAhead) {
      read_ahead = true;
      if (!read_slice()) return std::nullopt;
      judge.Feed(ByteView(slice.data(), *n));
      looked_at += *n;
    }
    return judge.Verdict();
  };

  std::optional<RecordingKind> kind;
  if (NeedsTextContent(options.opened_by, options.path)) {
    if (!read_slice()) return not_started(RecordingKind::kHexDumpLog);
    const std::optional<bool> frame_list = frame_list_text();
    if (!frame_list) return not_started(RecordingKind::kHexDumpLog);
    kind = *frame_list ? RecordingKind::kFrameList : RecordingKind::kHexDumpLog;
  } else {
    kind = KindByName(options.opened_by, options.path);
  }
  if (!kind) {
    if (!read_slice()) return not_started(RecordingKind::kKiss);
    kind = KindByContent(ByteView(slice.data(), *n));
    // Text that is no log by its first slice may be a frame list behind
    // over-long lines.
    if (*kind == RecordingKind::kHexDumpLog && !LooksLikeLog(ByteView(slice.data(), *n))) {
      const std::optional<bool> frame_list = frame_list_text();
      if (!frame_list) return not_started(RecordingKind::kHexDumpLog);
      if (*frame_list) kind = RecordingKind::kFrameList;
    }
  }
  if (read_ahead) {
    if (!source.Rewind()) return not_started(*kind);
    n.reset();
  }

  LineEnd line_end = LineEnd::kLf;
  if (*kind == RecordingKind::kHexDumpLog) {
    // Whether the log holds CR LF anywhere decides how all of its lines end,
    // so the log is looked at, up to its first CR LF, before its first line
    // is read.
    CrLfDetector detector;
    if (!n && !read_slice()) return not_started(*kind);
    while (*n > 0) {
      detector.Feed(ByteView(slice.data(), *n));
      if (detector.found()) break;
      if (!read_slice()) return not_started(*kind);
    }
    line_end = detector.line_end();
    if (!source.Rewind()) return not_started(*kind);
    n.reset();
  }
  source.DoneLookingAhead();

  if (options.on_start) options.on_start(*kind);
  RecordingReader reader(*kind, line_end, length, ingest,
                         RecordingReader::Options{.keep_frame_lengths = options.keep_frame_lengths});
  std::uint64_t done = 0;
  bool failed = false;
  for (;;) {
    if (!n && !read_slice()) {
      failed = true;
      break;
    }
    if (*n == 0) break;
    reader.Feed(ByteView(slice.data(), *n));
    done += *n;
    n.reset();
    if (options.progress) options.progress(done, reader.progress().records);
  }
  // A file cut short still ends the frame it was in.
  RecordingOutcome outcome = reader.Finish();
  if (failed) {
    outcome.end = RecordingOutcome::End::kStoppedEarly;
    outcome.read_error = source.error();
  }
  if (options.session != nullptr && EndsWithApidSummary(outcome.kind)) {
    outcome.apid_summary = options.session->AppendApidSummary();
  }
  return outcome;
}

bool EndsWithApidSummary(RecordingKind kind) { return kind != RecordingKind::kHexDumpLog; }

}  // namespace quorvel
