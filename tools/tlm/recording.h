// Reading recordings for the command line: a KISS recording or a hex-dump log,
// streamed in fixed-size chunks through the same readers as the window, so
// memory does not grow with the file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/telemetry.h"
#include "input/kiss_file_reader.h"
#include "input/pdu_log_reader.h"
#include "tools/tlm/progress.h"

namespace quorvel::tlm {

enum class RecordingKind { Kiss, HexDumpLog };

// An input that cannot be read; what() names the file and the reason.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kind a file's first bytes suggest, for names other than .kss and .txt:
// a log announces its packets in text, a KISS recording is binary with FENDs.
RecordingKind KindByContent(ByteView head);

struct RecordingReport {
  std::string path;
  RecordingKind kind = RecordingKind::Kiss;
  KissLoadResult kiss;  // when kind is Kiss
  PduLogResult log;     // when kind is HexDumpLog

  std::size_t records() const { return kind == RecordingKind::Kiss ? kiss.records : log.records; }
  // What the operator should hear about this file: discarded frames, skipped
  // packets, a cut-off end, no record at all.
  // What the operator should know about the file. serve only collects blocks,
  // so it asks without the record count, which it never fills in.
  enum class RecordCheck { kWarnWithoutRecords, kSkip };
  std::vector<std::string> Warnings(RecordCheck records_check = RecordCheck::kWarnWithoutRecords) const;
};

// Throws InputError unless the file can be opened for reading.
void CheckReadable(const std::string& path);

// Streams one recording through the reader of its kind (".kss" and ".txt" in
// any letter case by name, other names by content). Blocks go to ingest;
// `length` carries the announced packet length from log to log. Throws
// InputError when the file cannot be read.
RecordingReport ReadRecording(const std::string& path, const BlockIngest& ingest, PduLength& length,
                              ProgressLine& progress);

}  // namespace quorvel::tlm
