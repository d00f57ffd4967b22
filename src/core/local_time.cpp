#include "core/local_time.h"

#include <ctime>
#include <limits>
#include <stdexcept>

namespace kibbo {
namespace {

using std::chrono::milliseconds;

std::tm brokenDown(std::time_t secs) {
    std::tm tm{};
    if (::localtime_r(&secs, &tm) == nullptr) {
        throw std::range_error("local time out of range");
    }
    return tm;
}

std::time_t floorSeconds(TimePoint t) {
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
}

// A whole number of seconds since the epoch as a time point, clamped like fromEpochMs.
TimePoint fromSeconds(std::time_t secs) {
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (secs > kLimit || secs < -kLimit) {
        return fromEpochMs(secs > 0 ? std::numeric_limits<std::int64_t>::max()
                                    : std::numeric_limits<std::int64_t>::min());
    }
    return fromEpochMs(static_cast<std::int64_t>(secs) * 1000);
}

LocalDate dateOf(const std::tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

LocalDate dateAt(std::time_t secs) {
    return dateOf(brokenDown(secs));
}

std::tm localTm(LocalDate date, int hour, int minute, int second, int isdst) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = isdst;
    return tm;
}

}  // namespace

std::int64_t toEpochMs(TimePoint t) {
    return std::chrono::floor<milliseconds>(t.time_since_epoch()).count();
}

TimePoint fromEpochMs(std::int64_t ms) {
    static const std::int64_t maxMs =
        std::chrono::floor<milliseconds>(TimePoint::max().time_since_epoch()).count();
    static const std::int64_t minMs =
        std::chrono::ceil<milliseconds>(TimePoint::min().time_since_epoch()).count();
    if (ms > maxMs) {
        return TimePoint::max();
    }
    if (ms < minMs) {
        return TimePoint::min();
    }
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(milliseconds(ms)));
}

LocalDate localDate(TimePoint t) {
    ::tzset();
    return dateAt(floorSeconds(t));
}

LocalDateTime localDateTime(TimePoint t) {
    ::tzset();
    std::tm tm = brokenDown(floorSeconds(t));
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

TimePoint localMidnight(TimePoint t) {
    ::tzset();
    const std::time_t secs = floorSeconds(t);
    const LocalDate want = dateAt(secs);

    // Ask mktime for 00:00:00 as standard time, as daylight-saving time and as it
    // guesses; keep the earliest answer that really is 00:00:00 on that date (two of
    // them when midnight repeats).
    bool found = false;
    std::time_t best = 0;
    for (int isdst : {-1, 0, 1}) {
        std::tm tm = localTm(want, 0, 0, 0, isdst);
        std::time_t m = std::mktime(&tm);
        std::tm back{};
        if (::localtime_r(&m, &back) == nullptr || dateOf(back) != want || back.tm_hour != 0 ||
            back.tm_min != 0 || back.tm_sec != 0) {
            continue;
        }
        if (!found || m < best) {
            best = m;
            found = true;
        }
    }
    if (!found) {
        // A daylight-saving change skips 00:00: the day begins at the end of the gap,
        // the first second whose date is `want`. Dates only grow across the two days
        // before `secs` here, so bisect: dateAt(lo) < want, dateAt(hi) == want.
        std::time_t lo = secs - 2 * 24 * 3600;
        std::time_t hi = secs;
        while (hi - lo > 1) {
            std::time_t mid = lo + (hi - lo) / 2;
            if (dateAt(mid) < want) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        best = hi;
    }
    return fromSeconds(best);
}

TimePoint localTimeOf(LocalDate date, int hour, int minute, int second) {
    std::tm tm = localTm(date, hour, minute, second, -1);
    // mktime calls tzset itself.
    return fromSeconds(std::mktime(&tm));
}

std::int64_t daysBetween(LocalDate from, LocalDate to) {
    using namespace std::chrono;
    auto days = [](LocalDate d) {
        return sys_days(year(d.year) / month(static_cast<unsigned>(d.month)) /
                        day(static_cast<unsigned>(d.day)));
    };
    return (days(to) - days(from)).count();
}

}  // namespace kibbo
