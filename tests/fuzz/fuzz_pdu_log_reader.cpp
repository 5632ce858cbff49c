// SPDX-License-Identifier: GPL-3.0-or-later
// The hex-dump log reader against any text, read whole (the window) and in
// slices with the line ends decided slice by slice (quorvel-tlm): both must
// give the same result and the same session. The skip reasons must add up.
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

// Each input is read twice: once whole through test::LoadPduLog and once by a RecordingReader fed
// slice by slice, and the two outcomes, announced lengths and sessions must match. Split gives the
// stream and a seed, and the seed sets three things: the carried length, how the line-end detector
// is cut, and how the reader is cut. Both sessions share options with a capacity of seven records.
constexpr std::size_t kSmallStore = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::fuzz::SplitInput in = quorvel::fuzz::Split(data, size);
  const TelemetrySession::Options options{.capacity = kSmallStore};
  // The length announced by a log read before this one carries over.
  const int carried = static_cast<int>(in.seed >> 32) % 3 == 0 ? 600 : 0;

  TelemetrySession whole_session(quorvel::fuzz::kClock, options);
  quorvel::PduLength whole_length{carried};
  const RecordingOutcome whole = quorvel::test::LoadPduLog(in.stream, whole_session, whole_length);

  TelemetrySession sliced_session(quorvel::fuzz::kClock, options);
  quorvel::PduLength sliced_length{carried};
  quorvel::CrLfDetector detector;
  // The line end must be settled over the whole stream before the reader is built, because the
  // reader takes it at construction.
  quorvel::fuzz::Slicer(in.seed).ForEachSlice(in.stream, [&](ByteView slice) { detector.Feed(slice); });
  // Deciding the line end slice by slice must give the same answer as deciding it on the whole
  // stream.
  QUORVEL_FUZZ_CHECK(detector.line_end() == quorvel::DetectLineEnd(in.stream));
  quorvel::RecordingReader reader(quorvel::RecordingKind::kHexDumpLog, detector.line_end(), sliced_length,
                                  [&](ByteView block, quorvel::ReceiveMillis ms) { return sliced_session.Ingest(block, ms); }, {});
  // XOR with 0x5555 flips the lowest seed bit, so the slicing mode always differs from the
  // detector's: whole (0) becomes single bytes (1), and small slices (2) become large ones (3).
  quorvel::fuzz::Slicer(in.seed ^ 0x5555).ForEachSlice(in.stream, [&](ByteView slice) {
    reader.Feed(slice);
  });
  const RecordingOutcome sliced = reader.Finish();

  QUORVEL_FUZZ_CHECK(whole.log.lines == sliced.log.lines);
  QUORVEL_FUZZ_CHECK(whole.log.packets_decoded == sliced.log.packets_decoded);
  QUORVEL_FUZZ_CHECK(whole.log.packets_skipped == sliced.log.packets_skipped);
  QUORVEL_FUZZ_CHECK(whole.log.skipped_wrong_length == sliced.log.skipped_wrong_length);
  QUORVEL_FUZZ_CHECK(whole.log.skipped_incomplete == sliced.log.skipped_incomplete);
  QUORVEL_FUZZ_CHECK(whole.log.skipped_printing_disabled == sliced.log.skipped_printing_disabled);
  QUORVEL_FUZZ_CHECK(whole.log.skipped_unclosed == sliced.log.skipped_unclosed);
  QUORVEL_FUZZ_CHECK(whole.records == sliced.records && whole.records_dropped == sliced.records_dropped);
  QUORVEL_FUZZ_CHECK(whole.statistics_lines == sliced.statistics_lines);
  QUORVEL_FUZZ_CHECK(Remarks(whole) == Remarks(sliced));
  QUORVEL_FUZZ_CHECK(whole_length.announced == sliced_length.announced);
  quorvel::fuzz::CheckSameSession(whole_session, sliced_session);

  // Each skipped packet is counted under exactly one of the four reasons.
  QUORVEL_FUZZ_CHECK(whole.log.packets_skipped == whole.log.skipped_wrong_length + whole.log.skipped_incomplete +
                                                  whole.log.skipped_printing_disabled + whole.log.skipped_unclosed);
  // A decoded packet adds at most four records.
  QUORVEL_FUZZ_CHECK(whole.records <= 4 * whole.log.packets_decoded);
  QUORVEL_FUZZ_CHECK(static_cast<std::size_t>(whole_session.BlockCount()) == whole.statistics_lines);
  // There is at most one statistics line for each decoded packet.
  QUORVEL_FUZZ_CHECK(whole.statistics_lines <= whole.log.packets_decoded);
  const int announced = whole_length.announced;
  // The announced length is either the unreadable marker or a signed 16-bit value.
  QUORVEL_FUZZ_CHECK(announced == quorvel::PduLength::kUnreadable ||
                     (announced >= -32768 && announced <= 32767));
  return 0;
}
