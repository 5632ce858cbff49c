// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/pdu_log_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "decode/bitfield.h"

namespace quorvel {

namespace {

constexpr std::string_view kOldLengthKey = "pdu_length";
constexpr std::string_view kNewLengthKey = "pdu length";
constexpr std::string_view kPrintingDisabled = "(printing disabled)";
// The run is found anywhere in a line, so a longer run, such as one of 35 asterisks, also closes a
// packet.
constexpr std::string_view kClosingRun = "*********************************";  // 33
static_assert(kClosingRun.size() == 33);
constexpr int kWholePacket = static_cast<int>(kBlockSize);
// The index counts from zero: in "pdu_length = 600" index 13 is the 6, and in "pdu length =
// 600" it is a blank that gets skipped.
constexpr std::size_t kLengthColumn = 13;  // the 14th character, counted from 1
constexpr int kBytesPerDumpLine = 16;

bool Contains(std::string_view line, std::string_view what) {
  return line.find(what) != std::string_view::npos;
}

}  // namespace

// Once found_ is set it stays set. last_was_cr_ keeps a CR that ended one chunk, so an LF that
// opens the next chunk still counts as CR LF.
void CrLfDetector::Feed(ByteView chunk) {
  if (found_ || chunk.empty()) return;
  if (last_was_cr_ && chunk.front() == '\n') {
    found_ = true;
    return;
  }
  const std::uint8_t* p = chunk.data();
  const std::uint8_t* const end = p + chunk.size();
  while (p < end) {
    const auto* lf =
        static_cast<const std::uint8_t*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) break;
    // The lf > chunk.data() test keeps the look-back inside the chunk; an LF at the chunk's start
    // was already judged against last_was_cr_.
    if (lf > chunk.data() && lf[-1] == '\r') {
      found_ = true;
      return;
    }
    p = lf + 1;
  }
  last_was_cr_ = chunk.back() == '\r';
}

LineEnd DetectLineEnd(ByteView text) {
  CrLfDetector d;
  d.Feed(text);
  return d.line_end();
}

int ReadAnnouncedLength(std::string_view line) {
  if (line.size() <= kLengthColumn) return 0;
  std::size_t i = kLengthColumn;
  while (i < line.size() && line[i] == ' ') ++i;
  // from_chars takes no leading plus sign, so it is stepped over here.
  if (i < line.size() && line[i] == '+') ++i;
  const char* first = line.data() + i;
  const char* last = line.data() + line.size();
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  (void)ptr;
  // No digits gives invalid_argument, which returns 0; a value too large for a double gives
  // result_out_of_range, which returns kUnreadable below.
  if (ec == std::errc::invalid_argument) return 0;
  if (ec != std::errc() || !std::isfinite(v)) return PduLength::kUnreadable;
  const double whole = std::nearbyint(v);  // the default rounding: half to even
  // For example, 600.5 rounds to 600 and 601.5 to 602, while 40000 and -40000 give kUnreadable and
  // -5 is returned as it is.
  if (whole < -32768.0 || whole > 32767.0) return PduLength::kUnreadable;
  return static_cast<int>(whole);
}

PduLogReader::PduLogReader(FrameSink sink, PduLength& length, LineEnd line_end)
    : sink_(std::move(sink)), length_(length), line_end_(line_end) {
  line_.reserve(kMaxLineLength);
}

void PduLogReader::Feed(ByteView chunk) {
  const char* p = reinterpret_cast<const char*>(chunk.data());
  const char* const end = p + chunk.size();
  while (p < end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) {
      TakeLineBytes(p, static_cast<std::size_t>(end - p));
      return;
    }
    if (line_end_ == LineEnd::kLf) {
      TakeLineBytes(p, static_cast<std::size_t>(lf - p));
      EndLine();
    } else {
      // An LF that opens a chunk looks back through cr_pending_, which holds whether the previous
      // chunk's last byte was a CR.
      const bool after_cr = lf > p ? lf[-1] == '\r' : cr_pending_;
      if (after_cr) {
        TakeLineBytes(p, static_cast<std::size_t>(lf - p));
        // The CR belongs to the line end; it is in line_ unless the line was cut.
        if (line_length_ <= kMaxLineLength && !line_.empty()) line_.pop_back();
        EndLine();
      } else {
        TakeLineBytes(p, static_cast<std::size_t>(lf - p) + 1);  // a bare LF stays in its line
      }
    }
    p = lf + 1;
  }
}

