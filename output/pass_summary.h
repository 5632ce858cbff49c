// SPDX-License-Identifier: GPL-3.0-or-later
// The pass list: one line of reception statistics per recording, for finding
// the pass that matters among a month of captures. The command line
// (`quorvel-tlm passes`) and the window's pass list both read recordings
// through here, on the same road as every other reader (input/recording.h):
//
//   file ─> ReadRecording ─> RecordRoad ─> PassCounter ─> PassSummary ─> CSV line, table row
//
// A summary says when the pass was received, how many frames came and what
// became of them, how many the satellite sent that never arrived (told from
// the master-channel frame count, decode/frame_loss.h), the onboard time the
// records span and, with a limits file, how many records were out of limits.
//
// The CSV, `;`-separated with CR LF line ends:
//
//   file;first_rx_utc;last_rx_utc;duration_s;frames;blocks;records;short_frames;foreign_frames;mc_gaps;frames_lost;first_onboard_utc;last_onboard_utc;red_records;yellow_records
//   captures/quorvel4-20261209-144802.kss;2026-12-09T14:48:02.262Z;2026-12-09T14:57:59.781Z;597;237;237;586;0;0;3;12;2026-12-09T14:48:00Z;2026-12-09T14:57:52Z;;
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/frame_loss.h"
#include "decode/limits.h"
#include "decode/record_road.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "input/recording.h"

namespace quorvel {

struct PassSummary {
  std::string file;  // as given, or as found in a folder
  // The first and the last receive time in the file.
  ReceiveMillis first_rx_ms;
  ReceiveMillis last_rx_ms;
  std::uint64_t frames = 0;          // data frames read (not timestamp frames)
  std::uint64_t blocks = 0;          // frames that gave a 600-byte block
  std::uint64_t records = 0;         // housekeeping records decoded
  std::uint64_t short_frames = 0;    // shorter than 600 bytes; a log's packets skipped
  std::uint64_t foreign_frames = 0;  // opening with 9, not decoded
  std::uint64_t mc_gaps = 0;
  std::uint64_t frames_lost = 0;
  // The earliest and the latest onboard time (channel 52, seconds since
  // 2000-01-01) among the records whose time is a date.
  std::optional<double> first_onboard_s;
  std::optional<double> last_onboard_s;
  // Only with limits: records with a red value, and records with a yellow
  // value but no red one.
  std::optional<std::uint64_t> red_records;
  std::optional<std::uint64_t> yellow_records;

  // Whole seconds from the first receive time to the last (rounded down);
  // none without receive times.
  std::optional<std::int64_t> duration_s() const;
};

// Gathers one recording's statistics from the records and blocks of the
// road it is plugged into, and from what the reader counted.
class PassCounter final : public RecordOutput {
 public:
  // `limits` (may be null: no red and yellow counts) must outlive the counter.
  // The onboard times are those of `onboard_time_channel`, the definition's
  // onboard clock (none: the pass has no onboard times).
  PassCounter(std::optional<ChannelIndex> onboard_time_channel, const LimitsTable* limits)
      : onboard_time_channel_(onboard_time_channel), limits_(limits) {}
  PassCounter(const PassCounter&) = delete;
  PassCounter& operator=(const PassCounter&) = delete;

  void TakeRecord(const TelemetryRecord& record) override;
  void BlockDone(const IngestResult& result) override;

  // The summary, once the reader has finished the recording.
  PassSummary Finish(std::string file, const RecordingOutcome& outcome) const;

 private:
  std::optional<ChannelIndex> onboard_time_channel_;
  const LimitsTable* limits_;
  FrameLoss loss_;
  std::optional<double> first_onboard_s_;
  std::optional<double> last_onboard_s_;
  std::uint64_t red_records_ = 0;
  std::uint64_t yellow_records_ = 0;
  std::vector<LimitViolation> out_of_limits_;  // reused from record to record
};

// One recording read for the pass list: its summary, or why it could not be
// read ("cannot open PATH: reason", "cannot read PATH: reason", "skipped
// PATH: a FIFO, not a regular file").
struct PassScan {
  std::optional<PassSummary> summary;
  std::string error;
  bool cancelled = false;  // the scan was stopped part way: neither summary nor error
};

// Reads the recording at `path` (its kind by name, else by content, as
// `quorvel-tlm decode` reads it) into a summary. A file that cannot be
// opened, or stops giving bytes part way, gives an error and no summary; so
// does anything but a regular file (a FIFO, socket, device or folder), which
// is never opened.
// The packets are decoded with `definition` (none: the built-in one), whose
// channels `limits` names. `cancel`, when given, is looked at between slices
// of the file.
PassScan ScanPassFile(const std::string& path, std::shared_ptr<const Definition> definition,
                      const LimitsTable* limits, const std::atomic<bool>* cancel = nullptr);

// The recordings the paths stand for: a folder stands for every entry whose
// name ends in ".kss" or ".txt" (any letter case) directly in it, in name
// order, named as folder/name, but for the senders' unsent files
// (input/unsent_files.h); any other path stands for itself, an unsent file
// too. A folder that cannot be listed is an error ("cannot list PATH:
// reason").
struct PassFiles {
  std::vector<std::string> files;
  std::vector<std::string> errors;
};
PassFiles ListPassFiles(const std::vector<std::string>& paths);

// The order of the list: by first receive time, files without receive times
// last; by path where that leaves a tie.
bool PassOrderBefore(const PassSummary& a, const PassSummary& b);
void OrderPasses(std::vector<PassSummary>& passes);

// The columns of the list, in CSV order.
enum class PassColumn {
  kFile,
  kFirstRxUtc,
  kLastRxUtc,
  kDurationS,
  kFrames,
  kBlocks,
  kRecords,
  kShortFrames,
  kForeignFrames,
  kMcGaps,
  kFramesLost,
  kFirstOnboardUtc,
  kLastOnboardUtc,
  kRedRecords,
  kYellowRecords,
};
inline constexpr int kPassColumnCount = 15;

// The column's name in the CSV header ("file", "first_rx_utc", ...).
std::string_view PassColumnName(PassColumn column);
// A field as the CSV writes it (the file's path unquoted): times as
// "YYYY-MM-DDTHH:MM:SS.mmmZ" (receive) and "YYYY-MM-DDTHH:MM:SSZ" (onboard),
// counts as whole numbers, empty where there is no value.
std::string PassFieldText(const PassSummary& pass, PassColumn column);

// The header line and one summary's line, each ended by CR LF. A path
// holding ';', '"', CR or LF is written in double quotes (a '"' doubled), so
// it stays one field; any other path is written as it is.
void AppendPassCsvHeader(std::string& out);
void AppendPassCsvLine(std::string& out, const PassSummary& pass);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for a receive time.
std::string IsoUtcMillisText(UnixMillis t);
// "YYYY-MM-DDTHH:MM:SSZ" for onboard seconds since 2000; empty where that is
// not a date (ObcSecondsToDate).
std::string IsoOnboardText(double onboard_seconds);

}  // namespace quorvel
