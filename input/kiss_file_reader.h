// Reading a KISS recording (.kss): the frames of a file, one after the other,
// each becoming one telemetry block for the session.
//
// Every frame is read, whether it has FENDs of its own or shares one with its
// neighbour. The block is the frame's data, cut to its first 600 bytes; a
// shorter frame is still handed on, because the statistics count any block with
// four sync markers while the decoder takes only 600-byte blocks. A block whose
// first byte is 9 is listed but not handed on. A file that ends inside a frame
// gives that frame as its last. At the end of the file the APID summary is
// appended to the statistics lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decode/session.h"
#include "decode/telemetry.h"
#include "input/kiss.h"

namespace quorvel {

// Where a reader hands each block; normally TelemetrySession::ingest. Tools
// that only want the blocks (the replay server) pass their own.
using BlockIngest = std::function<IngestResult(ByteView block)>;

struct KissLoadResult {
  // Data length of every frame read, in file order (the frame-length list).
  // Empty when the reader was told not to keep it.
  std::vector<std::size_t> frame_lengths;
  std::size_t frames = 0;            // frames with data read
  std::size_t blocks_decoded = 0;    // frames that gave a whole 600-byte block
  std::size_t short_frames = 0;      // frames under 600 bytes (summarised only)
  std::size_t skipped_nine = 0;      // blocks starting with 9, listed only
  std::size_t records = 0;           // records added to the store
  std::size_t records_dropped = 0;   // oldest records dropped to make room
  std::size_t statistics_lines = 0;  // blocks that got a statistics line
  std::size_t oversize_frames = 0;   // frames over 4096 raw bytes, discarded
  bool ended_inside_frame = false;   // the file's last frame had no closing FEND
  // What the operator should be told beyond the counts shown elsewhere:
  // dropped records, discarded frames, a cut-off last frame, no frame at all.
  // Empty when there is nothing to say.
  std::string message;
};

class KissFileReader {
 public:
  struct Options {
    bool keep_frame_lengths = true;   // false: constant memory for any file size
    bool append_apid_summary = true;  // the window and "summary" want it
  };

  // Blocks go to session.ingest; the APID summary to session's statistics.
  explicit KissFileReader(TelemetrySession& session);
  KissFileReader(TelemetrySession& session, Options options);
  // Blocks go to ingest; no session, so no APID summary.
  KissFileReader(BlockIngest ingest, Options options);

  // The next slice of the file, in any size.
  void Feed(ByteView chunk);
  // End of the file: reads a cut-off last frame, appends the APID summary and
  // returns the result. The reader is spent afterwards.
  KissLoadResult Finish();

  const KissLoadResult& progress() const { return result_; }

 private:
  void OnFrame(ByteView data);

  TelemetrySession* session_ = nullptr;
  BlockIngest ingest_;
  Options options_;
  KissDeframer deframer_;
  KissLoadResult result_;
};

// The note for the message line when the store made room for newer records.
std::string DroppedRecordsNote(std::size_t dropped, std::size_t capacity);

// Reads a whole file held in memory. The caller empties the store first
// (session.ResetRecords()) when the file replaces what was shown, as opening a
// file in the window does.
KissLoadResult LoadKissFile(ByteView file, TelemetrySession& session);

}  // namespace quorvel
