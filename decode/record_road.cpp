// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/record_road.h"

namespace quorvel {

IngestResult RecordRoad::Ingest(ByteView block, std::optional<UnixMillis> received_at) {
  const IngestResult result = session_.Ingest(block, received_at);
  const TelemetryStore& store = session_.store();
  const std::size_t count = store.RecordCount();
  // A block adds four records at most, the newest of the store (a store of
  // fewer places keeps only its newest ones).
  const std::size_t first = result.records_added >= count ? 1 : count - result.records_added + 1;
  for (std::size_t n = first; n <= count && result.records_added > 0 && !halted_; ++n) {
    const TelemetryRecord& record = store.record(n);
    for (RecordOutput* output : outputs_) output->TakeRecord(record);
    ++records_;
    if (record_limit_ && records_ >= *record_limit_) halted_ = true;
  }
  for (RecordOutput* output : outputs_) output->BlockDone(result);
  return result;
}

ArrivalResult RecordRoad::TakeArrival(std::span<const Bytes> blocks, UnixMillis received_at) {
  ArrivalResult arrival;
  if (halted_) return arrival;
  for (const Bytes& block : blocks) {
    const IngestResult r = Ingest(block, received_at);
    ++arrival.blocks;
    arrival.records_added += r.records_added;
    arrival.records_dropped += r.records_dropped;
    if (halted_) break;
  }
  for (RecordOutput* output : outputs_) output->ArrivalDone(arrival);
  return arrival;
}

}  // namespace quorvel
