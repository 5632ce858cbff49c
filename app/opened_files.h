// SPDX-License-Identifier: GPL-3.0-or-later
// The recordings the operator has opened, and the rules and words for opening
// them: which file the exports are named after, the frame-length list of
// every file read, the packet length a log announced last, and the message
// line's text for one file or several.
//
// One file (a File command, a file given by name) replaces the records and
// becomes the current file; a file that cannot be read changes nothing but
// the message. Several are read in order into one set of records: the first
// readable one replaces them, the others add to them, the last readable one
// becomes the current file, and the message names every file that could not
// be read. Plain C++ over QString; no window is needed.
#pragma once

#include <QString>
#include <QStringList>

#include "app/frame_length_list.h"
#include "decode/session.h"
#include "input/pdu_log_reader.h"

namespace quorvel {

class RecentFiles;
struct RecordingRead;

// What opening gave, for the window to show.
struct FileOpening {
  // At least one file was read: the records changed, refresh the display.
  bool opened = false;
  // One file was read as its File command reads it: a new file session
  // (the limits start afresh and note every record).
  bool one_file = false;
  // The message line's text.
  QString message;
};

class OpenedFiles {
 public:
  // session must outlive this.
  explicit OpenedFiles(TelemetrySession& session) : session_(session) {}

  // Where every file read is added (none: not kept).
  void SetRecentFiles(RecentFiles* recent) { recent_ = recent; }

  // "Open KISS File" and "Open Text File" on a path.
  FileOpening OpenKiss(const QString& path);
  FileOpening OpenText(const QString& path);
  // Files given on the command line, dropped on the window, picked from
  // Recent Files or the pass list, each read by its name (".kss", ".txt",
  // else by content). Nothing at all for an empty list.
  FileOpening Open(const QStringList& paths);

  // The file last read through one of these; empty until one is.
  const QString& currentPath() const { return current_path_; }
  void setCurrentPath(const QString& path) { current_path_ = path; }
  // The lengths of the frames of every file read so far (the newest ones).
  const FrameLengthList& frameLengths() const { return frame_lengths_; }

 private:
  FileOpening OneFileRead(const QString& path, const RecordingRead& read);
  void NoteRead(const QString& path, const RecordingRead& read);

  TelemetrySession& session_;
  RecentFiles* recent_ = nullptr;
  QString current_path_;
  PduLength pdu_length_;  // the packet length a log announced last; carries over
  FrameLengthList frame_lengths_;
};

}  // namespace quorvel
