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

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and the
// inverse; exact for every year an int64 day count can reach.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv<400>(y);
  const std::int64_t yoe = y - era * 400;                                   // [0, 399]
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = FloorDiv<146097>(z);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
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

DateTime UtcOf(const ClockReading& r) { return FromSeconds(ToSeconds(r.local) - r.utc_offset_minutes * 60); }

// The onboard clock's epoch, 2000-01-01 00:00:00, in seconds since 1970, and
// the span of the years 100..9999 the onboard texts are written for.
constexpr std::int64_t kObcEpoch = DaysFromCivil(2000, 1, 1) * kSecondsPerDay;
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

const Clock& DefaultClock() {
  static const SystemClock kClock;
  return kClock;
}

std::int16_t UtcOffsetMinutes(const Clock& clock) { return clock.Read().utc_offset_minutes; }

DateTime UtcNow(const Clock& clock) { return UtcOf(clock.Read()); }

UnixMillis InstantOf(const ClockReading& reading) {
  const std::int64_t s = std::clamp(ToSeconds(reading.local) - reading.utc_offset_minutes * 60,
                                    -kMaxInstantSeconds, kMaxInstantSeconds);
  return UnixMillis(std::chrono::milliseconds(s * 1000 + reading.millisecond));
}

std::string ReceiveTimestamp(const Clock& clock) {
  return TimeText(InstantOf(clock.Read()), TimeForm::kReceive);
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

std::uint64_t UnixMillisOf(const ClockReading& reading) {
  const std::int64_t s = ToSeconds(reading.local) - reading.utc_offset_minutes * 60;
  const std::int64_t ms = s * 1000 + reading.millisecond;
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ClockReading UtcReadingOfUnixMillis(std::uint64_t ms) {
  // Past year 9999 the date texts lose their shape; a stamp that far out is
  // not a receive time anyone wrote, so it is held at the end of 9999.
  constexpr std::uint64_t kLast = 253402300799999ULL;  // 9999-12-31 23:59:59.999
  if (ms > kLast) ms = kLast;
  ClockReading r;
  r.local = FromSeconds(static_cast<std::int64_t>(ms / 1000));
  r.millisecond = static_cast<int>(ms % 1000);
  r.utc_offset_minutes = 0;
  return r;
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

std::int64_t SecondsSince1970(const DateTime& utc) { return ToSeconds(utc); }

}  // namespace quorvel
