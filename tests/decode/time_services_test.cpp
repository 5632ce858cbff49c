// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/time_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono;
using sys_ms = time_point<system_clock, milliseconds>;

// An instant given in UTC.
system_clock::time_point Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// What one reading of the clock says, as the tests read it: the minutes local
// time is ahead of UTC, the UTC date and time of the instant, and that
// instant as a receive time is written ("yyyy-MM-dd HH:mm:ss.zzz" in UTC).
std::int16_t UtcOffsetMinutes(const Clock& clock) { return clock.Read().utc_offset_minutes; }

DateTime UtcNow(const Clock& clock) {
  const sys_seconds t = floor<seconds>(InstantOf(clock.Read()));
  const sys_days date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss time{t - date};
  return DateTime{int(ymd.year()),           int(unsigned(ymd.month())),  int(unsigned(ymd.day())),
                  int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
}

std::string ReceiveTimestamp(const Clock& clock) {
  return TimeText(InstantOf(clock.Read()), TimeForm::kReceive);
}

// Runs each test in a chosen time zone and restores the process's zone.
class InZone : public ::testing::Test {
 protected:
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The zone by its name where the zone database is installed, else by the
  // equivalent POSIX rule.
  void Use(const std::string& name, const char* posix_rule) {
    if (!touched_) {
      const char* old = std::getenv("TZ");
      had_tz_ = old != nullptr;
      if (old) saved_tz_ = old;
      touched_ = true;
    }
    const bool have_db = std::filesystem::exists("/usr/share/zoneinfo/" + name);
    setenv("TZ", have_db ? name.c_str() : posix_rule, 1);
    tzset();
  }
  void Berlin() { Use("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"); }
  void NewYork() { Use("America/New_York", "EST5EDT,M3.2.0,M11.1.0"); }
  void Utc0() { Use("UTC", "UTC0"); }

 private:
  bool touched_ = false;
  bool had_tz_ = false;
  std::string saved_tz_;
};

SystemClock At(system_clock::time_point t) {
  return SystemClock([t] { return t; });
}

TEST_F(InZone, UtcOffsetFollowsZoneAndSeason) {
  Berlin();
  EXPECT_EQ(UtcOffsetMinutes(At(Utc(2018, 1, 15, 12, 0, 0))), 60);
  EXPECT_EQ(UtcOffsetMinutes(At(Utc(2018, 7, 15, 12, 0, 0))), 120);
  Utc0();
  EXPECT_EQ(UtcOffsetMinutes(At(Utc(2018, 7, 15, 12, 0, 0))), 0);
  NewYork();
  EXPECT_EQ(UtcOffsetMinutes(At(Utc(2018, 1, 15, 12, 0, 0))), -300);
  EXPECT_EQ(UtcOffsetMinutes(At(Utc(2018, 7, 15, 12, 0, 0))), -240);
}

TEST_F(InZone, UtcNowIsLocalTimeMinusTheOffset) {
  Berlin();
  // Local 12:00:00 on a winter day is 11:00:00 UTC.
  const SystemClock noon = At(Utc(2018, 1, 15, 11, 0, 0));
  EXPECT_EQ(noon.Read().local, (DateTime{2018, 1, 15, 12, 0, 0}));
  EXPECT_EQ(UtcNow(noon), (DateTime{2018, 1, 15, 11, 0, 0}));
  // Shortly after local midnight it is still the evening before in UTC.
  const SystemClock after_midnight = At(Utc(2018, 1, 14, 23, 0, 30));
  EXPECT_EQ(after_midnight.Read().local, (DateTime{2018, 1, 15, 0, 0, 30}));
  EXPECT_EQ(UtcNow(after_midnight), (DateTime{2018, 1, 14, 23, 0, 30}));
  // New Year in Berlin.
  EXPECT_EQ(UtcNow(At(Utc(2018, 12, 31, 23, 30, 0))), (DateTime{2018, 12, 31, 23, 30, 0}));
  NewYork();
  EXPECT_EQ(UtcNow(At(Utc(2018, 3, 1, 2, 0, 0))), (DateTime{2018, 3, 1, 2, 0, 0}));
}

TEST_F(InZone, ReceiveTimestampTakesSecondsAndMillisecondsFromOneReading) {
  Berlin();
  struct Case {
    system_clock::time_point t;
    const char* text;
  };
  const Case cases[] = {
      {Utc(2018, 2, 25, 14, 3, 7, 125), "2018-02-25 14:03:07.125"},
      {Utc(2018, 2, 25, 14, 3, 7, 0), "2018-02-25 14:03:07.000"},
      {Utc(2018, 2, 25, 14, 3, 7, 999), "2018-02-25 14:03:07.999"},
      {Utc(2018, 7, 1, 23, 59, 59, 500), "2018-07-01 23:59:59.500"},
      {Utc(1969, 12, 31, 23, 59, 59, 500), "1969-12-31 23:59:59.500"},  // before 1970 the division floors
  };
  for (const Case& c : cases) {
    const std::string text = ReceiveTimestamp(At(c.t));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 23u);
  }
}

