// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/limits.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <utility>

#include "decode/small_file.h"
#include "decode/trim_blanks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// A limits file holds a line per channel and their comments; anything larger
// is some other file given by mistake (a capture, say), not read whole.
constexpr std::size_t kMaxFileSize = 1 << 20;

constexpr std::array<const char*, 4> kLimitNames{"red_low", "yellow_low", "yellow_high", "red_high"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next blank-separated field off the front of `rest`.
std::string_view NextField(std::string_view& rest) {
  rest = TrimBlanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class NumberParse { kOk, kNotANumber, kOutOfRange };

// A decimal number with `.` as decimal point, an optional sign and an
// optional exponent. "inf", "nan", hex and a comma are refused.
NumberParse ParseNumber(std::string_view text, double& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return NumberParse::kNotANumber;
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return NumberParse::kOutOfRange;
  if (ec != std::errc() || ptr != end) return NumberParse::kNotANumber;
  value = negative ? -parsed : parsed;
  return NumberParse::kOk;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

LimitsParseResult Failure(std::string message) {
  LimitsParseResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

// The parser's way into the table; nothing else fills one.
struct LimitsTableBuilder {
  static void Add(LimitsTable& table, ChannelIndex k, const ChannelLimits& limits, std::string_view remark) {
    table.slot_[k] = static_cast<std::int16_t>(table.entries_.size());
    table.entries_.push_back({k, limits, std::max(limits.red_low, limits.yellow_low),
                              std::min(limits.yellow_high, limits.red_high)});
    table.remarks_.emplace_back(remark);
  }

  // Entries in channel order, whatever the order of the file's lines.
  static void Sort(LimitsTable& table) {
    std::vector<LimitsTable::Entry> entries;
    std::vector<std::string> remarks;
    entries.reserve(table.entries_.size());
    remarks.reserve(table.remarks_.size());
    for (std::size_t k = 0; k < table.slot_.size(); ++k) {
      const std::int16_t slot = table.slot_[k];
      if (slot < 0) continue;
      table.slot_[k] = static_cast<std::int16_t>(entries.size());
      entries.push_back(table.entries_[slot]);
      remarks.push_back(std::move(table.remarks_[slot]));
    }
    table.entries_ = std::move(entries);
    table.remarks_ = std::move(remarks);

    const std::size_t padded = (table.entries_.size() + 3) / 4 * 4;
    table.band_channel_.assign(padded, 0);
    table.band_low_.assign(padded, ChannelLimits::kNoLow);
    table.band_high_.assign(padded, ChannelLimits::kNoHigh);
    for (std::size_t i = 0; i < table.entries_.size(); ++i) {
      table.band_channel_[i] = static_cast<std::uint16_t>(table.entries_[i].channel);
      table.band_low_[i] = table.entries_[i].within_low;
      table.band_high_[i] = table.entries_[i].within_high;
    }
  }
};

LimitsTable::LimitsTable() = default;

LimitsTable::LimitsTable(int channel_count) : slot_(static_cast<std::size_t>(channel_count), -1) {}

const ChannelLimits* LimitsTable::limits(ChannelIndex k) const {
  if (static_cast<std::size_t>(k) >= slot_.size() || slot_[k] < 0) return nullptr;
  return &entries_[slot_[k]].limits;
}

std::string_view LimitsTable::remark(ChannelIndex k) const {
  if (static_cast<std::size_t>(k) >= slot_.size() || slot_[k] < 0) return {};
  return remarks_[slot_[k]];
}

std::string_view LimitStateName(LimitState state) {
  switch (state) {
    case LimitState::kWithin:
      return "WITHIN";
    case LimitState::kRedLow:
      return "RED_LOW";
    case LimitState::kYellowLow:
      return "YELLOW_LOW";
    case LimitState::kYellowHigh:
      return "YELLOW_HIGH";
    case LimitState::kRedHigh:
      return "RED_HIGH";
  }
  return "WITHIN";
}

LimitsParseResult ParseLimits(std::string_view text, std::string_view file_name, int channel_count) {
  // Editors on Windows like to start a UTF-8 file with a byte order mark;
  // the remarks of a limits file ("°C") make it UTF-8.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());

  LimitsTable table(channel_count);
  const std::string range = "0.." + std::to_string(channel_count - 1);
  std::vector<int> line_of_channel(static_cast<std::size_t>(channel_count));  // 0: not given yet
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view rest = TrimBlanks(line);
    if (rest.empty() || rest.front() == '#') continue;

    const auto fail = [&](const std::string& what) {
      return Failure(std::string(file_name) + " line " + std::to_string(line_number) + ": " + what);
    };

    std::array<std::string_view, 5> fields;
    std::size_t found = 0;
    for (; found < fields.size(); ++found) {
      fields[found] = NextField(rest);
      if (fields[found].empty()) break;
    }
    if (found < fields.size()) {
      return fail("expected a channel and four limits (red_low yellow_low yellow_high red_high), found " +
                  std::to_string(found) + (found == 1 ? " field" : " fields"));
    }

    // The channel: its index in the definition in use.
    const std::string_view channel_text = fields[0];
    long long channel = -1;
    const char* channel_end = channel_text.data() + channel_text.size();
    const auto [ptr, ec] = std::from_chars(channel_text.data(), channel_end, channel);
    if (ptr != channel_end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
      return fail("channel " + Quoted(channel_text) + " is not a channel number " + range);
    }
    const std::optional<ChannelIndex> known = ChannelIndex::FromNumber(channel, channel_count);
    if (ec == std::errc::result_out_of_range || !known) {
      return fail("channel " + std::string(channel_text) + " is outside " + range);
    }
    const ChannelIndex k = *known;
    if (line_of_channel[k] != 0) {
      return fail("channel " + std::to_string(k.number()) + " is given twice (first on line " +
                  std::to_string(line_of_channel[k]) + ")");
    }

    // The four limits, "-" for none.
    std::array<double, 4> value{ChannelLimits::kNoLow, ChannelLimits::kNoLow, ChannelLimits::kNoHigh,
                                ChannelLimits::kNoHigh};
    std::array<bool, 4> given{};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string_view field = fields[i + 1];
      if (field == "-") continue;
      switch (ParseNumber(field, value[i])) {
        case NumberParse::kOk:
          given[i] = true;
          break;
        case NumberParse::kOutOfRange:
          return fail(std::string(kLimitNames[i]) + " " + Quoted(field) + " is out of range");
        case NumberParse::kNotANumber:
          return fail(std::string(kLimitNames[i]) + " " + Quoted(field) +
                      " is not a number (\".\" is the decimal point, \"-\" stands for no limit)");
      }
    }

    // Those given must not decrease from red_low to red_high.
    int previous = -1;
    for (int i = 0; i < 4; ++i) {
      if (!given[i]) continue;
      if (previous >= 0 && value[previous] > value[i]) {
        return fail("limits out of order: " + std::string(kLimitNames[previous]) + " " +
                    std::string(fields[previous + 1]) + " is above " + kLimitNames[i] + " " +
                    std::string(fields[i + 1]) + " (red_low <= yellow_low <= yellow_high <= red_high)");
      }
      previous = i;
    }

    line_of_channel[k] = line_number;
    LimitsTableBuilder::Add(table, k, ChannelLimits{value[0], value[1], value[2], value[3]},
                            TrimBlanks(rest));
  }
  LimitsTableBuilder::Sort(table);

  LimitsParseResult result;
  result.table = std::move(table);
  return result;
}

LimitsParseResult ParseLimitsFile(const std::filesystem::path& path, int channel_count) {
  const std::string name = path.string();
  const SmallFileRead file = ReadSmallFile(name, kMaxFileSize);
  switch (file.problem) {
    case SmallFileRead::Problem::kNone:
      break;
    case SmallFileRead::Problem::kNotRegular:
      return Failure(name + ": is " + file.what + ", not a limits file");
    case SmallFileRead::Problem::kTooLarge:
      return Failure(name + ": is larger than 1 MiB, too large for a limits file");
    case SmallFileRead::Problem::kMissing:
    case SmallFileRead::Problem::kUnreadable:
      return Failure(name + ": cannot be read (" + file.what + ")");
  }
  return ParseLimits(*file.text, name, channel_count);
}

// Finds the channels of a record outside their within band and hands their
// entries to `f`, in channel order. Almost every value of a pass lies inside,
// so the pass over the bands is the whole cost of checking a record: it
// compares four channels at a time and collects one bit per channel, with no
// branch that depends on the values. A NaN compares false both ways and so
// counts as inside, as Classify would have it.
struct BandWalk {
  template <typename F>
  static void ForEachOutside(std::span<const double> values, const LimitsTable& table, F&& f) {
    const std::size_t n = table.band_channel_.size();
    const std::uint16_t* channel = table.band_channel_.data();
    const double* low = table.band_low_.data();
    const double* high = table.band_high_.data();
    for (std::size_t base = 0; base < n; base += 64) {
      const std::size_t end = std::min(n, base + 64);
      std::uint64_t outside = 0;
#if defined(__SSE2__)
      // Four channels a step: two pairs compared, their four answers
      // gathered into one vector of 32-bit lanes and read as four bits.
      const auto pair_outside = [&](std::size_t i) {
        const __m128d v = _mm_set_pd(values[channel[i + 1]], values[channel[i]]);
        return _mm_castpd_ps(
            _mm_or_pd(_mm_cmplt_pd(v, _mm_loadu_pd(low + i)), _mm_cmpgt_pd(v, _mm_loadu_pd(high + i))));
      };
      for (std::size_t i = base; i < end; i += 4) {
        const __m128 four = _mm_shuffle_ps(pair_outside(i), pair_outside(i + 2), _MM_SHUFFLE(2, 0, 2, 0));
        outside |= static_cast<std::uint64_t>(_mm_movemask_ps(four)) << (i - base);
      }
#else
      for (std::size_t i = base; i < end; ++i) {
        const double v = values[channel[i]];
        outside |= static_cast<std::uint64_t>((v < low[i]) | (v > high[i])) << (i - base);
      }
#endif
      while (outside != 0) {
        const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(outside));
        outside &= outside - 1;
        f(table.entries_[i]);
      }
    }
  }
};

void ClassifyRecord(std::span<const double> values, const LimitsTable& table, std::span<LimitState> states) {
  std::fill(states.begin(), states.end(), LimitState::kWithin);
  BandWalk::ForEachOutside(values, table, [&](const LimitsTable::Entry& e) {
    states[e.channel] = Classify(values[e.channel], e.limits);
  });
}

std::size_t AppendOutOfLimits(std::span<const double> values, const LimitsTable& table,
                              std::vector<LimitViolation>& out) {
  const std::size_t before = out.size();
  BandWalk::ForEachOutside(values, table, [&](const LimitsTable::Entry& e) {
    const double v = values[e.channel];
    const LimitState state = Classify(v, e.limits);
    if (state != LimitState::kWithin) out.push_back({e.channel, state, v});
  });
  return out.size() - before;
}

}  // namespace quorvel
