// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/recording.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input/recording_kinds.h"

namespace quorvel {

namespace {

// Big enough that reading costs little next to decoding, small enough that a
// recording of any size never sits in memory whole.
constexpr std::size_t kSliceSize = 256 * 1024;

// How far a text file is read to find lines that fit a frame list behind
// over-long ones, before it is judged on what was found.
constexpr std::uint64_t kMaxLookAhead = 64 * 1024 * 1024;

// The row among `rows` that takes what none of them claims by content.
const RecordingKindRow& FallbackOf(const std::vector<const RecordingKindRow*>& rows) {
  for (const RecordingKindRow* row : rows) {
    if (row->fallback) return *row;
  }
  return *rows.front();
}

// The first of `rows` whose content `head` looks like; none when no row
// claims it.
const RecordingKindRow* ClaimedBy(const std::vector<const RecordingKindRow*>& rows, ByteView head) {
  for (const RecordingKindRow* row : rows) {
    if (row->looks_like(head)) return row;
  }
  return nullptr;
}

RecordingKind KindAmong(const std::vector<const RecordingKindRow*>& rows, ByteView head) {
  if (rows.size() == 1) return rows.front()->kind;
  const RecordingKindRow* row = ClaimedBy(rows, head);
  return (row != nullptr ? *row : FallbackOf(rows)).kind;
}

}  // namespace

RecordingKind KindByContent(ByteView head) { return KindAmong(RowsNamedBy(OpenedBy::kName, {}), head); }

RecordingKind TextKindByContent(ByteView head) {
  return KindAmong(RowsNamedBy(OpenedBy::kTextCommand, {}), head);
}

RecordingKind ChooseRecordingKind(OpenedBy opened_by, std::string_view path, ByteView head) {
  return KindAmong(RowsNamedBy(opened_by, path), head);
}

std::vector<Remark> Remarks(const RecordingOutcome& o) {
  std::vector<Remark> out;
  RowOf(o.kind).append_remarks(o, out);
  if (o.records_dropped > 0) out.push_back(Remark{RemarkKind::kRecordsDropped, o.records_dropped});
  if (o.records == 0) out.push_back(Remark{RemarkKind::kNoTelemetryRecord, 0});
  // RemarkKind lists the remarks in the order they are told.
  std::stable_sort(out.begin(), out.end(), [](const Remark& a, const Remark& b) { return a.kind < b.kind; });
  return out;
}

RecordingReader::RecordingReader(RecordingKind kind, LineEnd line_end, PduLength& length, BlockIngest ingest,
                                 Options options)
    : ingest_(std::move(ingest)), options_(std::move(options)), lists_frames_(RowOf(kind).lists_frames) {
  outcome_.kind = kind;
  reader_ = RowOf(kind).make_reader([this](const Frame& frame) { OnFrame(frame); },
                                    FrameReaderSetup{.line_end = line_end, .length = &length});
}

RecordingReader::~RecordingReader() = default;

void RecordingReader::Feed(ByteView chunk) { reader_->Feed(chunk); }

void RecordingReader::OnFrame(const Frame& frame) {
  const FrameKind kind = ClassifyFrame(frame);
  if (kind == FrameKind::kTimestamp) {
    ++outcome_.timestamps;
    receive_ms_ = TimestampOf(frame.data);
    NoteReceiveTime(*receive_ms_);
    return;
  }
  if (frame.received_at) NoteReceiveTime(*frame.received_at);
  if (options_.keep_frame_lengths && lists_frames_) outcome_.frame_lengths.push_back(frame.data.size());
  // A frame list's line carries its own time; a capture's frames take the
  // time of the timestamp frame before them.
  const ReceiveMillis received_ms = frame.received_at ? frame.received_at : receive_ms_;
  if (options_.on_frame) options_.on_frame(frame, received_ms);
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
  Ingest(BlockOf(frame.data), received_ms);
}

void RecordingReader::Ingest(ByteView block, ReceiveMillis received_ms) {
  if (!ingest_) return;
  const IngestResult r = ingest_(block, received_ms);
  outcome_.records += r.records_added;
  outcome_.records_dropped += r.records_dropped;
  if (r.statistics_line) ++outcome_.statistics_lines;
}

void RecordingReader::NoteReceiveTime(UnixMillis t) {
  if (!outcome_.first_receive_ms) outcome_.first_receive_ms = t;
  outcome_.last_receive_ms = t;
}

RecordingOutcome RecordingReader::Finish() {
  reader_->Finish(outcome_);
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
  // The bytes of a slice read and not yet handed to the reader (`held`).
  std::size_t n = 0;
  bool held = false;
  const auto read_slice = [&] {
    const std::optional<std::size_t> got = source.Read(slice.data(), slice.size());
    n = got.value_or(0);
    held = got.has_value();
    return held;
  };
  const auto ended = [&source](RecordingKind kind, RecordingOutcome::End end) {
    RecordingOutcome none;
    none.kind = kind;
    none.end = end;
    if (end == RecordingOutcome::End::kNotStarted) none.read_error = source.error();
    return none;
  };
  const auto not_started = [&ended](RecordingKind kind) {
    return ended(kind, RecordingOutcome::End::kNotStarted);
  };

  // The kind: by the command or the name, and where that leaves several, by
  // the first slice, each kind's row asked in turn. Where no row claims it
  // and over-long lines took up the slice (a first line of a megabyte, say),
  // a row that can judge further reads on to the lines that fit, and the
  // file is read again from its start afterwards.
  const std::vector<const RecordingKindRow*> rows = RowsNamedBy(options.opened_by, options.path);
  const RecordingKindRow* row = rows.size() == 1 ? rows.front() : nullptr;
  bool read_ahead = false;
  if (row == nullptr) {
    if (!read_slice()) return not_started(FallbackOf(rows).kind);
    const ByteView head(slice.data(), n);
    row = ClaimedBy(rows, head);
    for (auto it = rows.begin(); row == nullptr && it != rows.end(); ++it) {
      if ((*it)->judge_further == nullptr) continue;
      const std::unique_ptr<ContentJudge> judge = (*it)->judge_further();
      judge->Feed(head);
      std::uint64_t looked_at = n;
      while (n > 0 && judge->wants_more() && looked_at < kMaxLookAhead) {
        read_ahead = true;
        if (!read_slice()) return not_started(FallbackOf(rows).kind);
        judge->Feed(ByteView(slice.data(), n));
        looked_at += n;
      }
      if (judge->Verdict()) row = *it;
    }
    if (row == nullptr) row = &FallbackOf(rows);
  }
  const RecordingKind kind = row->kind;
  if (options.takes && !options.takes(kind)) return ended(kind, RecordingOutcome::End::kRefused);
  if (read_ahead) {
    if (!source.Rewind()) return not_started(kind);
    held = false;
  }

  LineEnd line_end = LineEnd::kLf;
  if (row->needs_line_end) {
    // Whether the text holds CR LF anywhere decides how all of its lines end,
    // so it is looked at, up to its first CR LF, before its first line is
    // read.
    CrLfDetector detector;
    if (!held && !read_slice()) return not_started(kind);
    while (n > 0) {
      detector.Feed(ByteView(slice.data(), n));
      if (detector.found()) break;
      if (!read_slice()) return not_started(kind);
    }
    line_end = detector.line_end();
    if (!source.Rewind()) return not_started(kind);
    held = false;
  }
  source.DoneLookingAhead();

  if (options.on_start) options.on_start(kind);
  RecordingReader reader(kind, line_end, length, ingest,
                         RecordingReader::Options{.keep_frame_lengths = options.keep_frame_lengths,
                                                  .on_frame = options.on_frame});
  std::uint64_t done = 0;
  bool failed = false;
  for (;;) {
    if (!held && !read_slice()) {
      failed = true;
      break;
    }
    held = false;
    if (n == 0) break;
    reader.Feed(ByteView(slice.data(), n));
    done += n;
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

bool EndsWithApidSummary(RecordingKind kind) { return RowOf(kind).ends_with_apid_summary; }

bool HasReceiveTimes(RecordingKind kind) { return RowOf(kind).has_receive_times; }

}  // namespace quorvel
