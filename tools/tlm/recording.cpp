// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/file_source.h"
#include "input/recording_kinds.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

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
      case RemarkKind::kRecordsDropped:
        // The command line streams through a small store of its own: records
        // leave it by design, once written.
        break;
      case RemarkKind::kNoPacket:
        // An InfluxDB unsent file is points, not packets: said how it is sent.
        out.push_back(path + ": " + RemarkText(outcome, remark) +
                      (path.ends_with(".lp")
                           ? "; InfluxDB points (an unsent file) are sent again with quorvel-tlm "
                             "submit " +
                                 path + " --influx-url URL"
                           : std::string()));
        break;
      case RemarkKind::kNoTelemetryRecord:
        if (records_check == RecordCheck::kWarnWithoutRecords)
          out.push_back(path + ": no telemetry record found");
        break;
      default:
        out.push_back(path + ": " + RemarkText(outcome, remark));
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
  report.outcome = ReadRecording(file,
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
  if (report.outcome.end != RecordingOutcome::End::kComplete)
    ThrowInput(path, "read", report.outcome.read_error);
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
