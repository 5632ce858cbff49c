// SPDX-License-Identifier: GPL-3.0-or-later
// Reading recordings for the command line: a thin adapter over the shared
// recording road (input/recording.h) for files on disk, with the command
// line's wording of what the operator should know about each file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/session.h"
#include "input/recording.h"
#include "tools/tlm/progress.h"

namespace quorvel::tlm {

// An input that cannot be read; what() names the file and the reason.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RecordingReport {
  std::string path;
  RecordingOutcome outcome;

  // Whether to say that a file gave no record: serve only collects blocks and
  // makes no records, so it asks without.
  enum class RecordCheck { kWarnWithoutRecords, kSkip };
  // What the operator should know about the file, one line each, path first:
  // discarded frames, skipped packets, a cut-off end, no record at all.
  std::vector<std::string> Warnings(RecordCheck records_check = RecordCheck::kWarnWithoutRecords) const;
};

// Throws InputError unless the file can be opened for reading.
void CheckReadable(const std::string& path);

// Streams one recording through the reader of its kind (".kss" and ".txt" in
// any letter case by name, other names by content). Blocks go to ingest;
// `length` carries the announced packet length from log to log; a session
// given gets the APID summary where the kind ends with one. Throws
// InputError when the file cannot be read.
RecordingReport ReadRecordingFile(const std::string& path, const BlockIngest& ingest, PduLength& length,
                                  ProgressLine& progress, TelemetrySession* session = nullptr);

// Reads recordings one after another into one run, as the window opens them:
// the store is emptied before each file (the counts carry over), each
// recording ends with its APID summary where its kind has one, and each
// file's warnings are printed once `after_each` (if any) has handled it.
void ReadRecordingFiles(const std::vector<std::string>& files, TelemetrySession& session,
                        const BlockIngest& ingest,
                        const std::function<void(const RecordingReport&)>& after_each = {});

}  // namespace quorvel::tlm
