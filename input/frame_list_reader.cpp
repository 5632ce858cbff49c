#include "input/frame_list_reader.h"

#include <cstring>
#include <utility>

#include "decode/time_services.h"

namespace quorvel {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `width` decimal digits at `at`.
bool Digits(std::string_view s, std::size_t at, std::size_t width, int& value) {
  if (at + width > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", then an optional fraction
// and an optional Z: milliseconds since 1970 (the fraction cut to whole
// milliseconds). Times before 1970 do not fit a receive time.
std::optional<std::uint64_t> ParseTimestamp(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (s.size() < 19) return std::nullopt;
  if (!Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' || !Digits(s, 8, 2, d) ||
      (s[10] != ' ' && s[10] != 'T') || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) ||
      s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{year{y}, month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  std::size_t at = 19;
  int ms = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t first = at;
    int scale = 100;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      ms += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;  // a point without digits
  }
  if (at < s.size() && s[at] == 'Z') ++at;
  if (at != s.size()) return std::nullopt;
  const UnixMillis t = sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{ms};
  if (t.time_since_epoch().count() < 0) return std::nullopt;
  return StampOf(t);
}

// A hex-dump log's own lines: a packet's length line or a dump line
// ("0000: 1a cf ...").
bool LooksLikeLogLine(std::string_view line) {
  if (line.find("pdu_length") != std::string_view::npos || line.find("pdu length") != std::string_view::npos) {
    return true;
  }
  if (line.size() < 5 || line[4] != ':') return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (HexDigit(line[i]) < 0) return false;
  }
  return true;
}

bool IsBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace

std::string SkippedLinesText(const FrameListScan& scan) {
  const std::size_t n = scan.lines_skipped;
  std::string text = std::to_string(n) + (n == 1 ? " line skipped (line " : " lines skipped (lines ");
  for (std::size_t i = 0; i < scan.skipped_lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(scan.skipped_lines[i]);
  }
  if (n > scan.skipped_lines.size()) text += ", ...";
  return text + ")";
}

bool ParseFrameListLine(std::string_view line, std::uint64_t& received_ms, Bytes& data) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The timestamp holds no `|` or `,`, so the first one separates.
  const std::size_t sep = line.find_first_of("|,");
  if (sep == std::string_view::npos) return false;
  const std::optional<std::uint64_t> ms = ParseTimestamp(line.substr(0, sep));
  if (!ms) return false;
  const std::string_view hex = line.substr(sep + 1);
  if (hex.empty() || hex.size() % 2 != 0) return false;
  data.clear();
  data.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    data.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  received_ms = *ms;
  return true;
}

bool LooksLikeFrameList(ByteView head) {
  FrameListJudge judge;
  judge.Feed(head);
  return judge.Verdict();
}

void FrameListJudge::OnLine(std::string_view line, bool whole, std::size_t& fitting,
                            std::size_t& log_lines) const {
  if (IsBlank(line)) return;
  if (LooksLikeLogLine(line)) {
    ++log_lines;
    return;
  }
  // A last line cut off by the end of the slice is judged by what is
  // there: its timestamp and the start of its hex.
  const std::size_t sep = line.find_first_of("|,");
  if (!whole && line.size() % 2 != 0 && sep != std::string_view::npos && sep + 1 < line.size()) {
    line.remove_suffix(1);
  }
  std::uint64_t ms = 0;
  if (ParseFrameListLine(line, ms, data_)) ++fitting;
}

void FrameListJudge::Feed(ByteView chunk) {
  const char* p = reinterpret_cast<const char*>(chunk.data());
  const char* const end = p + chunk.size();
  while (p < end && !enough()) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    const std::size_t n = static_cast<std::size_t>(stop - p);
    if (!too_long_) {
      if (pending_.size() + n > FrameListReader::kMaxLineLength) {
        too_long_ = true;
        passed_long_line_ = true;
        pending_.clear();
      } else if (pending_.empty() && nl) {
        OnLine(std::string_view(p, n), true, fitting_, log_lines_);  // a whole line in the slice
        judged_bytes_ += n + 1;
      } else {
        pending_.append(p, n);
        if (nl) {
          OnLine(pending_, true, fitting_, log_lines_);
          judged_bytes_ += pending_.size() + 1;
          pending_.clear();
        }
      }
    }
    if (!nl) break;
    too_long_ = false;
    p = nl + 1;
  }
}

bool FrameListJudge::Verdict() const {
  std::size_t fitting = fitting_;
  std::size_t log_lines = log_lines_;
  if (!too_long_ && !pending_.empty()) OnLine(pending_, false, fitting, log_lines);
  return fitting > 0 && fitting >= log_lines;
}

FrameListReader::FrameListReader(FrameSink sink) : sink_(std::move(sink)) {}

void FrameListReader::Feed(ByteView chunk) {
  const char* p = reinterpret_cast<const char*>(chunk.data());
  const char* const end = p + chunk.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    if (!too_long_) {
      const std::size_t n = static_cast<std::size_t>(stop - p);
      if (pending_.empty() && nl) {
        OnLine(std::string_view(p, n));  // the common case: a whole line in the slice
        p = nl + 1;
        continue;
      }
      if (pending_.size() + n > kMaxLineLength) {
        too_long_ = true;
        pending_.clear();
      } else {
        pending_.append(p, n);
      }
    }
    if (!nl) break;
    if (too_long_) {
      ++scan_.lines;
      ++scan_.lines_skipped;
      if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept) scan_.skipped_lines.push_back(scan_.lines);
      too_long_ = false;
    } else {
      OnLine(pending_);
      pending_.clear();
    }
    p = nl + 1;
  }
}

void FrameListReader::OnLine(std::string_view line) {
  ++scan_.lines;
  if (IsBlank(line)) return;
  std::uint64_t ms = 0;
  if (!ParseFrameListLine(line, ms, data_)) {
    ++scan_.lines_skipped;
    if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept) scan_.skipped_lines.push_back(scan_.lines);
    return;
  }
  ++scan_.frames;
  sink_(Frame{.command = 0, .data = ByteView(data_.data(), data_.size()), .position = scan_.lines, .received_ms = ms});
}

FrameListScan FrameListReader::Finish() {
  if (too_long_) {
    ++scan_.lines;
    ++scan_.lines_skipped;
    if (scan_.skipped_lines.size() < FrameListScan::kMaxSkippedLinesKept) scan_.skipped_lines.push_back(scan_.lines);
    too_long_ = false;
  } else if (!pending_.empty()) {
    OnLine(pending_);
    pending_.clear();
  }
  return std::move(scan_);
}

}  // namespace quorvel
