// SPDX-License-Identifier: GPL-3.0-or-later
// Clock and calendar conversions: the UTC receive timestamp of each record and
// the onboard clock, which counts seconds from 2000-01-01 00:00:00.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// A calendar date with a time of day to the whole second, no zone of its own.
struct DateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const DateTime&) const = default;
};

// Instants kept as numbers, counted from 1970-01-01 00:00:00 UTC (negative
// before): a receive time to the millisecond, an onboard time to the second.
// They become text only where they are shown or written (WriteTimeText).
using UnixMillis = std::chrono::sys_time<std::chrono::milliseconds>;
using UnixSeconds = std::chrono::sys_seconds;

// The onboard clock counts seconds from 2000-01-01 00:00:00 UTC.
inline constexpr UnixSeconds kOnboardEpoch{std::chrono::sys_days{std::chrono::year{2000} / 1 / 1}};

// One reading of the clock as a wall clock shows it: local date and time, the
// millisecond of that same instant, and the minutes by which local time is
// ahead of UTC at that instant.
struct ClockReading {
  DateTime local;
  int millisecond = 0;
  std::int16_t utc_offset_minutes = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Read() const = 0;
  // The instant of a reading: every receive time is stamped from here.
  virtual UnixMillis Now() const;
};

// The real clock: one reading of the system clock per call, converted with the
// local time zone (TZ) in force at that instant. The time source can be
// replaced so tests can place "now" anywhere in a zone's year.
class SystemClock final : public Clock {
 public:
  using TimeSource = std::function<std::chrono::system_clock::time_point()>;
  SystemClock();
  explicit SystemClock(TimeSource source);
  ClockReading Read() const override;
  UnixMillis Now() const override;

 private:
  TimeSource source_;
  // Identifies this clock in the per-thread cache of the last whole second's
  // zone conversion (see Read()).
  std::uint64_t id_;
};

// A clock that always gives the same reading (tests, reproducible tools, and
// the receive time a file stamped on its frames).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(ClockReading reading);
  // The reading of `t` in UTC.
  explicit FixedClock(UnixMillis t);
  ClockReading Read() const override { return reading_; }
  UnixMillis Now() const override { return instant_; }
  void set(ClockReading reading);

 private:
  ClockReading reading_;
  UnixMillis instant_;
};

// The process-wide system clock, for callers that do not inject one.
const Clock& DefaultClock();

// The instant of one clock reading: its local time less its UTC offset, plus
// its millisecond. Held within what milliseconds in 64 bits can count
// (some 292 million years either side of 1970).
UnixMillis InstantOf(const ClockReading& reading);

// The clock reading of an instant, given in UTC.
ClockReading UtcReadingOf(UnixMillis t);

// A receive time as captures and frame lists stamp it: unsigned milliseconds
// since 1970-01-01 00:00:00 UTC. A stamp past the end of year 9999 is no
// receive time anyone wrote (the date texts would lose their shape), so its
// instant is held there; an instant before 1970 is stamped 0.
UnixMillis InstantOfStamp(std::uint64_t ms);
std::uint64_t StampOf(UnixMillis t);

// 2000-01-01 00:00:00 plus s seconds; empty when s is not finite or the date
// would leave the years 100..9999. A fraction falls in the second it began.
std::optional<DateTime> ObcSecondsToDate(double s);
// The same onboard time as an instant.
std::optional<UnixSeconds> ObcSecondsToInstant(double s);
// "dd.MM.yyyy HH:mm:ss" (19 characters); empty text for an empty date.
std::string ObcTimeText(const std::optional<DateTime>& d);

// The time texts of every view and file, written by one writer.
enum class TimeForm {
  kReceive,     // "yyyy-MM-dd HH:mm:ss.zzz": the receive time (the panel shows its first 19)
  kOnboard,     // "dd.MM.yyyy HH:mm:ss": the onboard time as the panel and the limits list show it
  kTimeOfDay,   // "HH:mm:ss": the CSV's utc field, the chart's rows, the limit messages
  kIsoSeconds,  // "yyyy-MM-ddTHH:mm:ssZ": the onboard time in --iso-times, check, passes and the plot's CSV
  kIsoMillis,   // "yyyy-MM-ddTHH:mm:ss.zzzZ": the receive time in --iso-times and passes
  kFileStamp,   // "yyyyMMdd-HHmmss": the UTC time in the names of captures and unsent files
};

// Writes t in `form` into `out` without allocating and returns the number of
// characters written; a buffer of kMaxTimeTextSize always suffices. The ISO
// forms are written only for the years 0..9999 (four digits, as their readers
// expect) and are empty otherwise; the other forms write such a year with as
// many digits as it needs, a minus sign before a negative one.
inline constexpr std::size_t kMaxTimeTextSize = 96;
std::size_t WriteTimeText(UnixMillis t, TimeForm form, char* out);
void AppendTimeText(std::string& out, UnixMillis t, TimeForm form);
std::string TimeText(UnixMillis t, TimeForm form);
// An onboard time in `form`; the empty text where there is none.
std::string OnboardTimeText(const std::optional<UnixSeconds>& t, TimeForm form);

}  // namespace quorvel
