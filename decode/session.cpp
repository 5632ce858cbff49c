// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/session.h"

#include <algorithm>

#include "decode/frame_summary.h"
#include "decode/housekeeping.h"

namespace quorvel {

// Delegates to the next constructor with the default clock.
TelemetrySession::TelemetrySession() : TelemetrySession(DefaultClock()) {}

TelemetrySession::TelemetrySession(const Clock& clock) : TelemetrySession(clock, Options{}) {}

// A definition given in Options is used; with none, the session uses the built-in one.
TelemetrySession::TelemetrySession(const Clock& clock, Options options)
    : clock_(&clock),
      options_(options),
      definition_(options.definition ? options.definition : SharedBuiltInDefinition()),
      store_(options.capacity) {
  // The session's definition is definition_ alone (SetDefinition changes it).
  options_.definition.reset();
}

std::shared_ptr<const Definition> SharedBuiltInDefinition() {
  // The aliasing constructor with an empty owner gives a pointer whose use_count is 0, so nothing
  // is ever deleted through it.
  return std::shared_ptr<const Definition>(std::shared_ptr<const Definition>(), &BuiltInDefinition());
}

void TelemetrySession::SetDefinition(std::shared_ptr<const Definition> definition) {
  // The store is emptied even when the same definition is set again.
  definition_ = definition ? std::move(definition) : SharedBuiltInDefinition();
  store_.Clear();
}

IngestResult TelemetrySession::Ingest(ByteView block, std::optional<UnixMillis> received_at) {
  IngestResult result;
  // dropped() counts from the store's start, so the difference taken after decoding is this
  // block's share.
  const std::uint64_t dropped_before = store_.dropped();
  // The decoder and the summary cut the block at the same markers.
  const MarkerScan scan = ScanSyncMarkers(block);
  if (received_at) {
    // Every record of the block gets the same receive time from this fixed clock.
    const FixedClock at(*received_at);
    result.records_added = DecodeBlock(block, scan, *definition_, store_, at);
  } else {
    result.records_added = DecodeBlock(block, scan, *definition_, store_, *clock_);
  }
  result.records_dropped = static_cast<std::size_t>(store_.dropped() - dropped_before);
  result.statistics_line = SummarizeBlock(block, scan, apids_, block_count_);
  if (result.statistics_line) {
    KeepStatisticsLine(*result.statistics_line);
    // Master-channel counts are worked out only for a block that gives a statistics line.
    result.master_channel_counts = MasterChannelCountsOf(block, scan);
  }
  return result;
}

std::vector<std::string> TelemetrySession::AppendApidSummary() {
  std::vector<std::string> lines = ApidSummaryLines(apids_);
  // Each summary line is kept like a block's line and counts in statistics_lines_added_.
  for (const std::string& line : lines) KeepStatisticsLine(line);
  return lines;
}

void TelemetrySession::KeepStatisticsLine(const std::string& line) {
  // The line is counted even when the limit is 0 and nothing is kept.
  ++statistics_lines_added_;
  if (options_.max_statistics_lines == 0) return;
  if (statistics_lines_.size() >= options_.max_statistics_lines) {
    // Drop the oldest tenth at once so that trimming costs O(1) per line on average.
    const std::size_t excess = statistics_lines_.size() - options_.max_statistics_lines + 1;
    // With a limit of 20000 and 20000 lines kept, excess is 1 but a tenth is 2000, so 2000 are
    // dropped. With a limit of 5, a tenth is 0, so only the excess of 1 goes.
    const std::size_t drop =
        std::min(statistics_lines_.size(), std::max(excess, options_.max_statistics_lines / 10));
    statistics_lines_.erase(statistics_lines_.begin(),
                            statistics_lines_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  // The line is pushed only after trimming, so the list never holds more than the limit.
  statistics_lines_.push_back(line);
}

}  // namespace quorvel
