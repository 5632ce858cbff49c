// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a recording chosen through the File menu into the session: a KISS
// recording (.kss), or a text file (.txt): a hex-dump log or a frame list,
// told apart by content. The file is read in slices, so
// its size never sits in memory at once, and it is only read: a log without
// CR LF line ends is split at LF in memory, never rewritten.
//
// Opening a recording replaces the records shown: the store is emptied, then
// filled from the file. A file that cannot be opened changes nothing.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "decode/session.h"
#include "input/recording.h"

namespace quorvel {

struct RecordingRead {
  // False when the file could not be opened (or, for a log, not even its line
  // ends read): the session is untouched and `note` says why.
  bool opened = false;
  // False when the file stopped giving bytes before its end: what was read up
  // to then has been ingested, and `note` says why the rest was not.
  bool complete = false;
  // Data length of every KISS frame read, in file order (the frame-length list).
  std::vector<std::size_t> frame_lengths;
  std::size_t records = 0;
  // What the message line should say beyond the file's path: records dropped
  // to make room, frames or packets skipped, a read that failed. Empty for a
  // KISS file read without remark; a log always ends with its decoded and
  // skipped counts. When the file did not open, the whole message:
  // "could not open <path>: <reason>".
  QString note;
};

// What the message line says about a recording read, beyond its path: records
// dropped to make room (the store holds `capacity`), frames discarded, a
// cut-off end, a KISS file without telemetry; a log's note always ends with its
// decoded and skipped counts ("12 packets decoded, 1 skipped").
QString RecordingNote(const RecordingOutcome& outcome, std::size_t capacity);

// Empties the store and reads the whole KISS recording into session, its
// blocks ingested in file order, then appends the APID summary to the
// session's statistics lines.
RecordingRead ReadKissRecording(const QString& path, TelemetrySession& session);

// Empties the store and reads the whole text file into session: a hex-dump
// log, or a frame list (then read as a KISS file's frames, with the APID
// summary at the end). `length` is a log's announced packet length, which
// carries over from one log to the next.
RecordingRead ReadHexDumpLog(const QString& path, TelemetrySession& session, PduLength& length);

// A file given on the command line, dropped on the window or picked from the
// recent files: ".kss" is KISS, ".txt" a log, any other name by its content.
// With `replace` the store is emptied first (once the file can be read);
// without, its records are added to those already held, so several files
// read in turn make one set of records.
RecordingRead ReadRecordingByName(const QString& path, TelemetrySession& session, PduLength& length,
                                  bool replace);

}  // namespace quorvel
