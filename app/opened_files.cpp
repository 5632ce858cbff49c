// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/opened_files.h"

#include <QFileInfo>

#include "app/recent_files.h"
#include "app/recording_files.h"

namespace quorvel {

// Passes the session to the KISS reader, then lets OneFileRead decide what changes; the File
// command for KISS recordings comes through here.
FileOpening OpenedFiles::OpenKiss(const QString& path) {
  return OneFileRead(path, ReadKissRecording(path, session_));
}

FileOpening OpenedFiles::OpenText(const QString& path) {
  // The log reader gets pdu_length_ so that a packet length announced by one log still applies to
  // the next log read.
  return OneFileRead(path, ReadHexDumpLog(path, session_, pdu_length_));
}

// Runs only for files that opened. With no RecentFiles set, the path is not kept, but the file's
// frame lengths are still appended.
void OpenedFiles::NoteRead(const QString& path, const RecordingRead& read) {
  if (recent_ != nullptr) recent_->Add(path);
  frame_lengths_.Append(read.frame_lengths);
}

// Used by the File commands and by a single named path, so a lone file gets the same message and
// current-file rules whichever way it came in.
FileOpening OpenedFiles::OneFileRead(const QString& path, const RecordingRead& read) {
  // A file that did not open says why; the records and the current file
  // stay as they were.
  if (!read.opened) return FileOpening{.opened = false, .one_file = true, .message = read.note};
  current_path_ = path;
  NoteRead(path, read);
  return FileOpening{.opened = true,
                     .one_file = true,
                     .message = read.note.isEmpty() ? path : path + QStringLiteral(": ") + read.note};
}

FileOpening OpenedFiles::Open(const QStringList& paths) {
  if (paths.isEmpty()) return FileOpening{};
  // A single path is read with the replacing flag set, so it goes through the File-command rules:
  // the full path in the message, plus one_file.
  if (paths.size() == 1)
    return OneFileRead(paths.front(), ReadRecordingByName(paths.front(), session_, pdu_length_, true));
  // The first file that can be read replaces the records; the others add to them.
  QString last_opened;
  QStringList notes;
  QStringList failures;
  int opened = 0;
  for (const QString& path : paths) {
    // The flag is opened == 0, so replacing passes to the next readable file. For example, A
    // (unreadable), B, C: A is tried with true and fails, B replaces the records, and C adds to
    // them.
    const RecordingRead read = ReadRecordingByName(path, session_, pdu_length_, opened == 0);
    if (!read.opened) {
      failures.append(read.note);
      continue;
    }
    ++opened;
    last_opened = path;
    NoteRead(path, read);
    if (!read.note.isEmpty()) notes.append(QFileInfo(path).fileName() + QStringLiteral(": ") + read.note);
  }
  FileOpening result;
  // If nothing opened, opened stays false and current_path_ is untouched. The message then holds
  // only the failures.
  if (opened > 0) {
    current_path_ = last_opened;
    result.opened = true;
    result.message = QStringLiteral("%1 of %2 files read, %3 records, last %4")
                         .arg(opened)
                         .arg(paths.size())
                         .arg(session_.RecordCount())
                         .arg(last_opened);
  }
  // Notes come before failures, joined by "; ", e.g. "2 of 3 files read, 120 records, last
  // /d/c.kss; b.kss: NOTE; FAILURE".
  for (const QString& part : notes + failures) {
    if (!result.message.isEmpty()) result.message += QStringLiteral("; ");
    result.message += part;
  }
  return result;
}

}  // namespace quorvel
