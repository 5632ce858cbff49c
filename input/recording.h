// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a recording, for every program that opens one: the window's File
// commands, the command line and the pass list all come through here.
//
//   bytes ─> the kind's FrameReader ─> frames ─> ClassifyFrame ─> blocks ─> the caller's ingest
//
// A recording is a KISS file, a hex-dump log or a frame list; what differs
// between them is each kind's row in input/recording_kinds.h. RecordingReader
// reads any kind from slices of any size, hands every block to the caller
// (who owns the session) and counts what it saw; Remarks() turns those counts
// into the one list of things worth telling the operator, which each program
// words in its own way. ReadRecording drives a reader over a ByteSource (a
// file, a buffer), so the window and the command line only adapt their own
// kind of file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "decode/session.h"
#include "decode/telemetry.h"
#include "input/frame.h"
#include "input/frame_list_reader.h"
#include "input/kiss_file_reader.h"
#include "input/pdu_log_reader.h"

namespace quorvel {

enum class RecordingKind { kKiss, kHexDumpLog, kFrameList };

// Who asks for a file decides how its kind is chosen: the two File commands
// name the kind themselves; the command line goes by the file's name and, for
// names it does not know, by the content.
enum class OpenedBy { kKissCommand, kTextCommand, kName };

// The kind a file's first bytes suggest, judged by every kind's row
// (input/recording_kinds.h): a frame list's lines are timestamps and hex, a
// log announces its packets in text, a KISS recording is binary with FENDs.
RecordingKind KindByContent(ByteView head);
// A text file (a log or a frame list) by its first bytes.
RecordingKind TextKindByContent(ByteView head);

// The kind for a file: by the command or the name (the KISS command and
// ".kss" say KISS; the text command and ".txt", in any letter case, say a
// log or a frame list), and by the content of `head` (the first slice of the
// file) where that leaves more than one kind, as for names no kind knows.
RecordingKind ChooseRecordingKind(OpenedBy opened_by, std::string_view path, ByteView head);

// Where blocks go: normally TelemetrySession::Ingest. A block is the first 600
// data bytes of a frame, or all of a shorter one (the statistics count any
// block with four sync markers; the decoder takes only whole blocks). With
// the block comes its receive time where the recording holds one. A callable
// that takes the block alone is accepted too.
using ReceiveMillis = std::optional<UnixMillis>;
class BlockIngest {
 public:
  using Fn = std::function<IngestResult(ByteView block, ReceiveMillis received_ms)>;
  BlockIngest() = default;
  template <class F>
  requires std::is_invocable_r_v<IngestResult, F&, ByteView, ReceiveMillis> BlockIngest(F f)
      : fn_(std::move(f)) {}
  template <class F>
  requires(!std::is_invocable_r_v<IngestResult, F&, ByteView, ReceiveMillis> &&
           std::is_invocable_r_v<IngestResult, F&, ByteView>) BlockIngest(F f)
      : fn_([f = std::move(f)](ByteView block, ReceiveMillis) mutable { return f(block); }) {}

  IngestResult operator()(ByteView block, ReceiveMillis received_ms = {}) const {
    return fn_(block, received_ms);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  Fn fn_;
};

// Everything reading a recording found, in counts.
struct RecordingOutcome {
  RecordingKind kind = RecordingKind::kKiss;
  KissScan kiss;             // a KISS file: frames, oversize frames, a cut-off end
  PduLogScan log;            // a log: lines, packets decoded and skipped (with reasons)
  FrameListScan frame_list;  // a frame list: lines, frames, lines skipped (with numbers)

  // A KISS file's or a frame list's frames by kind (input/frame.h).
  std::size_t blocks_decoded = 0;  // frames that gave a whole 600-byte block
  std::size_t short_frames = 0;    // ingested for the statistics only
  std::size_t foreign_blocks = 0;  // blocks opening with 9: listed only
  std::size_t timestamps = 0;      // timestamp frames: neither listed nor ingested
  // The first and the last receive time the recording gave, in file order:
  // from its timestamp frames (a capture) or its lines (a frame list). None
  // for a recording without receive times.
  ReceiveMillis first_receive_ms;
  ReceiveMillis last_receive_ms;
  // Data length of every frame of a KISS file or frame list listed, in file
  // order (the frame-length list); kept only when asked for.
  std::vector<std::size_t> frame_lengths;

  // Frames the reader handed on (a KISS file's timestamp frames too; a log's
  // rebuilt packets), and frames it could not rebuild whole (a log's packets
  // skipped), none of which gave a block.
  std::size_t frames_read = 0;
  std::size_t frames_skipped = 0;

  // What the caller's ingest made of the blocks.
  std::size_t records = 0;
  std::size_t records_dropped = 0;  // oldest records dropped to make room
  std::size_t statistics_lines = 0;

  // The APID summary the road appended to the session's statistics lines at
  // the end (a KISS file's and a frame list's; see ReadOptions::session).
  std::vector<std::string> apid_summary;

