// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/time_services.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>

namespace quorvel {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Division rounding toward minus infinity, by a positive constant (which the
// compiler turns into a multiplication).
template <std::int64_t B>
constexpr std::int64_t FloorDiv(std::int64_t a) {
  static_assert(B > 0);
  const std::int64_t q = a / B;
  return (a % B < 0) ? q - 1 : q;
}

// The Gregorian calendar repeats every 400 years, and 400 years are a whole
// number of days. The calendar of <chrono> reaches the years -32767..32767;
// moving a date by whole 400-year cycles into the cycle from 1970 lets it
// count the days of any year an int64 day count can reach.
constexpr std::int64_t kCycleYears = 400;
constexpr std::int64_t kCycleDays = 146097;
constexpr int kCycleStart = 1970;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar; a day
// past the end of its month runs on into the next (as the clock's own
// arithmetic would), and so does the inverse.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  using namespace std::chrono;
  const std::int64_t cycles = FloorDiv<kCycleYears>(y - kCycleStart);
  const auto in_cycle = static_cast<int>(y - cycles * kCycleYears);
  const sys_days date = sys_days{year{in_cycle} / month(static_cast<unsigned>(m)) / 1} + days{d - 1};
  return date.time_since_epoch().count() + cycles * kCycleDays;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  using namespace std::chrono;
  const std::int64_t cycles = FloorDiv<kCycleDays>(z);
  const year_month_day date{sys_days{days{z - cycles * kCycleDays}}};
  y = static_cast<int>(date.year()) + cycles * kCycleYears;
  m = static_cast<int>(static_cast<unsigned>(date.month()));
  d = static_cast<int>(static_cast<unsigned>(date.day()));
}

std::int64_t ToSeconds(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime FromSeconds(std::int64_t s) {
  const std::int64_t days = FloorDiv<kSecondsPerDay>(s);
  const std::int64_t rest = s - days * kSecondsPerDay;
  std::int64_t y;
  DateTime t;
  CivilFromDays(days, y, t.month, t.day);
  t.year = static_cast<int>(y);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// Writes v with at least `width` digits, zero-padded; a minus sign before a
// negative number.
char* WritePadded(char* p, std::int64_t v, int width) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Two digits for the common case 0..99, the general writer otherwise.
char* Write2(char* p, int v) {
  if (v >= 0 && v < 100) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
  }
  return WritePadded(p, v, 2);
}

char* Write4(char* p, int v) {
  if (v >= 0 && v < 10000) {
    p[0] = static_cast<char>('0' + v / 1000);
    p[1] = static_cast<char>('0' + v / 100 % 10);
    p[2] = static_cast<char>('0' + v / 10 % 10);
    p[3] = static_cast<char>('0' + v % 10);
    return p + 4;
  }
  return WritePadded(p, v, 4);
}

// The onboard clock's epoch in seconds since 1970, and the span of the years
// 100..9999 the onboard texts are written for.
constexpr std::int64_t kObcEpoch = kOnboardEpoch.time_since_epoch().count();
constexpr std::int64_t kFirstObcSecond = DaysFromCivil(100, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastObcSecond = DaysFromCivil(10000, 1, 1) * kSecondsPerDay - 1;

// The seconds an instant in milliseconds can be converted from without
// overflowing.
constexpr std::int64_t kMaxInstantSeconds = INT64_MAX / 1000 - 1;

// The one writer of every time text: d and its millisecond in `form`.
std::size_t WriteDateText(const DateTime& d, int millisecond, TimeForm form, char* out) {
  const bool iso = form == TimeForm::kIsoSeconds || form == TimeForm::kIsoMillis;
  if (iso && (d.year < 0 || d.year > 9999)) return 0;
  char* p = out;
  const auto date_first = [&](char between) {
    p = Write4(p, d.year);
    *p++ = '-';
    p = Write2(p, d.month);
    *p++ = '-';
    p = Write2(p, d.day);
    *p++ = between;
  };
  const auto time_of_day = [&] {
    p = Write2(p, d.hour);
    *p++ = ':';
    p = Write2(p, d.minute);
    *p++ = ':';
    p = Write2(p, d.second);
  };
  const auto fraction = [&] {
    *p++ = '.';
    if (millisecond >= 0 && millisecond < 1000) {
      p[0] = static_cast<char>('0' + millisecond / 100);
      p[1] = static_cast<char>('0' + millisecond / 10 % 10);
      p[2] = static_cast<char>('0' + millisecond % 10);
      p += 3;
    } else {
      p = WritePadded(p, millisecond, 3);
    }
  };
  switch (form) {
    case TimeForm::kReceive:
      date_first(' ');
      time_of_day();
      fraction();
      break;
    case TimeForm::kOnboard:
      p = Write2(p, d.day);
      *p++ = '.';
      p = Write2(p, d.month);
      *p++ = '.';
      p = Write4(p, d.year);
      *p++ = ' ';
      time_of_day();
      break;
    case TimeForm::kTimeOfDay:
      time_of_day();
      break;
    case TimeForm::kIsoSeconds:
      date_first('T');
      time_of_day();
      *p++ = 'Z';
      break;
    case TimeForm::kIsoMillis:
      date_first('T');
      time_of_day();
      fraction();
      *p++ = 'Z';
      break;
    case TimeForm::kFileStamp:
      p = Write4(p, d.year);
      p = Write2(p, d.month);
      p = Write2(p, d.day);
      *p++ = '-';
      p = Write2(p, d.hour);
      p = Write2(p, d.minute);
      p = Write2(p, d.second);
      break;
  }
  return static_cast<std::size_t>(p - out);
}

std::atomic<std::uint64_t> next_clock_id{1};

}  // namespace

SystemClock::SystemClock() : SystemClock([] { return std::chrono::system_clock::now(); }) {}

SystemClock::SystemClock(TimeSource source) : source_(std::move(source)), id_(next_clock_id++) {}

ClockReading SystemClock::Read() const {
  using namespace std::chrono;
  const std::int64_t ms_total = floor<milliseconds>(source_().time_since_epoch()).count();
  const std::int64_t sec = FloorDiv<1000>(ms_total);
  const int ms = static_cast<int>(ms_total - sec * 1000);

  // Converting to local time costs far more than the rest of a record, and
  // zone rules change only at whole seconds, so each thread keeps the last
  // second it converted. A new clock (e.g. after TZ was changed) never reuses
  // another clock's conversion.
  struct Cache {
    std::uint64_t clock_id = 0;
    std::int64_t second = 0;
    ClockReading reading;
  };
  thread_local Cache cache;
  if (cache.clock_id != id_ || cache.second != sec) {
    ClockReading r;
    const std::time_t t = static_cast<std::time_t>(sec);
    std::tm tm{};
    if (localtime_r(&t, &tm) != nullptr) {
      r.local = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
      // tm_sec may read 60 on a system that counts leap seconds; the calendar
      // here has none.
      if (r.local.second > 59) r.local.second = 59;
      r.utc_offset_minutes = static_cast<std::int16_t>(tm.tm_gmtoff / 60);
    } else {
      // No zone conversion possible (a time far outside the calendar): UTC.
      r.local = FromSeconds(sec);
      r.utc_offset_minutes = 0;
    }
    cache = Cache{id_, sec, r};
  }
  ClockReading reading = cache.reading;
  reading.millisecond = ms;
  return reading;
}

UnixMillis SystemClock::Now() const { return std::chrono::floor<std::chrono::milliseconds>(source_()); }

UnixMillis Clock::Now() const { return InstantOf(Read()); }

FixedClock::FixedClock(ClockReading reading) : reading_(reading), instant_(InstantOf(reading)) {}

FixedClock::FixedClock(UnixMillis t) : reading_(UtcReadingOf(t)), instant_(t) {}

void FixedClock::set(ClockReading reading) {
  reading_ = reading;
  instant_ = InstantOf(reading);
}

const Clock& DefaultClock() {
  static const SystemClock kClock;
  return kClock;
}

UnixMillis InstantOf(const ClockReading& reading) {
  const std::int64_t s = std::clamp(ToSeconds(reading.local) - reading.utc_offset_minutes * 60,
                                    -kMaxInstantSeconds, kMaxInstantSeconds);
  return UnixMillis(std::chrono::milliseconds(s * 1000 + reading.millisecond));
}

std::size_t WriteTimeText(UnixMillis t, TimeForm form, char* out) {
  const std::int64_t ms = t.time_since_epoch().count();
  const std::int64_t s = FloorDiv<1000>(ms);
  const int millisecond = static_cast<int>(ms - s * 1000);
  if (form == TimeForm::kTimeOfDay) {
    // The CSV writes one per record: the time of day needs no calendar.
    const std::int64_t of_day = s - FloorDiv<kSecondsPerDay>(s) * kSecondsPerDay;
    char* p = Write2(out, static_cast<int>(of_day / 3600));
    *p++ = ':';
    p = Write2(p, static_cast<int>(of_day / 60 % 60));
    *p++ = ':';
    p = Write2(p, static_cast<int>(of_day % 60));
    return static_cast<std::size_t>(p - out);
  }
  return WriteDateText(FromSeconds(s), millisecond, form, out);
}

void AppendTimeText(std::string& out, UnixMillis t, TimeForm form) {
  char buf[kMaxTimeTextSize];
  out.append(buf, WriteTimeText(t, form, buf));
}

std::string TimeText(UnixMillis t, TimeForm form) {
  std::string out;
  AppendTimeText(out, t, form);
  return out;
}

std::string OnboardTimeText(const std::optional<UnixSeconds>& t, TimeForm form) {
  return t ? TimeText(*t, form) : std::string();
}

ClockReading UtcReadingOf(UnixMillis t) {
  const std::int64_t ms = t.time_since_epoch().count();
  const std::int64_t s = FloorDiv<1000>(ms);
  ClockReading r;
  r.local = FromSeconds(s);
  r.millisecond = static_cast<int>(ms - s * 1000);
  r.utc_offset_minutes = 0;
  return r;
}

UnixMillis InstantOfStamp(std::uint64_t ms) {
  // 9999-12-31 23:59:59.999
  constexpr auto kLast = static_cast<std::uint64_t>(DaysFromCivil(10000, 1, 1) * kSecondsPerDay * 1000 - 1);
  return UnixMillis(std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kLast))));
}

std::uint64_t StampOf(UnixMillis t) {
  const std::int64_t ms = t.time_since_epoch().count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<UnixSeconds> ObcSecondsToInstant(double s) {
  if (!std::isfinite(s)) return std::nullopt;
  // A date holds whole seconds: a fractional count falls in the second it
  // began. The bounds keep the sum far inside int64 before the exact check.
  const double whole = std::floor(s);
  if (whole < -1.0e12 || whole > 1.0e12) return std::nullopt;
  const std::int64_t t = kObcEpoch + static_cast<std::int64_t>(whole);
  if (t < kFirstObcSecond || t > kLastObcSecond) return std::nullopt;
  return UnixSeconds(std::chrono::seconds(t));
}

std::optional<DateTime> ObcSecondsToDate(double s) {
  const std::optional<UnixSeconds> t = ObcSecondsToInstant(s);
  if (!t) return std::nullopt;
  return FromSeconds(t->time_since_epoch().count());
}

std::string ObcTimeText(const std::optional<DateTime>& d) {
  if (!d) return {};
  char buf[kMaxTimeTextSize];
  return std::string(buf, WriteDateText(*d, 0, TimeForm::kOnboard, buf));
}

}  // namespace quorvel
