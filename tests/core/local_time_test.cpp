/*
 * Pins down how time points convert to epoch milliseconds and to local calendar fields and back.
 * Expected instants come from utc(), which does not look at TZ, so the two sides of a comparison
 * are reached by different routes. The local-time tests first hold a ScopedEnv that sets TZ and
 * calls tzset(), because the conversions follow the zone current at the call. The Berlin tests run
 * once per zone notation, and the last two tests use a zone whose clock changes touch midnight.
 */
#include "core/local_time.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace kibbo {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// A UTC instant written as its calendar fields, independent of TZ.
TimePoint utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    return TimePoint(
        sys_days(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))) +
        hours(h) + minutes(mi) + seconds(s));
}

TEST(EpochMs, RoundTripsAndFloorsSubMilliseconds) {
    for (std::int64_t ms : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1},
                            std::int64_t{1774738800123}, std::int64_t{-86400000}}) {
        EXPECT_EQ(toEpochMs(fromEpochMs(ms)), ms);
    }
    EXPECT_EQ(fromEpochMs(1500), TimePoint(1500ms));
    // Rounding goes down, not toward zero: 999999 ns is 1 ns short of a millisecond and gives 0,
    // while -1 ns gives -1, where plain integer division would give 0.
    EXPECT_EQ(toEpochMs(TimePoint(999999ns)), 0);
    EXPECT_EQ(toEpochMs(TimePoint(-1ns)), -1);
    EXPECT_EQ(toEpochMs(utc(2026, 3, 29, 1)), 1774746000000);
}

TEST(EpochMs, ValuesBeyondATimePointAreClamped) {
    EXPECT_EQ(fromEpochMs(std::numeric_limits<std::int64_t>::max()), TimePoint::max());
    EXPECT_EQ(fromEpochMs(std::numeric_limits<std::int64_t>::min()), TimePoint::min());
    // The largest time point is not a whole number of milliseconds, so flooring loses its tail.
    // The floored value must still convert back without being clamped or shifted.
    const std::int64_t maxMs = toEpochMs(TimePoint::max());
    EXPECT_LE(fromEpochMs(maxMs), TimePoint::max());
    EXPECT_EQ(toEpochMs(fromEpochMs(maxMs)), maxMs);
}

TEST(DaysBetween, CountsCalendarDays) {
    EXPECT_EQ(daysBetween({2026, 3, 28}, {2026, 3, 30}), 2);
    EXPECT_EQ(daysBetween({2026, 3, 30}, {2026, 3, 28}), -2);
    // 2024 is a leap year, so 29 February lies between the two dates; the same step in 2026 counts
    // 1.
    EXPECT_EQ(daysBetween({2024, 2, 28}, {2024, 3, 1}), 2);
    EXPECT_EQ(daysBetween({2026, 2, 28}, {2026, 3, 1}), 1);
    EXPECT_EQ(daysBetween({2025, 12, 31}, {2026, 1, 1}), 1);
    EXPECT_EQ(daysBetween({2026, 10, 25}, {2026, 10, 25}), 0);
}

TEST(LocalTime, Utc) {
    ScopedEnv tz("TZ", "UTC0", true);
    const TimePoint t = utc(2026, 7, 1, 13, 45, 30) + 250ms;
    EXPECT_EQ(localDate(t), (LocalDate{2026, 7, 1}));
    EXPECT_EQ(localDateTime(t), (LocalDateTime{2026, 7, 1, 13, 45, 30}));
    EXPECT_EQ(localMidnight(t), utc(2026, 7, 1));
    EXPECT_EQ(localTimeOf({2026, 7, 1}, 13, 45, 30), utc(2026, 7, 1, 13, 45, 30));
    // mktime carries out-of-range fields over.
    EXPECT_EQ(localTimeOf({2026, 7, 32}), utc(2026, 8, 1));
    EXPECT_EQ(localTimeOf({2026, 12, 31}, 24), utc(2027, 1, 1));
    // Beyond what a time point holds: clamped, never overflowing.
    EXPECT_EQ(localTimeOf({3000, 1, 1}), TimePoint::max());
    // A 64-bit count of nanoseconds around 1970 reaches roughly from 1677 to 2262, so the years
    // 1000 and 3000 fall outside on either side.
    EXPECT_EQ(localTimeOf({1000, 1, 1}), TimePoint::min());
}

