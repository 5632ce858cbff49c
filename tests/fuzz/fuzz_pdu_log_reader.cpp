// The hex-dump log reader against any text, read whole (the window) and in
// slices with the line ends decided slice by slice (quorvel-tlm): both must
// give the same result and the same session. The skip reasons must add up
// and the message must end with the counts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/session.h"
#include "input/pdu_log_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using quorvel::ByteView;
using quorvel::PduLogResult;
using quorvel::TelemetrySession;

constexpr std::size_t kSmallStore = 7;

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::fuzz::SplitInput in = quorvel::fuzz::Split(data, size);
  const TelemetrySession::Options options{.capacity = kSmallStore};
  // The length announced by a log read before this one carries over.
  const int carried = static_cast<int>(in.seed >> 32) % 3 == 0 ? 600 : 0;

  TelemetrySession whole_session(quorvel::fuzz::kClock, options);
  quorvel::PduLength whole_length{carried};
  const PduLogResult whole = quorvel::LoadPduLog(in.stream, whole_session, whole_length);

  TelemetrySession sliced_session(quorvel::fuzz::kClock, options);
  quorvel::PduLength sliced_length{carried};
  quorvel::CrLfDetector detector;
  quorvel::fuzz::Slicer(in.seed).ForEachSlice(in.stream, [&](ByteView slice) { detector.Feed(slice); });
  QUORVEL_FUZZ_CHECK(detector.line_end() == quorvel::DetectLineEnd(in.stream));
  quorvel::PduLogReader reader(sliced_session, sliced_length, detector.line_end());
  quorvel::fuzz::Slicer(in.seed ^ 0x5555).ForEachSlice(in.stream, [&](ByteView slice) {
    reader.Feed(slice);
  });
  const PduLogResult sliced = reader.Finish();

  QUORVEL_FUZZ_CHECK(whole.lines == sliced.lines);
  QUORVEL_FUZZ_CHECK(whole.packets_decoded == sliced.packets_decoded);
  QUORVEL_FUZZ_CHECK(whole.packets_skipped == sliced.packets_skipped);
  QUORVEL_FUZZ_CHECK(whole.skipped_wrong_length == sliced.skipped_wrong_length);
  QUORVEL_FUZZ_CHECK(whole.skipped_incomplete == sliced.skipped_incomplete);
  QUORVEL_FUZZ_CHECK(whole.skipped_printing_disabled == sliced.skipped_printing_disabled);
  QUORVEL_FUZZ_CHECK(whole.skipped_unclosed == sliced.skipped_unclosed);
  QUORVEL_FUZZ_CHECK(whole.records == sliced.records && whole.records_dropped == sliced.records_dropped);
  QUORVEL_FUZZ_CHECK(whole.statistics_lines == sliced.statistics_lines);
  QUORVEL_FUZZ_CHECK(whole.message == sliced.message);
  QUORVEL_FUZZ_CHECK(whole_length.announced == sliced_length.announced);
  quorvel::fuzz::CheckSameSession(whole_session, sliced_session);

  QUORVEL_FUZZ_CHECK(whole.packets_skipped == whole.skipped_wrong_length + whole.skipped_incomplete +
                                                  whole.skipped_printing_disabled + whole.skipped_unclosed);
  QUORVEL_FUZZ_CHECK(whole.records <= 4 * whole.packets_decoded);
  QUORVEL_FUZZ_CHECK(static_cast<std::size_t>(whole_session.BlockCount()) == whole.statistics_lines);
  QUORVEL_FUZZ_CHECK(whole.statistics_lines <= whole.packets_decoded);
  QUORVEL_FUZZ_CHECK(
      EndsWith(whole.message, " decoded, " + std::to_string(whole.packets_skipped) + " skipped"));
  const int announced = whole_length.announced;
  QUORVEL_FUZZ_CHECK(announced == quorvel::PduLength::kUnreadable ||
                     (announced >= -32768 && announced <= 32767));
  return 0;
}
