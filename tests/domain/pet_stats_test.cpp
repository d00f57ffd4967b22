/*
 * Checks how a pet's care values drift with time, how interactions and feeding change them, how
 * local days are counted and how a record turns into JSON and back. The rule tests start from
 * PetStats::fresh, change fields through copyWith, pass the record to a function such as
 * advanceStats or recordInteraction and compare the copy it returns. Tables of named cases feed
 * the parameterized tests. Local times depend on the TZ variable, so tests that use them set it
 * before they build a time; the JSON tests work with plain epoch times and need no zone.
 */
#include "domain/pet_stats.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

namespace kibbo {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using test::ScopedEnv;

// Central Europe: summer time from the last Sunday of March 02:00 to the last Sunday of
// October 03:00 (2026-03-29 and 2026-10-25). POSIX rules need no zone database.
constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";

class PetStatsTest : public ::testing::Test {
  protected:
    // Must stay declared before _noon: members are initialised in this order, and localTimeOf has
    // to see the Berlin rules already. With them _noon is 11:00 UTC; the other way round it would
    // follow the zone of the machine.
    ScopedEnv _tz{"TZ", kBerlinRules, true};
    // A Wednesday in winter time, well away from any change of the clocks.
    const TimePoint _noon = localTimeOf({2026, 1, 14}, 12);
};

// Fields not named in the braces stay as they are in s, so a fresh record keeps its intimacy of 50
// and its times.
PetStats withValues(const PetStats& s, double satiety, double health) {
    return s.copyWith({.satiety = satiety, .health = health});
}

// The interaction day is held as local midnight, so noon gives 00:00 of the same 14 January, while
// the companion start keeps the exact moment.
TEST_F(PetStatsTest, FreshRecordStartsHalfwayAndHealthy) {
    const PetStats s = PetStats::fresh(_noon);
    EXPECT_EQ(s.intimacy(), 50);
    EXPECT_EQ(s.satiety(), 50);
    EXPECT_EQ(s.health(), 100);
    EXPECT_EQ(s.companionStartedAt(), _noon);
    EXPECT_EQ(s.interactionDay(), localTimeOf({2026, 1, 14}));
    EXPECT_EQ(s.todayInteractions(), 0);
    EXPECT_EQ(s.updatedAt(), _noon);
}

// Moving updatedAt must not drag the companion start along, or companionDays would begin counting
// anew.
TEST_F(PetStatsTest, CopyWithKeepsTheCompanionStart) {
    const PetStats s = PetStats::fresh(_noon);
    const PetStats c = s.copyWith({.intimacy = 70, .updatedAt = _noon + hours(1)});
    EXPECT_EQ(c.intimacy(), 70);
    EXPECT_EQ(c.satiety(), 50);
    EXPECT_EQ(c.updatedAt(), _noon + hours(1));
    EXPECT_EQ(c.companionStartedAt(), _noon);
}

TEST_F(PetStatsTest, EqualityAndHashCoverEveryField) {
    const PetStats s = PetStats::fresh(_noon);
    // Each entry differs from s in one field. The fourth goes through the constructor because it
    // moves the companion start, which copyWith carries over; the arguments are intimacy, satiety,
    // health, companion start, interaction day, count and update time.
    const PetStats variants[] = {
        s.copyWith({.intimacy = 51}),
        s.copyWith({.satiety = 51}),
        s.copyWith({.health = 99}),
        PetStats(50, 50, 100, _noon + milliseconds(1), s.interactionDay(), 0, _noon),
        s.copyWith({.interactionDay = s.interactionDay() + hours(24)}),
        s.copyWith({.todayInteractions = 1}),
        s.copyWith({.updatedAt = _noon + milliseconds(1)}),
    };
    std::unordered_set<std::size_t> hashes{std::hash<PetStats>{}(s)};
    for (const PetStats& v : variants) {
        EXPECT_NE(v, s);
        hashes.insert(std::hash<PetStats>{}(v));
    }
    // One hash for s and seven for the variants. A field left out of the hash would give its
    // variant the hash of s, and the set would hold seven.
    EXPECT_EQ(hashes.size(), 8u);
    EXPECT_EQ(s.copyWith({}), s);
    EXPECT_EQ(std::hash<PetStats>{}(s.copyWith({})), std::hash<PetStats>{}(s));
}

struct AdvanceCase {
    // Becomes part of the test's name, so googletest needs it unique within its table and made of
    // letters, digits or underscores.
    std::string name;
    // False for a pet that does not eat: its satiety stands still and its health rises however low
    // the satiety is.
    bool eats;
    double satiety;
    double health;
    // Hours and seconds both convert to microseconds without loss, so the table can mix the units.
    std::chrono::microseconds absence;
    double endSatiety;
    double endHealth;
};

class AdvanceStats : public PetStatsTest, public ::testing::WithParamInterface<AdvanceCase> {};

// For a pet that eats, satiety falls by 100/24 per hour, about 4.17. Health follows the satiety of
// the moment: over 50 it gains 5 per hour, under 20 it loses 2, and in between it stands still.
// Both values stay within 0 to 100.
TEST_P(AdvanceStats, DriftsWithTime) {
    const AdvanceCase& c = GetParam();
    const PetStats start = withValues(PetStats::fresh(_noon), c.satiety, c.health);
    const PetStats end = advanceStats(start, _noon + c.absence, c.eats);
    // One-minute steps leave rounding in the last digits only.
    EXPECT_NEAR(end.satiety(), c.endSatiety, 1e-6);
    EXPECT_NEAR(end.health(), c.endHealth, 1e-6);
    EXPECT_EQ(end.intimacy(), 50) << "intimacy never changes with time";
    EXPECT_EQ(end.updatedAt(), _noon + c.absence);
}

// FortyEightHoursHungry: satiety needs 7.2 h to fall the 30 points from 50 to 20, and the other
// 40.8 h cost 81.6 health, which leaves 18.4. ThirtyDaysEmptyEverything: 12 h above 50 with health
// already full, 7.2 h in the middle band, then 50 h at -2 bring health to 0, long before the 720 h
// are over. HalfAMinuteIsOneShortStep: 30 s are 1/120 of an hour, so a rest shorter than a full
// step counts in proportion.
INSTANTIATE_TEST_SUITE_P(
    Rules, AdvanceStats,
    ::testing::Values(
        // Below 50 in the first step, below 20 after 7.2 h; then 40.8 h at -2 per hour.
        AdvanceCase{"FortyEightHoursHungry", true, 50, 100, hours(48), 0, 18.4},
        AdvanceCase{"OneHourWellFed", true, 100, 50, hours(1), 100 - 100.0 / 24, 55},
        AdvanceCase{"OneHourPeckishKeepsHealth", true, 40, 70, hours(1), 40 - 100.0 / 24, 70},
        AdvanceCase{"OneHourStarvingLosesHealth", true, 10, 70, hours(1), 10 - 100.0 / 24, 68},
        AdvanceCase{"HalfAMinuteIsOneShortStep", true, 100, 50, seconds(30), 100 - 100.0 / 24 / 120,
                    50 + 5.0 / 120},
        AdvanceCase{"NonEaterKeepsSatietyAndHeals", false, 30, 40, hours(10), 30, 90},
        AdvanceCase{"HealthStopsAtHundred", false, 50, 99, hours(2), 50, 100},
        AdvanceCase{"SatietyStopsAtZero", true, 1, 100, hours(1), 0, 98},
        AdvanceCase{"ThirtyDaysEmptyEverything", true, 100, 100, hours(24 * 30), 0, 0},
        AdvanceCase{"NonEaterAfterFortyDays", false, 0, 0, hours(24 * 40), 0, 100}),
    [](const auto& info) { return info.param.name; });

// The absence is cut to 30 days for the drift, but updatedAt still becomes now. The comparison
// covers that field too, so ending the record at the last counted day would fail here.
TEST_F(PetStatsTest, FortyDaysAwayCountAsThirty) {
    const PetStats start = withValues(PetStats::fresh(_noon), 100, 0);
    const TimePoint now = _noon + hours(24 * 40);
    const PetStats forty = advanceStats(start, now, true);
    const PetStats thirty =
        advanceStats(start.copyWith({.updatedAt = now - hours(24 * 30)}), now, true);
    EXPECT_EQ(forty, thirty);
}

// A record from a file or from sync may carry times that no TimePoint holds: the absence
// still counts 30 days, and the times are written back as they were read.
TEST_F(PetStatsTest, TimesCenturiesAwayAreCappedAndKept) {
    // The first value lies about 634 years before the epoch. The second is the smallest 64-bit
    // number, where a plain subtraction from the present time would overflow.
    for (const std::int64_t longAgo :
         {std::int64_t{-20'000'000'000'000}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(longAgo);
        Json j = PetStats::fresh(_noon).toJson();
        j["satiety"] = 80;
        j["health"] = 90;
        j["companionStartedAt"] = longAgo;
        j["interactionDay"] = longAgo;
        j["updatedAt"] = longAgo;
        const std::optional<PetStats> old = PetStats::fromJson(j);
        ASSERT_TRUE(old);
        // Reading must not clamp the times, or writing the record straight back would change them.
        EXPECT_EQ(old->toJson(), j);
        const PetStats now = advanceStats(*old, _noon, true);
        EXPECT_EQ(now.satiety(), 0);
        EXPECT_EQ(now.health(), 0);
        EXPECT_EQ(now,
                  advanceStats(old->copyWith({.updatedAt = _noon - hours(24 * 30)}), _noon, true));
        EXPECT_EQ(now.companionStartedAtMs(), longAgo);
        // The stored day is not today's, so it is replaced, while the companion start above keeps
        // its far-off value.
        EXPECT_EQ(now.interactionDay(), localTimeOf({2026, 1, 14}));
    }
    Json future = PetStats::fresh(_noon).toJson();
    // The other end of the range: an update time far after _noon makes the elapsed time negative,
    // which counts as no absence.
    future["updatedAt"] = std::numeric_limits<std::int64_t>::max();
    const PetStats back = advanceStats(*PetStats::fromJson(future), _noon, true);
    EXPECT_EQ(back.satiety(), 50) << "a clock that went back keeps the values";
    EXPECT_EQ(back.updatedAt(), _noon);
}

struct BackwardsCase {
    std::string name;
    std::chrono::microseconds shift;  // <= 0: the clock stood or went back
    bool sameDay;
};

class ClockNotForward : public PetStatsTest, public ::testing::WithParamInterface<BackwardsCase> {};

// Thirteen hours before noon is 23:00 on 13 January, so the date differs and the count of 3 drops
// to 0; one hour back is still the 14th and keeps it. The earlier time is stored as well, so the
// next advance measures from the corrected clock and not from a moment still to come.
TEST_P(ClockNotForward, KeepsValuesAndTakesTheNewTime) {
    const BackwardsCase& c = GetParam();
    const PetStats start =
        withValues(PetStats::fresh(_noon), 40, 70).copyWith({.todayInteractions = 3});
    const TimePoint now = _noon + c.shift;
    const PetStats end = advanceStats(start, now, true);
    EXPECT_EQ(end.satiety(), 40);
    EXPECT_EQ(end.health(), 70);
    EXPECT_EQ(end.updatedAt(), now);
    EXPECT_EQ(end.todayInteractions(), c.sameDay ? 3 : 0);
    EXPECT_EQ(end.interactionDay(), dayOf(now));
}

INSTANTIATE_TEST_SUITE_P(Rules, ClockNotForward,
                         ::testing::Values(BackwardsCase{"SameInstant", hours(0), true},
                                           BackwardsCase{"OneHourBack", -hours(1), true},
                                           BackwardsCase{"BackToYesterday", -hours(13), false}),
                         [](const auto& info) { return info.param.name; });

// The reset follows the local date and not the hours passed: 23:59:59 keeps the count of 5, and
// one second later, at midnight, it is 0.
TEST_F(PetStatsTest, ADayChangeResetsTheCount) {
    const PetStats start = PetStats::fresh(_noon).copyWith({.todayInteractions = 5});
    const PetStats sameDay = advanceStats(start, localTimeOf({2026, 1, 14}, 23, 59, 59), true);
    EXPECT_EQ(sameDay.todayInteractions(), 5);
    const PetStats nextDay = advanceStats(start, localTimeOf({2026, 1, 15}), true);
    EXPECT_EQ(nextDay.todayInteractions(), 0);
    EXPECT_EQ(nextDay.interactionDay(), localTimeOf({2026, 1, 15}));
}

struct InteractionCase {
    std::string name;
    // Independent of eats: feeding raises satiety either way, and eats steers the drift up to the
    // moment of the interaction.
    bool fed;
    bool eats;
    double intimacy;
    double satiety;
    std::chrono::microseconds later;
    double endIntimacy;
    double endSatiety;
    std::int64_t endCount;
};

class RecordInteraction : public PetStatsTest,
                          public ::testing::WithParamInterface<InteractionCase> {};

// An interaction adds 1 to intimacy and 1 to the day's count, and feeding adds 30 to satiety. The
// record is brought to the new time before it is counted, so a count left from an earlier day is
// cleared first.
TEST_P(RecordInteraction, CountsAndFeeds) {
    const InteractionCase& c = GetParam();
    const PetStats start = PetStats::fresh(_noon).copyWith(
        {.intimacy = c.intimacy, .satiety = c.satiety, .todayInteractions = 4});
    const PetStats end = recordInteraction(start, _noon + c.later, c.fed, c.eats);
    EXPECT_NEAR(end.intimacy(), c.endIntimacy, 1e-9);
    EXPECT_NEAR(end.satiety(), c.endSatiety, 1e-9);
    EXPECT_EQ(end.todayInteractions(), c.endCount);
    EXPECT_EQ(end.updatedAt(), _noon + c.later);
}

// FeedingAtNinetyStopsAtHundred: 90 + 30 is capped at 100. AdvancesBeforeFeeding: six hours take
// 25 from 50 and the feeding adds 30, which gives 55. FirstOfTheNextDayCountsOne: 13 h after noon
// is 01:00 of the next day, so the 4 is reset and then raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, RecordInteraction,
    ::testing::Values(
        InteractionCase{"FeedingAtNinetyStopsAtHundred", true, true, 50, 90, hours(0), 51, 100, 5},
        InteractionCase{"IntimacyStaysAtHundred", false, true, 100, 60, hours(0), 100, 60, 5},
        InteractionCase{"NonEaterIsStillFed", true, false, 50, 20, hours(0), 51, 50, 5},
        InteractionCase{"AdvancesBeforeFeeding", true, true, 50, 50, hours(6), 51, 55, 5},
        // Yesterday's four interactions are replaced by today's first one.
        InteractionCase{"FirstOfTheNextDayCountsOne", false, false, 50, 50, hours(13), 51, 50, 1}),
    [](const auto& info) { return info.param.name; });

struct DaysCase {
    std::string name;
    TimePoint started;
    TimePoint now;
    std::int64_t days;
};

// The cases are built inside the test: local times need the zone set first.
TEST(CompanionDaysTest, WholeLocalCalendarDays) {
    ScopedEnv tz("TZ", kBerlinRules, true);
    // The first date counts as day 1, so the result is the distance between the dates plus one:
    // 365 + 1 across the year, and -1 + 1 = 0 for a start dated tomorrow. The midnights of 29 and
    // 30 March lie 23 hours apart, so whole division by 24 hours would lose a day there.
    const DaysCase cases[] = {
        {"SameMoment", localTimeOf({2026, 1, 14}, 12), localTimeOf({2026, 1, 14}, 12), 1},
        {"LastSecondOfTheFirstDay", localTimeOf({2026, 1, 14}, 12),
         localTimeOf({2026, 1, 14}, 23, 59, 59), 1},
        {"NextMidnight", localTimeOf({2026, 1, 14}, 12), localTimeOf({2026, 1, 15}), 2},
        // Only 22 h 40 min pass across the spring change, yet it is the next day.
        {"AcrossSpringForward", localTimeOf({2026, 3, 29}, 0, 30),
         localTimeOf({2026, 3, 30}, 0, 10), 2},
        // The autumn change makes a 25-hour day: 24 h 40 min later it is the same day.
        {"LongAutumnDay", localTimeOf({2026, 10, 25}, 0, 10), localTimeOf({2026, 10, 25}, 23, 50),
         1},
        {"AcrossAYear", localTimeOf({2025, 12, 31}, 23), localTimeOf({2026, 12, 31}, 1), 366},
        {"StartAfterToday", localTimeOf({2026, 1, 15}, 8), localTimeOf({2026, 1, 14}, 20), 0},
    };
    for (const DaysCase& c : cases) {
        const PetStats s = PetStats::fresh(c.started);
        EXPECT_EQ(companionDays(s, c.now), c.days) << c.name;
    }
}

TEST(DayOfTest, LocalMidnightAlsoOnAChangeOfTheClocks) {
    ScopedEnv tz("TZ", kBerlinRules, true);
    // Midnight of the spring-forward day is still winter time: 23:00 UTC the day before.
    const TimePoint noonCest = localTimeOf({2026, 3, 29}, 12);
    EXPECT_EQ(dayOf(noonCest),
              TimePoint(std::chrono::sys_days{std::chrono::year{2026} / 3 / 28} + hours(23)));
    EXPECT_EQ(dayOf(localTimeOf({2026, 3, 29}, 0)), dayOf(noonCest));
    // Noon is 10:00 UTC in summer time and midnight was 23:00 UTC, hence 11 hours. Taking 12 hours
    // off noon would land on 23:00 of the previous day.
    EXPECT_EQ(noonCest - dayOf(noonCest), hours(11));
}

struct StatusCase {
    std::string name;
    double satiety;
    double health;
    bool eats;
    std::string text;
};

class StatusText : public PetStatsTest, public ::testing::WithParamInterface<StatusCase> {};

// Values are rounded to whole numbers before they meet the limits 60 for health and 20 and 50 for
// satiety: 59.4 becomes 59 and is unwell, 59.5 becomes 60 and is not. Health is judged first, so a
// starving pet in poor health is reported as unwell, and satiety counts just for a pet that eats.
TEST_P(StatusText, FromRoundedValues) {
    const StatusCase& c = GetParam();
    const PetStats s = withValues(PetStats::fresh(_noon), c.satiety, c.health);
    EXPECT_EQ(statusText(s, c.eats), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StatusText,
    ::testing::Values(StatusCase{"Unwell", 80, 59.4, true, "不太舒服"},
                      StatusCase{"HealthRoundsUpToWell", 80, 59.5, true, "状态很好"},
                      StatusCase{"UnwellBeatsHunger", 0, 10, true, "不太舒服"},
                      StatusCase{"NonEaterIgnoresSatiety", 0, 90, false, "状态很好"},
                      StatusCase{"NonEaterUnwell", 0, 30, false, "不太舒服"},
                      StatusCase{"Starving", 19.4, 90, true, "饿坏了"},
                      StatusCase{"SatietyRoundsUpToPeckish", 19.5, 90, true, "有点饿了"},
                      StatusCase{"Peckish", 49.4, 90, true, "有点饿了"},
                      StatusCase{"FedRoundsUp", 49.5, 90, true, "状态很好"}),
    [](const auto& info) { return info.param.name; });

// The whole text is compared, so key order and number form matter: care values are written as
// reals even when whole (40.0), times as integer milliseconds.
TEST(PetStatsJson, WritesKeysInOrderWithMilliseconds) {
    const PetStats s(60.5, 40, 100, TimePoint(milliseconds(1767603600000)),
                     TimePoint(milliseconds(1767567600000)), 3,
                     TimePoint(milliseconds(1767603660123)));
    EXPECT_EQ(s.toJson().dump(),
              R"({"intimacy":60.5,"satiety":40.0,"health":100.0,)"
              R"("companionStartedAt":1767603600000,"interactionDay":1767567600000,)"
              R"("todayInteractions":3,"updatedAt":1767603660123})");
}

TEST(PetStatsJson, RoundTripsAndFloorsTimesBeforeTheEpoch) {
    using std::chrono::microseconds;
    // Times are rounded down to milliseconds and not towards zero: -1500 microseconds become -2,
    // where truncation would give -1, and 2999 become 2.
    const PetStats s(1, 2, 3, TimePoint(microseconds(-1500)), TimePoint(microseconds(2999)), 7,
                     TimePoint(microseconds(1767603660123456)));
    const Json j = s.toJson();
    EXPECT_EQ(j["companionStartedAt"], -2);
    EXPECT_EQ(j["interactionDay"], 2);
    EXPECT_EQ(j["updatedAt"], 1767603660123);
    auto back = PetStats::fromJson(j);
    ASSERT_TRUE(back);
    // After the first rounding the times are whole milliseconds, so a second pass changes nothing.
    EXPECT_EQ(back->toJson(), j);
    EXPECT_EQ(back->companionStartedAt(), TimePoint(milliseconds(-2)));
}

TEST(PetStatsJson, ReadsIntegerCareValuesAsDoubles) {
    auto s = PetStats::fromJson(
        Json::parse(R"({"intimacy":50,"satiety":20.5,"health":101,"companionStartedAt":0,)"
                    R"("interactionDay":0,"todayInteractions":2,"updatedAt":0})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->intimacy(), 50.0);
    EXPECT_EQ(s->satiety(), 20.5);
    EXPECT_EQ(s->health(), 101.0) << "values are not range-checked when read";
}

struct BadJsonCase {
    std::string name;
    std::string key;
    Json value;  // null: the key is removed
    std::string message;
};

class PetStatsBadJson : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(PetStatsBadJson, FailsAtTheFirstBadKey) {
    const BadJsonCase& c = GetParam();
    // Starts from a valid record and spoils one key, so the message can come from that key alone.
    Json j = Json::parse(R"({"intimacy":50,"satiety":50,"health":100,"companionStartedAt":0,)"
                         R"("interactionDay":0,"todayInteractions":0,"updatedAt":0})");
    if (c.value.is_null()) {
        j.erase(c.key);
    } else {
        j[c.key] = c.value;
    }
    std::string error;
    EXPECT_FALSE(PetStats::fromJson(j, &error));
    EXPECT_EQ(error, c.message);
}

// Nothing is converted on reading: "50" is not taken as 50, nor true as 1, and 3.0 is refused as a
// count although it is whole. A missing key gets the same message as one of the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Messages, PetStatsBadJson,
    ::testing::Values(
        BadJsonCase{"IntimacyMissing", "intimacy", nullptr, R"(stats "intimacy" is not a number)"},
        BadJsonCase{"SatietyString", "satiety", "50", R"(stats "satiety" is not a number)"},
        BadJsonCase{"HealthBool", "health", true, R"(stats "health" is not a number)"},
        BadJsonCase{"StartedReal", "companionStartedAt", 1.5,
                    R"(stats "companionStartedAt" is not an integer)"},
        BadJsonCase{"DayString", "interactionDay", "0",
                    R"(stats "interactionDay" is not an integer)"},
        BadJsonCase{"CountWrittenAsReal", "todayInteractions", 3.0,
                    R"(stats "todayInteractions" is not an integer)"},
        BadJsonCase{"UpdatedMissing", "updatedAt", nullptr,
                    R"(stats "updatedAt" is not an integer)"}),
    [](const auto& info) { return info.param.name; });

// Keys are checked in a fixed order beginning with intimacy, and the first failure ends the
// reading, so the missing intimacy hides the bad health and updatedAt. An array has none of the
// keys and fails the same way.
TEST(PetStatsJson, ReportsTheFirstBadKeyInTableOrder) {
    std::string error;
    EXPECT_FALSE(PetStats::fromJson(Json::parse(R"({"updatedAt":"x","health":"x"})"), &error));
    EXPECT_EQ(error, R"(stats "intimacy" is not a number)");
    EXPECT_FALSE(PetStats::fromJson(Json::array(), &error));
    EXPECT_EQ(error, R"(stats "intimacy" is not a number)");
}

}  // namespace
}  // namespace kibbo