TEST(LocalTime, EachCallFollowsTheCurrentZone) {
    const TimePoint t = utc(2026, 7, 1, 23, 30);
    {
        ScopedEnv tz("TZ", "UTC0", true);
        EXPECT_EQ(localDate(t), (LocalDate{2026, 7, 1}));
    }
    {
        // POSIX offsets are positive west of Greenwich, so -8 means UTC+8. 23:30 UTC is then 07:30
        // on 2 July, and that day began at 16:00 UTC on 1 July.
        ScopedEnv tz("TZ", "<+08>-8", true);
        EXPECT_EQ(localDate(t), (LocalDate{2026, 7, 2}));
        EXPECT_EQ(localMidnight(t), utc(2026, 7, 1, 16));
    }
}

// Berlin, once from the system's zone database and once as the same rule written in
// POSIX form (which needs no database).
class BerlinTime : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The C library quietly falls back to UTC for a zone name it cannot find, so a missing
        // database is reported here instead of showing up as wrong hours in each test.
        if (std::string_view(GetParam()) == "Europe/Berlin") {
            ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
                << "tzdata is missing (scripts/install-deps.sh installs it)";
        }
    }
    // As a member it is set before SetUp and the test body run, and it restores TZ when the
    // fixture is destroyed.
    ScopedEnv _tz{"TZ", GetParam(), true};
};

TEST_P(BerlinTime, SpringForwardSkipsTwoOClock) {
    // 2026-03-29 01:00 UTC: 02:00 CET becomes 03:00 CEST.
    const TimePoint change = utc(2026, 3, 29, 1);
    EXPECT_EQ(localDateTime(change - 1s), (LocalDateTime{2026, 3, 29, 1, 59, 59}));
    EXPECT_EQ(localDateTime(change), (LocalDateTime{2026, 3, 29, 3, 0, 0}));

    const TimePoint midnight = utc(2026, 3, 28, 23);  // 00:00 CET
    EXPECT_EQ(localMidnight(change - 1s), midnight);
    // After the change the offset is +2, yet the day began at offset +1. Subtracting the elapsed
    // wall-clock time, 3 hours, from 01:00 UTC would give 22:00 instead of 23:00.
    EXPECT_EQ(localMidnight(change), midnight);
    EXPECT_EQ(localMidnight(utc(2026, 3, 29, 21, 59, 59)), midnight);  // 23:59:59 CEST
    // The day is 23 hours long.
    EXPECT_EQ(localMidnight(utc(2026, 3, 29, 22)), utc(2026, 3, 29, 22));
    EXPECT_EQ(utc(2026, 3, 29, 22) - midnight, 23h);

    EXPECT_EQ(localTimeOf({2026, 3, 29}), midnight);
    // Noon is already summer time, two hours ahead of UTC.
    EXPECT_EQ(localTimeOf({2026, 3, 29}, 12), utc(2026, 3, 29, 10));
    // The skipped 02:30 is moved forward by the gap.
    EXPECT_EQ(localTimeOf({2026, 3, 29}, 2, 30), utc(2026, 3, 29, 1, 30));
}

TEST_P(BerlinTime, FallBackRepeatsTwoOClock) {
    // 2026-10-25 01:00 UTC: 03:00 CEST becomes 02:00 CET.
    const TimePoint change = utc(2026, 10, 25, 1);
    // One second later the wall clock shows an earlier time, so local fields alone do not order
    // instants on this day.
    EXPECT_EQ(localDateTime(change - 1s), (LocalDateTime{2026, 10, 25, 2, 59, 59}));
    EXPECT_EQ(localDateTime(change), (LocalDateTime{2026, 10, 25, 2, 0, 0}));

    const TimePoint midnight = utc(2026, 10, 24, 22);  // 00:00 CEST
    EXPECT_EQ(localMidnight(change - 1s), midnight);
    // This is the second 02:30, three and a half hours after midnight, and it still belongs to the
    // midnight taken at summer offset.
    EXPECT_EQ(localMidnight(change + 30min), midnight);
    const TimePoint next = utc(2026, 10, 25, 23);  // 00:00 CET
    EXPECT_EQ(localMidnight(next - 1ms), midnight);
    EXPECT_EQ(localMidnight(next), next);
    EXPECT_EQ(next - midnight, 25h);
    EXPECT_EQ(localDate(next - 1s), (LocalDate{2026, 10, 25}));
    EXPECT_EQ(localDate(next), (LocalDate{2026, 10, 26}));

    EXPECT_EQ(localTimeOf({2026, 10, 25}, 12), utc(2026, 10, 25, 11));
    // glibc resolves the repeated 02:30 to the later one (CET).
    EXPECT_EQ(localTimeOf({2026, 10, 25}, 2, 30), utc(2026, 10, 25, 1, 30));
}

