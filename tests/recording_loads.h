// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings held in memory, read into a session as the window reads a file:
// through the recording road (input/recording.h), with the frame-length list
// kept and the APID summary where the kind ends with one. For tests only; the
// programs read files through their own adapters of the same road.
#pragma once

#include "decode/session.h"
#include "input/pdu_log_reader.h"
#include "input/recording.h"

namespace quorvel::test {

// A KISS recording (a capture too), as "Open KISS File" reads it. Its records
// are added to what the store holds; empty the store first to replace them.
inline RecordingOutcome LoadKissFile(ByteView file, TelemetrySession& session) {
  MemorySource source(file);
  PduLength unused;
  return ReadRecording(
      source, ReadOptions{.opened_by = OpenedBy::kKissCommand, .keep_frame_lengths = true, .session = &session},
      unused, [&session](ByteView block, ReceiveMillis ms) { return session.Ingest(block, ms); });
}

// A hex-dump log, read as one whatever its content looks like; `length` is
// the packet length announced by a log read before.
inline RecordingOutcome LoadPduLog(ByteView text, TelemetrySession& session, PduLength& length) {
  RecordingReader reader(RecordingKind::kHexDumpLog, DetectLineEnd(text), length,
                         [&session](ByteView block, ReceiveMillis ms) { return session.Ingest(block, ms); },
                         RecordingReader::Options{.keep_frame_lengths = true});
  reader.Feed(text);
  return reader.Finish();
}

}  // namespace quorvel::test
