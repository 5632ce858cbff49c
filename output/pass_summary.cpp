// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/pass_summary.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "decode/csv_format.h"
#include "decode/small_file.h"
#include "input/file_source.h"
#include "input/recording_kinds.h"
#include "input/unsent_files.h"

namespace quorvel {

namespace {

constexpr std::array<std::string_view, kPassColumnCount> kColumnNames = {
    "file",        "first_rx_utc",      "last_rx_utc",      "duration_s",     "frames",
    "blocks",      "records",           "short_frames",     "foreign_frames", "mc_gaps",
    "frames_lost", "first_onboard_utc", "last_onboard_utc", "red_records",    "yellow_records",
};

// Records a block adds at most: one per frame.
constexpr std::size_t kStoreSlots = 8;

std::string Count(std::uint64_t n) { return std::to_string(n); }

template <class T>
std::string CountOrEmpty(const std::optional<T>& n) {
  return n ? std::to_string(*n) : std::string();
}

// The file as the recording road reads it, giving up between slices once
// the scan is cancelled.
class CancellableSource final : public ByteSource {
 public:
  CancellableSource(ByteSource& source, const std::atomic<bool>* cancel) : source_(source), cancel_(cancel) {}
  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override {
    if (cancelled()) return std::nullopt;
    return source_.Read(buffer, size);
  }
  bool Rewind() override { return !cancelled() && source_.Rewind(); }
  std::string error() const override { return cancelled() ? std::string("cancelled") : source_.error(); }
  bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

 private:
  ByteSource& source_;
  const std::atomic<bool>* cancel_;
};

}  // namespace

std::optional<std::int64_t> PassSummary::duration_s() const {
  if (!first_rx_ms || !last_rx_ms) return std::nullopt;
  // Rounded down, also where the clock went back during the pass.
  const std::int64_t diff = (*last_rx_ms - *first_rx_ms).count();
  std::int64_t seconds = diff / 1000;
  if (diff % 1000 < 0) --seconds;
  return seconds;
}

void PassCounter::TakeRecord(const TelemetryRecord& record) {
  // The decoder leaves the onboard time out where it is no date.
  if (record.obc_time && onboard_time_channel_) {
    const double t = record.values[*onboard_time_channel_];
    if (!first_onboard_s_ || t < *first_onboard_s_) first_onboard_s_ = t;
    if (!last_onboard_s_ || t > *last_onboard_s_) last_onboard_s_ = t;
  }
  if (limits_ != nullptr) {
    out_of_limits_.clear();
    if (AppendOutOfLimits(record.values, *limits_, out_of_limits_) > 0) {
      const bool red = std::any_of(out_of_limits_.begin(), out_of_limits_.end(),
                                   [](const LimitViolation& v) { return IsRed(v.state); });
      ++(red ? red_records_ : yellow_records_);
    }
  }
}

void PassCounter::BlockDone(const IngestResult& result) {
  if (result.master_channel_counts) loss_.Note(*result.master_channel_counts);
}

PassSummary PassCounter::Finish(std::string file, const RecordingOutcome& outcome) const {
  PassSummary s;
  s.file = std::move(file);
  s.first_rx_ms = outcome.first_receive_ms;
  s.last_rx_ms = outcome.last_receive_ms;
  // Frames the reader could not rebuild whole (a log's packets skipped for a
  // wrong length or missing bytes) were frames too, and none was a whole
  // block.
  s.blocks = outcome.blocks_decoded;
  s.short_frames = outcome.short_frames + outcome.frames_skipped;
  s.foreign_frames = outcome.foreign_blocks;
  s.frames = s.blocks + s.short_frames + s.foreign_frames;
  s.records = outcome.records;
  s.mc_gaps = loss_.gaps();
  s.frames_lost = loss_.frames_lost();
  s.first_onboard_s = first_onboard_s_;
  s.last_onboard_s = last_onboard_s_;
  if (limits_ != nullptr) {
    s.red_records = red_records_;
    s.yellow_records = yellow_records_;
  }
  return s;
}

PassScan ScanPassFile(const std::string& path, std::shared_ptr<const Definition> definition,
                      const LimitsTable* limits, const std::atomic<bool>* cancel) {
  PassScan scan;
  // A FIFO named like a recording would keep the scan waiting for a writer
  // for ever; nothing but a regular file is a recording here.
  if (const std::string kind = NotRegularFileKind(path); !kind.empty()) {
    scan.error = "skipped " + path + ": " + kind + ", not a regular file";
    return scan;
  }
  FileSource file;
  if (!file.Open(path, FileSource::Accept::kRegularFiles)) {
    scan.error = "cannot open " + path + ": " + file.error();
    return scan;
  }
  CancellableSource source(file, cancel);
  // The receive time of a record is not looked at: a fixed clock spares a
  // reading of the system clock per record.
  const FixedClock clock{ClockReading{}};
  TelemetrySession session(
      clock, TelemetrySession::Options{
                 .capacity = kStoreSlots, .max_statistics_lines = 0, .definition = std::move(definition)});
  RecordRoad road(session);
  PassCounter counter(session.definition().onboardTimeChannel(), limits);
  road.Plug(counter);
  PduLength length;
  ReadOptions read;
  read.opened_by = OpenedBy::kName;
  read.path = path;
  const RecordingOutcome outcome =
      ReadRecording(source, read, length, [&road](ByteView block, ReceiveMillis received_ms) {
        // Without receive times the record's time is the fixed clock's:
        // nothing here reads it.
        return road.Ingest(block, received_ms);
      });
  if (source.cancelled()) {
    scan.cancelled = true;
    return scan;
  }
  if (outcome.end != RecordingOutcome::End::kComplete) {
    scan.error = "cannot read " + path + ": " + outcome.read_error;
    return scan;
  }
  scan.summary = counter.Finish(path, outcome);
  return scan;
}

PassFiles ListPassFiles(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  PassFiles out;
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      out.files.push_back(path);  // reading it says what is wrong with it, if anything
      continue;
    }
    std::vector<std::string> names;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // The senders' unsent files lie in the capture folder too: they hold
      // frames of passes listed already.
      if (HasRecordingExtension(name) && !IsUnsentFileName(name)) names.push_back(name);
    }
    if (ec) {
      out.errors.push_back("cannot list " + path + ": " + ec.message());
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.files.push_back((fs::path(path) / name).string());
  }
  return out;
}