TEST_P(BerlinTime, DateChangesAtLocalNotUtcMidnight) {
    EXPECT_EQ(localDate(utc(2026, 6, 30, 21, 59, 59)), (LocalDate{2026, 6, 30}));
    EXPECT_EQ(localDate(utc(2026, 6, 30, 22)), (LocalDate{2026, 7, 1}));
    // In winter the offset is one hour, so 23:30 UTC is 00:30 on the next day, here also the next
    // month.
    EXPECT_EQ(localDate(utc(2026, 1, 31, 23, 30)), (LocalDate{2026, 2, 1}));
    EXPECT_EQ(localMidnight(utc(2026, 6, 30, 22, 30)), utc(2026, 6, 30, 22));
    // A time exactly at midnight is its own midnight.
    EXPECT_EQ(localMidnight(utc(2026, 1, 31, 23)), utc(2026, 1, 31, 23));
    // Around the change days the calendar still counts one day per date.
    EXPECT_EQ(daysBetween(localDate(utc(2026, 3, 28, 12)), localDate(utc(2026, 3, 30, 12))), 2);
}

INSTANTIATE_TEST_SUITE_P(Zones, BerlinTime,
                         ::testing::Values("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"),
                         [](const auto& info) {
                             // The names follow the order of the values above, so reordering those
                             // swaps the labels. The zone strings cannot serve as names themselves
                             // because gtest does not accept characters such as "/" or ",".
                             return info.index == 0 ? std::string("Database")
                                                    : std::string("PosixRule");
                         });

// A zone whose daylight-saving time starts at midnight (00:00 -> 01:00 on 2026-03-08)
// and ends at 01:00 (01:00 -> 00:00 on 2026-11-01), so that midnight is skipped once
// and repeated once.
TEST(LocalMidnight, SkippedMidnightIsTheEndOfTheGap) {
    ScopedEnv tz("TZ", "<-03>3<-02>,M3.2.0/0,M11.1.0/1", true);
    const TimePoint change = utc(2026, 3, 8, 3);  // 00:00 -03 becomes 01:00 -02
    EXPECT_EQ(localDateTime(change - 1s), (LocalDateTime{2026, 3, 7, 23, 59, 59}));
    EXPECT_EQ(localDateTime(change), (LocalDateTime{2026, 3, 8, 1, 0, 0}));
    // 8 March has no 00:00 here; its first instant is 01:00, which is 03:00 UTC.
    EXPECT_EQ(localMidnight(change), change);
    EXPECT_EQ(localMidnight(utc(2026, 3, 8, 14)), change);
    EXPECT_EQ(localMidnight(change - 1s), utc(2026, 3, 7, 3));
}

TEST(LocalMidnight, RepeatedMidnightIsTheEarlierOne) {
    ScopedEnv tz("TZ", "<-03>3<-02>,M3.2.0/0,M11.1.0/1", true);
    const TimePoint first = utc(2026, 11, 1, 2);   // 00:00 -02
    const TimePoint second = utc(2026, 11, 1, 3);  // 00:00 -03, after 00:59:59 -02
    EXPECT_EQ(localDateTime(first), (LocalDateTime{2026, 11, 1, 0, 0, 0}));
    EXPECT_EQ(localDateTime(second), (LocalDateTime{2026, 11, 1, 0, 0, 0}));
    EXPECT_EQ(localMidnight(first), first);
    // Ten minutes after the second midnight the clock shows 00:10 again, but the day began an hour
    // earlier, at the first one.
    EXPECT_EQ(localMidnight(second + 10min), first);
    EXPECT_EQ(localMidnight(utc(2026, 11, 1, 20)), first);
}

}  // namespace
}  // namespace kibbo
