#include "tools/tlm/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/file_source.h"
#include "input/kiss.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why a log's packets were skipped, e.g. "2 with missing bytes, 1 not closed".
std::string SkipReasons(const PduLogScan& log) {
  std::string reasons;
  const auto add = [&reasons](std::size_t n, const char* why) {
    if (n == 0) return;
    if (!reasons.empty()) reasons += ", ";
    reasons += std::to_string(n) + " " + why;
  };
  add(log.skipped_wrong_length, "with a length other than 600");
  add(log.skipped_incomplete, "with missing bytes");
  add(log.skipped_printing_disabled, "not printed");
  add(log.skipped_unclosed, "not closed");
  return reasons;
}

[[noreturn]] void ThrowInput(const std::string& path, const char* what, const std::string& reason) {
  // A read or an open that a stop signal cut short is no fault of the input.
  ThrowIfStopped();
  throw InputError("cannot " + std::string(what) + " " + path + ": " + reason);
}

}  // namespace

std::vector<std::string> RecordingReport::Warnings(RecordCheck records_check) const {
  std::vector<std::string> out;
  for (const Remark& remark : Remarks(outcome)) {
    switch (remark.kind) {
      case RemarkKind::kNoKissFrame:
        out.push_back(path + ": no KISS frame found");
        break;
      case RemarkKind::kRecordsDropped:
        // The command line streams through a small store of its own: records
        // leave it by design, once written.
        break;
      case RemarkKind::kOversizeFrames:
        out.push_back(path + ": " + Counted(remark.count, "KISS frame", "KISS frames") + " over " +
                      std::to_string(KissDeframer::kMaxRawFrame) + " bytes discarded");
        break;
      case RemarkKind::kEndsInsideFrame:
        out.push_back(path + ": the file ends inside a KISS frame");
        break;
      case RemarkKind::kNoPacket:
        // An InfluxDB unsent file is points, not packets: said how it is sent.
        out.push_back(path + ": no packet found" +
                      (path.ends_with(".lp") ? "; InfluxDB points (an unsent file) are sent again with quorvel-tlm "
                                               "submit " + path + " --influx-url URL"
                                             : std::string()));
        break;
      case RemarkKind::kPacketsSkipped:
        out.push_back(path + ": " + Counted(remark.count, "packet", "packets") + " skipped (" +
                      SkipReasons(outcome.log) + ")");
        break;
      case RemarkKind::kLinesSkipped:
        out.push_back(path + ": " + SkippedLinesText(outcome.frame_list));
        break;
      case RemarkKind::kNoTelemetryRecord:
        if (records_check == RecordCheck::kWarnWithoutRecords) out.push_back(path + ": no telemetry record found");
        break;
    }
  }
  return out;
}

void CheckReadable(const std::string& path) {
  // A FIFO is not opened twice: a writer that met this first reader could see
  // it leave before the real one comes.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    if (access(path.c_str(), R_OK) != 0) ThrowInput(path, "open", std::strerror(errno));
    return;
  }
  FileSource file;
  if (!file.Open(path)) ThrowInput(path, "open", file.error());
}

RecordingReport ReadRecordingFile(const std::string& path, const BlockIngest& ingest, PduLength& length,
                                  ProgressLine& progress, TelemetrySession* session) {
  RecordingReport report;
  report.path = path;
  FileSource file;
  if (!file.Open(path)) ThrowInput(path, "open", file.error());
  file.set_wake_fd(StopSignals::WakeFd());

  progress.Start(path, file.size());
  report.outcome = ReadRecording(
      file,
      ReadOptions{.opened_by = OpenedBy::kName,
                  .path = path,
                  .progress =
                      [&progress](std::uint64_t done, std::size_t records) {
                        progress.Update(done, records);
                        ThrowIfStopped();
                      },
                  .session = session},
      length, ingest);
  progress.Finish();
  if (report.outcome.end != RecordingOutcome::End::kComplete) ThrowInput(path, "read", report.outcome.read_error);
  return report;
}

void ReadRecordingFiles(const std::vector<std::string>& files, TelemetrySession& session,
                        const BlockIngest& ingest,
                        const std::function<void(const RecordingReport&)>& after_each) {
  PduLength length;
  ProgressLine progress;
  for (const std::string& file : files) {
    session.ResetRecords();  // as opening a file in the window does
    const RecordingReport report = ReadRecordingFile(file, ingest, length, progress, &session);
    if (after_each) after_each(report);
    for (const std::string& w : report.Warnings()) PrintWarning(w);
  }
}

}  // namespace quorvel::tlm
