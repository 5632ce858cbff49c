// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS recording reader against any file content, read whole (as the
// window does) and in slices (as quorvel-tlm streams it): both readings must
// give the same counts, message, records and statistics, and the counts must
// agree with each other. The store is small so that it rolls over often.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "decode/session.h"
#include "input/recording.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/recording_loads.h"

namespace {

using quorvel::ByteView;
using quorvel::RecordingOutcome;
using quorvel::TelemetrySession;

constexpr std::size_t kSmallStore = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::fuzz::SplitInput in = quorvel::fuzz::Split(data, size);
  const TelemetrySession::Options options{.capacity = kSmallStore};

  TelemetrySession whole_session(quorvel::fuzz::kClock, options);
  const RecordingOutcome whole = quorvel::test::LoadKissFile(in.stream, whole_session);

  TelemetrySession sliced_session(quorvel::fuzz::kClock, options);
  quorvel::PduLength unused;
  quorvel::RecordingReader reader(quorvel::RecordingKind::kKiss, quorvel::LineEnd::kLf, unused,
                                  [&](ByteView block, quorvel::ReceiveMillis ms) { return sliced_session.Ingest(block, ms); },
                                  {.keep_frame_lengths = true});
  quorvel::fuzz::Slicer(in.seed).ForEachSlice(in.stream, [&](ByteView slice) { reader.Feed(slice); });
  const RecordingOutcome sliced = reader.Finish();
  sliced_session.AppendApidSummary();

  QUORVEL_FUZZ_CHECK(whole.frame_lengths == sliced.frame_lengths);
  QUORVEL_FUZZ_CHECK(whole.kiss.frames == sliced.kiss.frames && whole.blocks_decoded == sliced.blocks_decoded);
  QUORVEL_FUZZ_CHECK(whole.short_frames == sliced.short_frames && whole.foreign_blocks == sliced.foreign_blocks);
  QUORVEL_FUZZ_CHECK(whole.timestamps == sliced.timestamps);
  QUORVEL_FUZZ_CHECK(whole.records == sliced.records && whole.records_dropped == sliced.records_dropped);
  QUORVEL_FUZZ_CHECK(whole.statistics_lines == sliced.statistics_lines);
  QUORVEL_FUZZ_CHECK(whole.kiss.oversize_frames == sliced.kiss.oversize_frames);
  QUORVEL_FUZZ_CHECK(whole.kiss.ended_inside_frame == sliced.kiss.ended_inside_frame);
  QUORVEL_FUZZ_CHECK(Remarks(whole) == Remarks(sliced));
  quorvel::fuzz::CheckSameSession(whole_session, sliced_session);

  // The counts agree with each other and with the session.
  QUORVEL_FUZZ_CHECK(whole.frame_lengths.size() + whole.timestamps == whole.kiss.frames);
  QUORVEL_FUZZ_CHECK(whole.blocks_decoded + whole.short_frames + whole.foreign_blocks + whole.timestamps ==
                     whole.kiss.frames);
  QUORVEL_FUZZ_CHECK(whole.records <= 4 * whole.blocks_decoded);
  QUORVEL_FUZZ_CHECK(whole_session.RecordCount() == std::min(whole.records, kSmallStore));
  QUORVEL_FUZZ_CHECK(whole.records_dropped == whole.records - whole_session.RecordCount());
  QUORVEL_FUZZ_CHECK(static_cast<std::size_t>(whole_session.BlockCount()) == whole.statistics_lines);
  // Every statistics line, then the 34 lines of the APID summary.
  QUORVEL_FUZZ_CHECK(whole_session.statistics_lines().size() == whole.statistics_lines + 34);
  for (std::size_t length : whole.frame_lengths)
    QUORVEL_FUZZ_CHECK(length > 0 && length < quorvel::KissDeframer::kMaxRawFrame);
  return 0;
}