TEST_F(InZone, ConsecutiveReadingsAcrossASecondAndADaylightChange) {
  Berlin();
  // Clocks go forward at 01:00 UTC on 2018-03-25: local 01:59:59.999 CET is
  // followed by 03:00:00.000 CEST. Readings come from one clock, whose
  // conversions are reused within a second.
  std::vector<system_clock::time_point> instants = {
      Utc(2018, 3, 25, 0, 59, 59, 0), Utc(2018, 3, 25, 0, 59, 59, 999), Utc(2018, 3, 25, 1, 0, 0, 0),
      Utc(2018, 3, 25, 1, 0, 0, 1)};
  std::size_t next = 0;
  const SystemClock clock([&] { return instants[next++]; });
  EXPECT_EQ(ReceiveTimestamp(clock), "2018-03-25 00:59:59.000");
  const ClockReading before = clock.Read();
  EXPECT_EQ(before.local, (DateTime{2018, 3, 25, 1, 59, 59}));
  EXPECT_EQ(before.utc_offset_minutes, 60);
  EXPECT_EQ(before.millisecond, 999);
  const ClockReading after = clock.Read();
  EXPECT_EQ(after.local, (DateTime{2018, 3, 25, 3, 0, 0}));
  EXPECT_EQ(after.utc_offset_minutes, 120);
  EXPECT_EQ(ReceiveTimestamp(clock), "2018-03-25 01:00:00.001");
}

TEST(ReceiveTimestamp, FromAFixedReadingInAnyZone) {
  FixedClock clock(ClockReading{DateTime{2019, 1, 1, 0, 30, 0}, 42, 60});
  EXPECT_EQ(ReceiveTimestamp(clock), "2018-12-31 23:30:00.042");
  clock.set(ClockReading{DateTime{2020, 2, 28, 20, 0, 0}, 7, -300});
  EXPECT_EQ(ReceiveTimestamp(clock), "2020-02-29 01:00:00.007");  // a leap day
  EXPECT_EQ(UtcOffsetMinutes(clock), -300);
}

TEST(SystemClock, ReadsTheRealClock) {
  const auto before = floor<seconds>(system_clock::now());
  const ClockReading r = DefaultClock().Read();
  const DateTime utc = UtcNow(DefaultClock());
  const auto after = ceil<seconds>(system_clock::now());
  const auto as_instant = sys_days{year{utc.year} / month(utc.month) / day(utc.day)} + hours{utc.hour} +
                          minutes{utc.minute} + seconds{utc.second};
  EXPECT_GE(as_instant, before);
  EXPECT_LE(as_instant, after);
  EXPECT_GE(r.millisecond, 0);
  EXPECT_LT(r.millisecond, 1000);
}

