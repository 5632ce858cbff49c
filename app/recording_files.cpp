// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recording_files.h"

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <string>

#include "input/kiss.h"
#include "input/recording.h"
#include "input/recording_kinds.h"

namespace quorvel {
namespace {

// A file opened through QFile as the recording road's byte source.
class QFileSource final : public ByteSource {
 public:
  explicit QFileSource(QFile& file) : file_(file) {}
  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override {
    const qint64 n = file_.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
  }
  bool Rewind() override { return file_.seek(0); }
  std::string error() const override { return file_.errorString().toStdString(); }

 private:
  QFile& file_;
};

void AppendSentence(QString& note, const QString& sentence) {
  if (sentence.isEmpty()) return;
  if (!note.isEmpty()) note += QStringLiteral("; ");
  note += sentence;
}

// Opens path for reading; a folder is refused here, as reading it would fail.
bool Open(QFile& file, RecordingRead& read) {
  const QString path = file.fileName();
  QString reason;
  if (QFileInfo(path).isDir()) {
    reason = QStringLiteral("it is a folder");
  } else if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
  } else {
    read.opened = true;
    return true;
  }
  read.note = QStringLiteral("could not open ") + path + QStringLiteral(": ") + reason;
  return false;
}

RecordingRead ReadInto(const QString& path, OpenedBy opened_by, TelemetrySession& session, PduLength& length,
                       bool replace = true) {
  RecordingRead read;
  QFile file(path);
  if (!Open(file, read)) return read;

  QFileSource source(file);
  // Opening a recording replaces the records shown, but only once it can be
  // read: a log whose line ends cannot even be read changes nothing.
  const RecordingOutcome outcome = ReadRecording(
      source,
      ReadOptions{.opened_by = opened_by,
                  .path = path.toStdString(),
                  .keep_frame_lengths = true,
                  .on_start =
                      [&session, replace](RecordingKind) {
                        if (replace) session.ResetRecords();
                      },
                  .progress = {},
                  .session = &session},
      length,
      [&session](ByteView block, ReceiveMillis received_at) { return session.Ingest(block, received_at); });
  const QString reason = QString::fromStdString(outcome.read_error);
  if (outcome.end == RecordingOutcome::End::kNotStarted) {
    read.opened = false;
    read.note = QStringLiteral("could not read ") + path + QStringLiteral(": ") + reason;
    return read;
  }
  read.complete = outcome.end == RecordingOutcome::End::kComplete;
  read.frame_lengths = outcome.frame_lengths;
  read.records = outcome.records;
  read.note = RecordingNote(outcome, session.store().capacity());
  if (!read.complete)
    AppendSentence(read.note,
                   QStringLiteral("could not read all of ") + path + QStringLiteral(": ") + reason);
  return read;
}

}  // namespace

QString RecordingNote(const RecordingOutcome& outcome, std::size_t capacity) {
  // A kind with a counts sentence (a log's "12 packets decoded, 1 skipped")
  // ends its note with it, which says what its own remarks would.
  const QString counts = QString::fromStdString(CountsText(outcome));
  QString note;
  for (const Remark& remark : Remarks(outcome)) {
    switch (remark.kind) {
      case RemarkKind::kRecordsDropped:
        AppendSentence(note, QStringLiteral("older records dropped to keep the newest %1 (%2 dropped)")
                                 .arg(capacity)
                                 .arg(remark.count));
        break;
      case RemarkKind::kOversizeFrames:
        AppendSentence(note, QStringLiteral("%1 oversize KISS frame(s) over %2 bytes discarded")
                                 .arg(remark.count)
                                 .arg(KissDeframer::kMaxRawFrame));
        break;
      case RemarkKind::kNoTelemetryRecord:
        // Frames that held no housekeeping (a file that is not a recording,
        // or one of another satellite) would otherwise leave only the path
        // and an empty panel, which reads like success.
        if (counts.isEmpty() && outcome.frames_read > 0) {
          AppendSentence(note, QStringLiteral("no telemetry record found"));
        }
        break;
      default:
        if (counts.isEmpty()) AppendSentence(note, QString::fromStdString(RemarkText(outcome, remark)));
        break;
    }
  }
  AppendSentence(note, counts);
  return note;
}

RecordingRead ReadKissRecording(const QString& path, TelemetrySession& session) {
  PduLength unused;
  return ReadInto(path, OpenedBy::kKissCommand, session, unused);
}

RecordingRead ReadHexDumpLog(const QString& path, TelemetrySession& session, PduLength& length) {
  return ReadInto(path, OpenedBy::kTextCommand, session, length);
}

RecordingRead ReadRecordingByName(const QString& path, TelemetrySession& session, PduLength& length,
                                  bool replace) {
  return ReadInto(path, OpenedBy::kName, session, length, replace);
}

}  // namespace quorvel
