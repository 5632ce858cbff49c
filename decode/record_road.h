// SPDX-License-Identifier: GPL-3.0-or-later
// The one road a decoded record takes to what is made of it.
//
//   blocks ──> RecordRoad::Ingest ──> TelemetrySession::Ingest ──> each new record, once ──> RecordOutputs
//
// A RecordRoad ingests blocks into a session and hands every record a block
// adds, once and oldest first, to the outputs plugged into it: CSV lines,
// InfluxDB points, the limits, the window's refresh. The window, `listen`,
// `decode` and `check` only choose their outputs and plug them in; none of
// them walks the store itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decode/session.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"

namespace quorvel {

// What one arrival of the live link added.
struct ArrivalResult {
  std::size_t blocks = 0;           // blocks ingested
  std::size_t records_added = 0;    // records the session made
  std::size_t records_dropped = 0;  // oldest records dropped to make room
};

// Somewhere records go. Every output sees the same records in the same order.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  // One record the session has just added (valid during the call only).
  virtual void TakeRecord(const TelemetryRecord& record) = 0;
  // After each block, once its records have been handed on.
  virtual void BlockDone(const IngestResult& /*result*/) {}
  // After all blocks of one live arrival.
  virtual void ArrivalDone(const ArrivalResult& /*arrival*/) {}
};

class RecordRoad {
 public:
  // The session must outlive the road; so must every output plugged in.
  explicit RecordRoad(TelemetrySession& session) : session_(session) {}

  // Outputs are served in the order they were plugged in.
  void Plug(RecordOutput& output) { outputs_.push_back(&output); }

  // The road hands on no more than this many records (counted from its
  // start), then halts: the block that reaches the count is ingested whole,
  // its later records are not handed on, and later blocks are not ingested.
  void SetRecordLimit(std::uint64_t records) { record_limit_ = records; }
  // Takes nothing more: blocks are no longer ingested nor records handed on.
  void Halt() { halted_ = true; }
  bool halted() const { return halted_; }

  // Ingests one block (with its receive time where it has one, see
  // TelemetrySession::Ingest) and hands its records on.
  IngestResult Ingest(ByteView block, std::optional<UnixMillis> received_at = std::nullopt);
  // One live arrival: its blocks in order, all with the arrival's receive
  // time, then ArrivalDone. Nothing when the road has halted.
  ArrivalResult TakeArrival(std::span<const Bytes> blocks, UnixMillis received_at);

  // Records handed on since the road was made.
  std::uint64_t records() const { return records_; }
  TelemetrySession& session() const { return session_; }

 private:
  TelemetrySession& session_;
  std::vector<RecordOutput*> outputs_;
  std::optional<std::uint64_t> record_limit_;
  std::uint64_t records_ = 0;
  bool halted_ = false;
};

}  // namespace quorvel