TEST(ObcSecondsToDate, WholeSignedRangeAndBeyond) {
  struct Case {
    double s;
    DateTime d;
  };
  const Case cases[] = {
      {0, {2000, 1, 1, 0, 0, 0}},
      {86399, {2000, 1, 1, 23, 59, 59}},
      {-1, {1999, 12, 31, 23, 59, 59}},
      {570000000, {2018, 1, 23, 5, 20, 0}},
      {-2147483648.0, {1931, 12, 13, 20, 45, 52}},
      {2147483647.0, {2068, 1, 19, 3, 14, 7}},
      {59 * 86400.0, {2000, 2, 29, 0, 0, 0}},  // 2000 is a leap year
      {0.5, {2000, 1, 1, 0, 0, 0}},            // a fraction belongs to the second it began in
      {-0.5, {1999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    const auto d = ObcSecondsToDate(c.s);
    ASSERT_TRUE(d.has_value()) << c.s;
    EXPECT_EQ(*d, c.d) << c.s;
  }
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, -1e300, 3e11, -6e10}) {
    EXPECT_FALSE(ObcSecondsToDate(bad).has_value()) << bad;
  }
}

TEST(ObcTimeText, NineteenCharactersOrEmpty) {
  EXPECT_EQ(ObcTimeText(DateTime{2000, 1, 1, 0, 0, 0}), "01.01.2000 00:00:00");
  EXPECT_EQ(ObcTimeText(DateTime{2018, 1, 23, 5, 20, 0}), "23.01.2018 05:20:00");
  EXPECT_EQ(ObcTimeText(DateTime{931, 12, 13, 20, 45, 52}), "13.12.0931 20:45:52");
  EXPECT_EQ(ObcTimeText(std::nullopt), "");
  EXPECT_EQ(ObcTimeText(ObcSecondsToDate(std::nan(""))), "");
}

