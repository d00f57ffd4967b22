#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace kibbo {

// Times on disk and on the wire are integer milliseconds since the Unix epoch; inside
// the program they are std::chrono::system_clock time points, and calendar work is
// done in the machine's local time zone through localtime_r/mktime.
//
// Every local-time function calls tzset() first, so it follows the TZ environment
// variable (or /etc/localtime) as it is at the call. Thread-safe as long as nobody
// changes TZ concurrently (tests change it between calls only).
using TimePoint = std::chrono::system_clock::time_point;

// Milliseconds since the epoch, rounded towards the past (floor, also before 1970).
std::int64_t toEpochMs(TimePoint t);
// The time point of `ms` milliseconds since the epoch. Values beyond what a time point
// can hold (about the years 1678 to 2262) are clamped to TimePoint::min()/max().
TimePoint fromEpochMs(std::int64_t ms);

// A local calendar date; month 1-12, day 1-31.
struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    friend auto operator<=>(const LocalDate&, const LocalDate&) = default;
};

// A local calendar date and wall-clock time of day (hour 0-23, minute 0-59,
// second 0-60). In the repeated hour of a daylight-saving change two different time
// points give the same LocalDateTime.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
    LocalDate date() const { return {year, month, day}; }
};

// The local calendar date and time of day of `t` (seconds rounded towards the past).
// Fails with std::range_error if the C library cannot represent the year.
LocalDate localDate(TimePoint t);
LocalDateTime localDateTime(TimePoint t);

// The first instant of t's local calendar day: local 00:00:00 on that date. When a
// daylight-saving change makes 00:00 occur twice, the earlier one; when it skips
// 00:00, the instant the day actually begins (the end of the gap).
TimePoint localMidnight(TimePoint t);

// The time point of a local wall-clock time, as mktime resolves it with tm_isdst = -1:
// out-of-range fields are carried over (day 32 is the next month's first day, hour 24
// the next day's 00), a time skipped by a daylight-saving change is moved forward by
// the gap (Berlin 02:30 on 2026-03-29 gives 03:30 CEST), and a repeated time resolves
// as glibc's mktime does (for Berlin on 2026-10-25, 02:30 gives the later one, CET).
// A result beyond what a time point can hold is clamped as in fromEpochMs.
TimePoint localTimeOf(LocalDate date, int hour = 0, int minute = 0, int second = 0);

// The number of calendar days from `from` to `to` (negative when `to` is earlier),
// counted as if both were midnights of a zone without daylight saving.
std::int64_t daysBetween(LocalDate from, LocalDate to);

}  // namespace kibbo
