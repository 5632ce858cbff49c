#include "decode/session.h"

#include "decode/frame_summary.h"
#include "decode/housekeeping.h"

namespace quorvel {

TelemetrySession::TelemetrySession() : TelemetrySession(DefaultClock()) {}

TelemetrySession::TelemetrySession(const Clock& clock) : TelemetrySession(clock, Options{}) {}

TelemetrySession::TelemetrySession(const Clock& clock, Options options)
    : clock_(&clock), options_(options), store_(options.capacity) {}

IngestResult TelemetrySession::ingest(ByteView block) {
  IngestResult result;
  const std::uint64_t dropped_before = store_.dropped();
  result.records_added = DecodeBlock(block, store_, *clock_);
  result.records_dropped = static_cast<std::size_t>(store_.dropped() - dropped_before);
  result.statistics_line = SummarizeBlock(block, apids_, block_count_);
  if (result.statistics_line && options_.keep_statistics_lines) {
    statistics_lines_.push_back(*result.statistics_line);
  }
  return result;
}

std::vector<std::string> TelemetrySession::AppendApidSummary() {
  std::vector<std::string> lines = quorvel::AppendApidSummary(apids_);
  if (options_.keep_statistics_lines) {
    statistics_lines_.insert(statistics_lines_.end(), lines.begin(), lines.end());
  }
  return lines;
}

}  // namespace quorvel