// Every time text of the views and files comes from WriteTimeText. The
// edges: before 1970 (the division floors), leap days, the ends of the years
// an ISO text can hold, and years beyond them.
TEST(WriteTimeText, EveryFormAtTheEdges) {
  struct Case {
    sys_time<milliseconds> t;
    const char* receive;
    const char* onboard;
    const char* time_of_day;
    const char* iso_seconds;
    const char* iso_millis;
    const char* file_stamp;
  };
  const auto at = [](int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
  };
  const Case cases[] = {
      {at(2018, 2, 25, 14, 3, 7, 125), "2018-02-25 14:03:07.125", "25.02.2018 14:03:07", "14:03:07",
       "2018-02-25T14:03:07Z", "2018-02-25T14:03:07.125Z", "20180225-140307"},
      {at(1970, 1, 1, 0, 0, 0, 0), "1970-01-01 00:00:00.000", "01.01.1970 00:00:00", "00:00:00",
       "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z", "19700101-000000"},
      {at(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.999", "31.12.1969 23:59:59", "23:59:59",
       "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.999Z", "19691231-235959"},
      {at(1931, 12, 13, 20, 45, 52, 0), "1931-12-13 20:45:52.000", "13.12.1931 20:45:52", "20:45:52",
       "1931-12-13T20:45:52Z", "1931-12-13T20:45:52.000Z", "19311213-204552"},
      {at(2024, 2, 29, 23, 59, 59, 1), "2024-02-29 23:59:59.001", "29.02.2024 23:59:59", "23:59:59",
       "2024-02-29T23:59:59Z", "2024-02-29T23:59:59.001Z", "20240229-235959"},
      {at(0, 1, 1, 0, 0, 0, 0), "0000-01-01 00:00:00.000", "01.01.0000 00:00:00", "00:00:00",
       "0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z", "00000101-000000"},
      {at(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999", "31.12.9999 23:59:59", "23:59:59",
       "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999Z", "99991231-235959"},
      // Outside four digits the ISO texts stay empty; the others grow.
      {at(10000, 1, 1, 0, 0, 0, 0), "10000-01-01 00:00:00.000", "01.01.10000 00:00:00", "00:00:00", "", "",
       "100000101-000000"},
      {at(-1, 12, 31, 23, 59, 59, 500), "-0001-12-31 23:59:59.500", "31.12.-0001 23:59:59", "23:59:59", "",
       "", "-00011231-235959"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receive);
    EXPECT_EQ(TimeText(c.t, TimeForm::kReceive), c.receive);
    EXPECT_EQ(TimeText(c.t, TimeForm::kOnboard), c.onboard);
    EXPECT_EQ(TimeText(c.t, TimeForm::kTimeOfDay), c.time_of_day);
    EXPECT_EQ(TimeText(c.t, TimeForm::kIsoSeconds), c.iso_seconds);
    EXPECT_EQ(TimeText(c.t, TimeForm::kIsoMillis), c.iso_millis);
    EXPECT_EQ(TimeText(c.t, TimeForm::kFileStamp), c.file_stamp);
  }
  EXPECT_EQ(OnboardTimeText(std::nullopt, TimeForm::kOnboard), "");
  EXPECT_EQ(OnboardTimeText(ObcSecondsToInstant(-1), TimeForm::kOnboard), "31.12.1999 23:59:59");
}

// A clock reading becomes the instant it names; readings of any zone and of
// years beyond what milliseconds can count give an instant all the same.
TEST(InstantOf, ReadingsOfAnyZoneAndTheEndsOfTheCount) {
  EXPECT_EQ(InstantOf(ClockReading{DateTime{2019, 1, 1, 0, 30, 0}, 42, 60}),
            sys_days{2018y / 12 / 31} + 23h + 30min + 42ms);
  EXPECT_EQ(InstantOf(ClockReading{DateTime{1969, 12, 31, 23, 59, 59}, 500, 0}).time_since_epoch().count(),
            -500);
  const auto far = InstantOf(ClockReading{DateTime{2000000000, 1, 1, 0, 0, 0}, 0, 0});
  const auto near = InstantOf(ClockReading{DateTime{-2000000000, 1, 1, 0, 0, 0}, 0, 0});
  EXPECT_GT(far.time_since_epoch().count(), std::int64_t{9'000'000'000'000'000'000});
  EXPECT_LT(near.time_since_epoch().count(), -std::int64_t{9'000'000'000'000'000'000});
  // The onboard clock's instants agree with its dates.
  for (double s : {-2147483648.0, -1.0, 0.0, 0.5, 570000000.0, 2147483647.0}) {
    const std::optional<UnixSeconds> t = ObcSecondsToInstant(s);
    ASSERT_TRUE(t.has_value()) << s;
    EXPECT_EQ(TimeText(*t, TimeForm::kOnboard), ObcTimeText(ObcSecondsToDate(s))) << s;
  }
  EXPECT_FALSE(ObcSecondsToInstant(std::nan("")).has_value());
  EXPECT_FALSE(ObcSecondsToInstant(3e11).has_value());
}

// Days since 1970 of dates across the 400-year cycles of the calendar and
// past the years <chrono> holds (day counts from the plain ordinal formula):
// a date becomes its instant and that instant the date again.
TEST(Calendar, EveryCycleAndBeyondTheYearsChronoHolds) {
  struct Case {
    DateTime date;
    std::int64_t days;
    const char* text;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0, "1970-01-01 00:00:00.000"},
      {{2000, 1, 1, 0, 0, 0}, 10957, "2000-01-01 00:00:00.000"},
      {{1600, 2, 29, 0, 0, 0}, -135081, "1600-02-29 00:00:00.000"},
      {{2100, 3, 1, 0, 0, 0}, 47541, "2100-03-01 00:00:00.000"},  // 2100 has no 29 February
      {{2370, 1, 1, 0, 0, 0}, 146097, "2370-01-01 00:00:00.000"},
      {{2400, 2, 29, 0, 0, 0}, 157113, "2400-02-29 00:00:00.000"},
      {{1, 1, 1, 0, 0, 0}, -719162, "0001-01-01 00:00:00.000"},
      {{0, 3, 1, 0, 0, 0}, -719468, "0000-03-01 00:00:00.000"},
      {{-400, 1, 1, 0, 0, 0}, -865625, "-0400-01-01 00:00:00.000"},
      {{32767, 12, 31, 0, 0, 0}, 11248737, "32767-12-31 00:00:00.000"},
      {{32768, 1, 1, 0, 0, 0}, 11248738, "32768-01-01 00:00:00.000"},
      {{40000, 2, 29, 0, 0, 0}, 13890231, "40000-02-29 00:00:00.000"},
      {{-32768, 1, 1, 0, 0, 0}, -12687794, "-32768-01-01 00:00:00.000"},
      {{1000000, 3, 1, 0, 0, 0}, 364523032, "1000000-03-01 00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UnixMillis t = InstantOf(ClockReading{c.date, 0, 0});
    EXPECT_EQ(t.time_since_epoch().count(), c.days * 86'400'000);
    EXPECT_EQ(UtcReadingOf(t).local, c.date);
    EXPECT_EQ(TimeText(t, TimeForm::kReceive), c.text);
  }
  // A day past the end of its month runs on into the next, as before.
  EXPECT_EQ(TimeText(InstantOf(ClockReading{DateTime{2023, 2, 29, 12, 0, 0}, 0, 0}), TimeForm::kReceive),
            "2023-03-01 12:00:00.000");
}

// The instant a clock names is the one its reading shows, in any zone; the
// system clock gives it without the detour through local time.
TEST_F(InZone, NowIsTheInstantOfTheReading) {
  const system_clock::time_point instants[] = {
      Utc(2018, 3, 25, 0, 59, 59, 999),   Utc(2018, 3, 25, 1, 0, 0, 1),      // Berlin's clocks go forward
      Utc(2018, 10, 28, 0, 30, 0, 250),   Utc(2018, 10, 28, 1, 30, 0, 250),  // and back
      Utc(1969, 12, 31, 23, 59, 59, 500), Utc(2026, 12, 13, 10, 0, 2, 250),
  };
  for (const bool berlin : {true, false}) {
    if (berlin) {
      Berlin();
    } else {
      NewYork();
    }
    for (const auto t : instants) {
      const SystemClock clock = At(t);
      EXPECT_EQ(clock.Now(), floor<milliseconds>(t));
      EXPECT_EQ(InstantOf(clock.Read()), clock.Now());
      const FixedClock fixed(clock.Read());
      EXPECT_EQ(fixed.Now(), clock.Now()) << "a fixed reading names its instant too";
    }
  }
  const FixedClock utc(floor<milliseconds>(Utc(2026, 12, 13, 10, 0, 2, 250)));
  EXPECT_EQ(utc.Read().local, (DateTime{2026, 12, 13, 10, 0, 2}));
  EXPECT_EQ(utc.Read().millisecond, 250);
  EXPECT_EQ(utc.Read().utc_offset_minutes, 0);
}

// Captures and frame lists stamp receive times as unsigned milliseconds: the
// stamps a date text can hold are taken as they are, later ones held at the
// end of 9999, and an instant before 1970 stamps as 0.
TEST(Stamps, HeldWithinTheYearsADateTextHolds) {
  const std::uint64_t last = 253'402'300'799'999ULL;  // 9999-12-31 23:59:59.999
  for (std::uint64_t ms : {std::uint64_t{0}, std::uint64_t{1'796'810'402'250}, last}) {
    EXPECT_EQ(InstantOfStamp(ms).time_since_epoch().count(), static_cast<std::int64_t>(ms));
    EXPECT_EQ(StampOf(InstantOfStamp(ms)), ms);
  }
  for (std::uint64_t ms : {last + 1, std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_EQ(TimeText(InstantOfStamp(ms), TimeForm::kIsoMillis), "9999-12-31T23:59:59.999Z") << ms;
  }
  EXPECT_EQ(StampOf(UnixMillis(milliseconds(-1))), 0u);
  EXPECT_EQ(StampOf(UnixMillis::min()), 0u);
}

}  // namespace
}  // namespace quorvel
