// SPDX-License-Identifier: GPL-3.0-or-later
// TelemetrySession: the state of one run of the decoder (window or command
// line): the telemetry definition in use, the record store, the APID counts,
// the block count and the lines of the statistics list. Every input path
// hands it blocks through Ingest().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definition.h"
#include "frame_summary.h"
#include "telemetry.h"
#include "time_services.h"

namespace quorvel {

struct IngestResult {
  std::size_t records_added = 0;
  std::size_t records_dropped = 0;  // oldest records dropped to make room
  std::optional<std::string> statistics_line;
  // The block's master-channel frame counts, given with its statistics line.
  std::optional<MasterChannelCounts> master_channel_counts;
};

// The built-in definition, shared without being owned (it lives as long as
// the program).
std::shared_ptr<const Definition> SharedBuiltInDefinition();

class TelemetrySession {
 public:
  struct Options {
    std::size_t capacity = TelemetryStore::kCapacity;
    // The statistics list keeps the newest lines only, so a long pass or a
    // fast peer cannot grow it without bound (one line per block). 0: lines
    // are returned by Ingest(), not kept.
    std::size_t max_statistics_lines = kMaxStatisticsLines;
    // What the packets hold; none: the built-in definition.
    std::shared_ptr<const Definition> definition = nullptr;
  };
  static constexpr std::size_t kMaxStatisticsLines = 20000;

  TelemetrySession();
  explicit TelemetrySession(const Clock& clock);
  TelemetrySession(const Clock& clock, Options options);

  // DecodeBlock, then SummarizeBlock, with the same bytes. The records get
  // `received_at` as their receive time where it is given (a capture read
  // back, a live arrival), else the clock's.
  IngestResult Ingest(ByteView block, std::optional<UnixMillis> received_at = std::nullopt);

  // Appends the APID summary (34 lines) to the statistics lines and returns them.
  std::vector<std::string> AppendApidSummary();

  // Opening a file empties the store; counts and statistics lines carry over.
  void ResetRecords() { store_.Clear(); }

  // The definition the records are decoded with; every reader of their
  // values takes its channels from it.
  const Definition& definition() const { return *definition_; }
  const std::shared_ptr<const Definition>& SharedDefinition() const { return definition_; }
  // Decodes from now on with `definition` (none: the built-in one), and
  // empties the store, whose records hold another definition's values.
  void SetDefinition(std::shared_ptr<const Definition> definition);

  const TelemetryStore& store() const { return store_; }
  std::size_t RecordCount() const { return store_.RecordCount(); }
  const ApidTable& apids() const { return apids_; }
  std::int64_t BlockCount() const { return block_count_; }
  // The newest statistics lines kept (at most Options::max_statistics_lines).
  const std::vector<std::string>& statistics_lines() const { return statistics_lines_; }
  // Lines ever added, dropped ones included; a viewer that remembers this
  // number knows how many of the kept lines are new to it.
  std::uint64_t statistics_lines_added() const { return statistics_lines_added_; }
  const Clock& clock() const { return *clock_; }

 private:
  const Clock* clock_;
  Options options_;
  std::shared_ptr<const Definition> definition_;
  TelemetryStore store_;
  ApidTable apids_;
  std::int64_t block_count_ = 0;
  std::vector<std::string> statistics_lines_;
  std::uint64_t statistics_lines_added_ = 0;

  void KeepStatisticsLine(const std::string& line);
};

}  // namespace quorvel
