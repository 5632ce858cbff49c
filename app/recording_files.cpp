#include "app/recording_files.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <string>

#include "input/kiss_file_reader.h"

namespace quorvel {
namespace {

// Big enough that reading costs little next to decoding, small enough that a
// recording of any size never sits in memory whole.
constexpr qint64 kSliceSize = 64 * 1024;

QString FromStd(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

// Hands the file to feed slice by slice, from its start, until the end or until
// feed returns false; false with the reason in *reason when the file stopped
// giving bytes before either.
bool ReadSlices(QFile& file, const std::function<bool(ByteView)>& feed, QString* reason) {
  if (!file.seek(0)) {
    *reason = file.errorString();
    return false;
  }
  QByteArray slice(kSliceSize, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(slice.data(), kSliceSize);
    if (n < 0) {
      *reason = file.errorString();
      return false;
    }
    if (n == 0) return true;
    if (!feed(ByteView(reinterpret_cast<const std::uint8_t*>(slice.constData()), static_cast<std::size_t>(n)))) {
      return true;
    }
  }
}

// Hands every slice to reader, to the end of the file.
template <typename Reader>
std::function<bool(ByteView)> FeedAll(Reader& reader) {
  return [&reader](ByteView slice) {
    reader.Feed(slice);
    return true;
  };
}

QString CouldNotReadAll(const QString& path, const QString& reason) {
  return QStringLiteral("could not read all of ") + path + QStringLiteral(": ") + reason;
}

}  // namespace

RecordingRead ReadKissRecording(const QString& path, TelemetrySession& session) {
  RecordingRead read;
  QFile file(path);
  if (!Open(file, read)) return read;

  session.ResetRecords();
  KissFileReader reader(session);
  QString reason;
  read.complete = ReadSlices(file, FeedAll(reader), &reason);
  // A file cut short still ends the frame it was in and gets its APID summary.
  KissLoadResult result = reader.Finish();
  read.frame_lengths = std::move(result.frame_lengths);
  read.records = result.records;
  read.note = FromStd(result.message);
  // Frames that held no housekeeping (a file that is not a recording, or one
  // of another satellite) would otherwise leave only the path and an empty
  // panel, which reads like success.
  if (result.frames > 0 && result.records == 0) {
    AppendSentence(read.note, QStringLiteral("no telemetry record found"));
  }
  if (!read.complete) AppendSentence(read.note, CouldNotReadAll(path, reason));
  return read;
}

RecordingRead ReadHexDumpLog(const QString& path, TelemetrySession& session, PduLength& length) {
  RecordingRead read;
  QFile file(path);
  if (!Open(file, read)) return read;

  // Whether the log holds CR LF anywhere decides how all of its lines end, so
  // the log is looked at, up to its first CR LF, before its first line is read.
  CrLfDetector line_ends;
  QString reason;
  if (!ReadSlices(
          file,
          [&line_ends](ByteView slice) {
            line_ends.Feed(slice);
            return !line_ends.found();
          },
          &reason)) {
    read.opened = false;
    read.note = QStringLiteral("could not read ") + path + QStringLiteral(": ") + reason;
    return read;
  }

  session.ResetRecords();
  PduLogReader reader(session, length, line_ends.line_end());
  read.complete = ReadSlices(file, FeedAll(reader), &reason);
  const PduLogResult result = reader.Finish();
  read.records = result.records;
  read.note = FromStd(result.message);
  if (!read.complete) AppendSentence(read.note, CouldNotReadAll(path, reason));
  return read;
}

}  // namespace quorvel