bool PassOrderBefore(const PassSummary& a, const PassSummary& b) {
  if (a.first_rx_ms.has_value() != b.first_rx_ms.has_value()) return a.first_rx_ms.has_value();
  if (a.first_rx_ms && *a.first_rx_ms != *b.first_rx_ms) return *a.first_rx_ms < *b.first_rx_ms;
  return a.file < b.file;
}

void OrderPasses(std::vector<PassSummary>& passes) {
  std::stable_sort(passes.begin(), passes.end(), PassOrderBefore);
}

std::string_view PassColumnName(PassColumn column) { return kColumnNames[static_cast<std::size_t>(column)]; }

std::string PassFieldText(const PassSummary& p, PassColumn column) {
  switch (column) {
    case PassColumn::kFile:
      return p.file;
    case PassColumn::kFirstRxUtc:
      return p.first_rx_ms ? IsoUtcMillisText(*p.first_rx_ms) : std::string();
    case PassColumn::kLastRxUtc:
      return p.last_rx_ms ? IsoUtcMillisText(*p.last_rx_ms) : std::string();
    case PassColumn::kDurationS:
      return CountOrEmpty(p.duration_s());
    case PassColumn::kFrames:
      return Count(p.frames);
    case PassColumn::kBlocks:
      return Count(p.blocks);
    case PassColumn::kRecords:
      return Count(p.records);
    case PassColumn::kShortFrames:
      return Count(p.short_frames);
    case PassColumn::kForeignFrames:
      return Count(p.foreign_frames);
    case PassColumn::kMcGaps:
      return Count(p.mc_gaps);
    case PassColumn::kFramesLost:
      return Count(p.frames_lost);
    case PassColumn::kFirstOnboardUtc:
      return p.first_onboard_s ? IsoOnboardText(*p.first_onboard_s) : std::string();
    case PassColumn::kLastOnboardUtc:
      return p.last_onboard_s ? IsoOnboardText(*p.last_onboard_s) : std::string();
    case PassColumn::kRedRecords:
      return CountOrEmpty(p.red_records);
    case PassColumn::kYellowRecords:
      return CountOrEmpty(p.yellow_records);
  }
  return {};
}

void AppendPassCsvHeader(std::string& out) {
  for (int c = 0; c < kPassColumnCount; ++c) {
    if (c > 0) out += kCsvSeparator;
    out += kColumnNames[static_cast<std::size_t>(c)];
  }
  out += kCsvLineEnd;
}

void AppendPassCsvLine(std::string& out, const PassSummary& pass) {
  // Nothing in the CSV is quoted but a path that would otherwise break the
  // line apart.
  if (pass.file.find_first_of(";\"\r\n") == std::string::npos) {
    out += pass.file;
  } else {
    out += '"';
    for (const char c : pass.file) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  for (int c = 1; c < kPassColumnCount; ++c) {
    out += kCsvSeparator;
    out += PassFieldText(pass, static_cast<PassColumn>(c));
  }
  out += kCsvLineEnd;
}

std::string IsoUtcMillisText(UnixMillis t) { return TimeText(t, TimeForm::kIsoMillis); }

std::string IsoOnboardText(double onboard_seconds) {
  return OnboardTimeText(ObcSecondsToInstant(onboard_seconds), TimeForm::kIsoSeconds);
}

}  // namespace quorvel
