#include "input/kiss_file_reader.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// A block opening with this byte is not telemetry of ours (it is kept in the
// frame-length list so the operator still sees that it arrived).
constexpr std::uint8_t kForeignBlockMark = 9;

void AppendSentence(std::string& message, const std::string& sentence) {
  if (!message.empty()) message += "; ";
  message += sentence;
}

}  // namespace

KissFileReader::KissFileReader(TelemetrySession& session) : KissFileReader(session, Options{}) {}

KissFileReader::KissFileReader(TelemetrySession& session, Options options)
    : session_(&session),
      ingest_([&session](ByteView block) { return session.ingest(block); }),
      options_(options) {}

KissFileReader::KissFileReader(BlockIngest ingest, Options options)
    : ingest_(std::move(ingest)), options_(options) {
  options_.append_apid_summary = false;
}

void KissFileReader::Feed(ByteView chunk) {
  deframer_.Feed(chunk, [this](ByteView data) { OnFrame(data); });
}

void KissFileReader::OnFrame(ByteView data) {
  ++result_.frames;
  if (options_.keep_frame_lengths) result_.frame_lengths.push_back(data.size());
  const ByteView block = data.first(std::min(data.size(), kBlockSize));
  if (block.front() == kForeignBlockMark) {
    ++result_.skipped_nine;
    return;
  }
  if (block.size() == kBlockSize) {
    ++result_.blocks_decoded;
  } else {
    ++result_.short_frames;
  }
  const IngestResult r = ingest_(block);
  result_.records += r.records_added;
  result_.records_dropped += r.records_dropped;
  if (r.statistics_line) ++result_.statistics_lines;
}

KissLoadResult KissFileReader::Finish() {
  result_.ended_inside_frame = deframer_.Finish([this](ByteView data) { OnFrame(data); });
  result_.oversize_frames = deframer_.OversizeFramesDiscarded();
  if (session_ != nullptr && options_.append_apid_summary) session_->AppendApidSummary();

  std::string& m = result_.message;
  if (result_.frames == 0 && result_.oversize_frames == 0) AppendSentence(m, "no KISS frame found");
  // Only a reader filling a session of its own knows what its store keeps; a
  // caller streaming through a small store of its own drops records by design.
  if (result_.records_dropped > 0 && session_ != nullptr) {
    AppendSentence(m, DroppedRecordsNote(result_.records_dropped, session_->store().capacity()));
  }
  if (result_.oversize_frames > 0) {
    AppendSentence(m, std::to_string(result_.oversize_frames) + " oversize frame(s) over " +
                          std::to_string(KissDeframer::kMaxRawFrame) + " bytes discarded");
  }
  if (result_.ended_inside_frame) AppendSentence(m, "the file ends inside a frame");
  return std::move(result_);
}

std::string DroppedRecordsNote(std::size_t dropped, std::size_t capacity) {
  return "older records dropped to keep the newest " + std::to_string(capacity) + " (" +
         std::to_string(dropped) + " dropped)";
}

KissLoadResult LoadKissFile(ByteView file, TelemetrySession& session) {
  KissFileReader reader(session);
  reader.Feed(file);
  return reader.Finish();
}

}  // namespace quorvel
