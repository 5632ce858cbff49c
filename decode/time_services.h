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

// One reading of the clock: local date and time, the millisecond of that same
// instant, and the minutes by which local time is ahead of UTC at that instant.
struct ClockReading {
  DateTime local;
  int millisecond = 0;
  std::int16_t utc_offset_minutes = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Read() const = 0;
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

 private:
  TimeSource source_;
  // Identifies this clock in the per-thread cache of the last whole second's
  // zone conversion (see Read()).
  std::uint64_t id_;
};

// A clock that always gives the same reading (tests, reproducible tools).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(ClockReading reading) : reading_(reading) {}
  ClockReading Read() const override { return reading_; }
  void set(ClockReading reading) { reading_ = reading; }

 private:
  ClockReading reading_;
};

// The process-wide system clock, for callers that do not inject one.
const Clock& DefaultClock();

std::int16_t UtcOffsetMinutes(const Clock& clock);
DateTime UtcNow(const Clock& clock);
// "yyyy-MM-dd HH:mm:ss.zzz" in UTC; seconds and milliseconds come from one reading.
std::string ReceiveTimestamp(const Clock& clock);

// A UTC date and time as seconds since 1970-01-01 00:00:00 (negative before).
std::int64_t SecondsSince1970(const DateTime& utc);
// A receive time kept as milliseconds since 1970-01-01 00:00:00 UTC (the form
// capture files store), and the clock reading of that instant given in UTC.
std::uint64_t UnixMillisOf(const ClockReading& reading);
ClockReading UtcReadingOfUnixMillis(std::uint64_t ms);

// 2000-01-01 00:00:00 plus s seconds; empty when s is not finite or the date
// would leave the years 100..9999.
std::optional<DateTime> ObcSecondsToDate(double s);
// "dd.MM.yyyy HH:mm:ss" (19 characters); empty text for an empty date.
std::string ObcTimeText(const std::optional<DateTime>& d);

// The same two texts written into a caller's buffer without allocating (the
// decoder's hot path). Each returns the number of characters written: 23 and
// 19 for years 0..9999; a buffer of kMaxTimeTextSize always suffices.
inline constexpr std::size_t kMaxTimeTextSize = 96;
std::size_t WriteReceiveTimestamp(const ClockReading& reading, char* out);
std::size_t WriteObcTimeText(const DateTime& d, char* out);

// Characters 12..19 of an onboard-time text: its time of day, or what stands
// there in a shorter text.
std::string_view TimeOfDay(std::string_view obc_time_text);

}  // namespace quorvel