void PduLogReader::TakeLineBytes(const char* p, std::size_t n) {
  if (n == 0) return;
  if (line_.size() < kMaxLineLength) line_.append(p, std::min(n, kMaxLineLength - line_.size()));
  line_length_ += n;
  cr_pending_ = p[n - 1] == '\r';
}

void PduLogReader::EndLine() {
  HandleLine(line_);
  line_.clear();
  line_length_ = 0;
  cr_pending_ = false;
}

void PduLogReader::HandleLine(std::string_view line) {
  ++scan_.lines;
  // The three tests are made in this order on every line, so a line may act
  // in more than one way.
  if (Contains(line, kOldLengthKey) || Contains(line, kNewLengthKey)) {
    // A length line that comes while a packet is still open counts that packet as unclosed before
    // the new one starts.
    AbandonOpenPacket();
    packet_open_ = true;
    // An unreadable number sets kUnreadable, which ClosePacket then skips as a wrong length.
    length_.announced = ReadAnnouncedLength(line);
    printing_disabled_ = Contains(line, kPrintingDisabled);
  }
  // Only lines that open with 0 are tried as dump lines, and every offset from 0000 to 0250 does.
  if (!line.empty() && line.front() == '0') {
    // Dump lines are stored only under a length of 600; under another length
    // they still show that a packet is there, so it is counted when skipped.
    if (ReadDumpLine(line, length_.announced == kWholePacket)) packet_open_ = true;
  }
  // This test comes last, so a line holding both a length key and the run opens a packet and
  // closes it at once.
  if (Contains(line, kClosingRun)) ClosePacket();
}

bool PduLogReader::ReadDumpLine(std::string_view line, bool store) {
  // Offset: hexadecimal digits ending in a colon ("0250:").
  std::size_t i = 0;
  std::uint32_t offset = 0;
  while (i < line.size() && HexDigitValue(line[i]) >= 0) {
    // A ninth hex digit is refused, so at most eight digits are read and the offset fits in 32
    // bits without overflow.
    if (i == 8) return false;  // no offset of a 600-byte packet is that long
    offset = offset * 16 + static_cast<std::uint32_t>(HexDigitValue(line[i]));
    ++i;
  }
  if (i == 0 || i >= line.size() || line[i] != ':') return false;
  ++i;
  if (i < line.size() && line[i] != ' ') return false;
  if (!store) return true;

  for (int j = 0; j < kBytesPerDumpLine; ++j) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) return true;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    const std::string_view item = line.substr(start, i - start);
    const std::size_t pos = offset + static_cast<std::size_t>(j);
    // j still advances past a skipped value, so later values keep their places. For example,
    // "0250:" is offset 592, so its values fill bytes 592 to 599 and any ninth to sixteenth value
    // is dropped.
    if (pos >= kBlockSize || item.size() > 2) continue;
    const int hi = HexDigitValue(item[0]);
    const int lo = item.size() == 2 ? HexDigitValue(item[1]) : 0;
    if (hi < 0 || lo < 0) continue;
    packet_[pos] = static_cast<std::uint8_t>(item.size() == 2 ? hi * 16 + lo : hi);
    set_.set(pos);
  }
  return true;
}

void PduLogReader::ClosePacket() {
  if (!packet_open_) return;  // a closing line with no packet before it hands nothing on
  // The reasons are tried in this order, so a packet that fails for more than one reason is
  // counted under the first only.
  if (printing_disabled_) {
    ++scan_.skipped_printing_disabled;
  } else if (length_.announced != kWholePacket) {
    ++scan_.skipped_wrong_length;
  } else if (!set_.all()) {
    ++scan_.skipped_incomplete;
  } else {
    ++scan_.packets_decoded;
    sink_(
        Frame{.command = 0, .data = ByteView(packet_), .position = scan_.lines, .received_at = std::nullopt});
    StartPacket();
    return;
  }
  ++scan_.packets_skipped;
  StartPacket();
}

void PduLogReader::AbandonOpenPacket() {
  if (!packet_open_) return;
  ++scan_.skipped_unclosed;
  ++scan_.packets_skipped;
  StartPacket();
}

void PduLogReader::StartPacket() {
  // packet_ is not cleared: set_ alone says which bytes count, so a byte left over from an earlier
  // packet is never taken as set.
  set_.reset();
  packet_open_ = false;
  printing_disabled_ = false;
}

PduLogScan PduLogReader::Finish() {
  // Text after the last LF is handled as a line. length_ is not reset, so the next log starts from
  // this announced length.
  if (line_length_ > 0) EndLine();
  AbandonOpenPacket();
  return scan_;
}

}  // namespace quorvel