  // How reading ended. kNotStarted: not one byte was handed to a reader (a log
  // whose line ends could not be read); kStoppedEarly: the source failed part
  // way, and what came before was read. `read_error` says why. kRefused: the
  // caller does not read recordings of this kind (ReadOptions::takes).
  enum class End { kComplete, kStoppedEarly, kNotStarted, kRefused };
  End end = End::kComplete;
  std::string read_error;
};

// The things worth telling about a recording, in the order they are told.
// Each kind's row (input/recording_kinds.h) says which of its own apply and
// words them; the last two concern any kind.
enum class RemarkKind {
  kNoKissFrame,      // a KISS file without a single frame
  kRecordsDropped,   // the store made room for newer records (count: records dropped)
  kOversizeFrames,   // frames over KissDeframer::kMaxRawFrame discarded (count)
  kEndsInsideFrame,  // the file ends inside a frame
  kNoPacket,         // a log without a single packet
  kPacketsSkipped,   // a log's packets skipped (count; the reasons are in RecordingOutcome::log)
  kLinesSkipped,     // a frame list's lines that did not fit (count; numbers in RecordingOutcome::frame_list)
  kNoTelemetryRecord,  // not a single record was made
};

struct Remark {
  RemarkKind kind;
  std::size_t count = 0;
  bool operator==(const Remark&) const = default;
};

std::vector<Remark> Remarks(const RecordingOutcome& outcome);

class FrameReader;

// Every frame but a timestamp frame, with the receive time the recording
// gives it (its own, or that of the timestamp frame before it): for a
// program that takes the frames themselves rather than their blocks.
using FrameWatcher = std::function<void(const Frame& frame, ReceiveMillis received_ms)>;

// Reads one recording of a known kind from slices of any size.
class RecordingReader {
 public:
  struct Options {
    bool keep_frame_lengths = false;  // false: constant memory for any file size
    FrameWatcher on_frame{};          // none: blocks only
  };

  // `line_end` matters only for a log (see CrLfDetector); `length` carries the
  // announced packet length from log to log.
  // An empty `ingest` takes no block: the frames go to Options::on_frame only.
  RecordingReader(RecordingKind kind, LineEnd line_end, PduLength& length, BlockIngest ingest,
                  Options options);
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  void Feed(ByteView chunk);
  // End of the recording. The reader is spent afterwards.
  RecordingOutcome Finish();

  const RecordingOutcome& progress() const { return outcome_; }

 private:
  void OnFrame(const Frame& frame);
  void Ingest(ByteView block, ReceiveMillis received_ms);
  void NoteReceiveTime(UnixMillis t);

  BlockIngest ingest_;
  Options options_;
  bool lists_frames_ = false;
  ReceiveMillis receive_ms_;  // from the last timestamp frame
  RecordingOutcome outcome_;
  std::unique_ptr<FrameReader> reader_;
};

// A recording's bytes, from its start, slice by slice.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` next bytes into `buffer`: the number copied, 0 at the
  // end, or nothing when reading failed (error() says why).
  virtual std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) = 0;
  // Back to the first byte; false when that failed (error() says why).
  virtual bool Rewind() = 0;
  // The reader will not ask to go back any more: a source that cannot seek,
  // and keeps what it reads for Rewind(), may stop keeping it.
  virtual void DoneLookingAhead() {}
  virtual std::string error() const = 0;
};

// A recording held in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override;
  bool Rewind() override;
  std::string error() const override { return {}; }

 private:
  ByteView bytes_;
  std::size_t at_ = 0;
};

struct ReadOptions {
  OpenedBy opened_by = OpenedBy::kName;
  std::string path{};  // for choosing the kind by name
  bool keep_frame_lengths = false;
  // Called once, with the kind chosen, just before the first block can reach
  // ingest; never when the recording could not be read at all. The window
  // empties its store here, so a file that fails to open changes nothing.
  std::function<void(RecordingKind kind)> on_start{};
  // Whether the caller reads recordings of the kind chosen; one it does not
  // is left unread, as End::kRefused. None: every kind.
  std::function<bool(RecordingKind kind)> takes{};
  // Every frame with its receive time, beside the blocks (see FrameWatcher).
  FrameWatcher on_frame{};
  // Called after every slice with the bytes read so far and the records made.
  std::function<void(std::uint64_t bytes_read, std::size_t records)> progress{};
  // The session the blocks go to: where the kind ends with the APID summary
  // (EndsWithApidSummary), the road appends it there once the recording has
  // been read, also when the source failed part way. None: no summary.
  TelemetrySession* session = nullptr;
};

// Reads a whole recording from `source`: chooses its kind, decides a log's
// line ends from the log itself (up to its first CR LF, then back to the
// start), hands every block to `ingest`, and ends the session's statistics
// with the APID summary where the kind has one. A source that fails part way
// still ends the frame it was in.
RecordingOutcome ReadRecording(ByteSource& source, const ReadOptions& options, PduLength& length,
                               const BlockIngest& ingest);

// Whether the statistics of a recording of this kind end with the APID
// summary (a KISS file's and a frame list's do; a log's do not).
bool EndsWithApidSummary(RecordingKind kind);
// Whether a recording of this kind carries receive times (a capture's
// timestamp frames, a frame list's lines; a log has none).
bool HasReceiveTimes(RecordingKind kind);

}  // namespace quorvel
