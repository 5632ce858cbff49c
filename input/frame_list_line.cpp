// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame_list_line.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "decode/bitfield.h"
#include "decode/time_services.h"

namespace quorvel {

namespace {

// Both upper-case hex digits of every byte value, for the lines an arrival
// at full speed makes.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t b = 0; b < 256; ++b)
    pairs[b] = {HexDigit(static_cast<unsigned>(b >> 4)), HexDigit(static_cast<unsigned>(b))};
  return pairs;
}();

// Reads exactly `width` decimal digits at `at`.
bool ReadDigits(std::string_view s, std::size_t at, std::size_t width, int& value) {
  // The length check comes before any character is read, so a text shorter than the field fails
  // instead of reading past its end.
  if (at + width > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

FrameListLineParts SplitFrameListLine(std::string_view line) {
  const std::size_t sep = line.find_first_of("|,");
  if (sep == std::string_view::npos) return {line, {}};
  return {line.substr(0, sep), line.substr(sep + 1)};
}

std::optional<std::uint64_t> ParseFrameListTime(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // The fixed part is 19 characters long, so the separators at 4, 7, 10, 13 and 16 can be indexed
  // only after this check.
  if (s.size() < 19) return std::nullopt;
  if (!ReadDigits(s, 0, 4, y) || s[4] != '-' || !ReadDigits(s, 5, 2, mo) || s[7] != '-' ||
      !ReadDigits(s, 8, 2, d) || (s[10] != ' ' && s[10] != 'T') || !ReadDigits(s, 11, 2, h) || s[13] != ':' ||
      !ReadDigits(s, 14, 2, mi) || s[16] != ':' || !ReadDigits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{year{y}, month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // year_month_day::ok refuses a day the month lacks, such as 2023-02-29; the clock fields are
  // checked here by hand, so a second of 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  std::size_t at = 19;
  int ms = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t first = at;
    // Fraction digits are weighted 100, 10, 1 and then 0, so ".25" gives 250 ms and ".123456"
    // gives 123: digits past the third add nothing.
    int scale = 100;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      ms += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;  // a point without digits
  }
  // A Z may follow only the seconds or the fraction; any other text left over fails the whole
  // time.
  if (at < s.size() && s[at] == 'Z') ++at;
  if (at != s.size()) return std::nullopt;
  const UnixMillis t = sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{ms};
  // The count is negative only for an instant before 1970, which is refused.
  if (t.time_since_epoch().count() < 0) return std::nullopt;
  return StampOf(t);
}

bool ParseFrameListLine(std::string_view line, std::uint64_t& received_ms, Bytes& data) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const FrameListLineParts parts = SplitFrameListLine(line);
  // SplitFrameListLine hands back the whole line as the time when it finds no separator, so equal
  // sizes mean there was none.
  if (parts.time.size() == line.size()) return false;  // no separator
  const std::optional<std::uint64_t> ms = ParseFrameListTime(parts.time);
  if (!ms) return false;
  const std::string_view hex = parts.hex;
  // Hex of odd or zero length cannot be whole bytes: "C0F" fails, and so does a line with nothing
  // after its separator.
  if (hex.empty() || hex.size() % 2 != 0) return false;
  data.clear();
  data.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]);
    const int lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    data.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  // received_ms is written only here, so a failing line leaves it as it was, though data may then
  // hold the bytes decoded before the bad digit.
  received_ms = *ms;
  return true;
}

std::string FrameListTimeText(std::uint64_t ms) { return TimeText(InstantOfStamp(ms), TimeForm::kIsoMillis); }

void AppendFrameListLine(std::string& out, std::string_view time_text, ByteView data) {
  const std::size_t from = out.size();
  // The line is sized once and then filled through a pointer: the time, '|', two characters per
  // byte and '\n', so 3 bytes after a 24-character time make 24 + 2 + 6 = 32 characters.
  out.resize(from + time_text.size() + 2 + 2 * data.size());
  char* at = out.data() + from;
  at = std::copy(time_text.begin(), time_text.end(), at);
  *at++ = '|';
  for (const std::uint8_t b : data) at = std::copy_n(kHexPairs[b].data(), 2, at);
  *at = '\n';
}

std::string FrameListLine(std::uint64_t received_ms, ByteView data) {
  std::string line;
  // The time text is made for this one line; callers writing many frames with one receive time
  // pass it to AppendFrameListLine themselves.
  AppendFrameListLine(line, FrameListTimeText(received_ms), data);
  return line;
}

}  // namespace quorvel
