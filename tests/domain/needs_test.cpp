/*
 * Checks which daily need is open at a given local time and how a feeding closes it. Each table
 * row gives a date, a wall-clock time and an optional feeding; the parameterised test turns these
 * into time points and compares what openNeed returns with the expected slot. The conversions
 * depend on the TZ variable, so it is set before the first of them. Separate tests cover a feeding
 * from the day before and the texts and numbers of food and water.
 */
#include "domain/needs.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kibbo {
namespace {

using test::ScopedEnv;

// Central Europe: summer time from the last Sunday of March 02:00 to the last Sunday of
// October 03:00 (2026-03-29 and 2026-10-25). POSIX rules need no zone database.
constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";

struct Clock {
    int hour;
    int minute;
    int second = 0;
};

// An empty openedAt means that no need may be open at that moment. The kind is compared only when
// openedAt is set, so rows expecting nothing can leave it at its default.
struct OpenNeedCase {
    std::string name;
    LocalDate date;
    Clock now;
    std::optional<Clock> served;  // on the same date
    std::optional<Clock> openedAt;
    NeedKind kind = NeedKind::food;
};

class OpenNeed : public ::testing::TestWithParam<OpenNeedCase> {
  protected:
    // A fixture member is built before the test body runs, so the zone rules are in force for
    // every localTimeOf call there.
    ScopedEnv _tz{"TZ", kBerlinRules, true};
};

TEST_P(OpenNeed, FollowsTheDailySchedule) {
    const OpenNeedCase& c = GetParam();
    const TimePoint now = localTimeOf(c.date, c.now.hour, c.now.minute, c.now.second);
    std::optional<TimePoint> served;
    if (c.served) {
        served = localTimeOf(c.date, c.served->hour, c.served->minute, c.served->second);
    }
    const std::optional<Need> need = openNeed(now, served);
    if (!c.openedAt) {
        // The message reads need only when the expectation has failed, which is just when need
        // holds a value.
        EXPECT_FALSE(need) << "open since " << need->slot.hour << ":" << need->slot.minute;
        return;
    }
    ASSERT_TRUE(need);
    EXPECT_EQ(need->slot.kind, c.kind);
    EXPECT_EQ(need->slot.hour, c.openedAt->hour);
    EXPECT_EQ(need->slot.minute, c.openedAt->minute);
    // The start is the opening of the slot, not the current time: at 22:59 the late water still
    // starts at 21:00.
    EXPECT_EQ(need->start, localTimeOf(c.date, c.openedAt->hour, c.openedAt->minute));
}

constexpr LocalDate kWinterDay{2026, 1, 14};
// Summer time began at 02:00 that night: the slots are still at local 08:00 and so on.
constexpr LocalDate kSpringForward{2026, 3, 29};

// Windows include their first second and exclude their end: 09:59:59 is still breakfast, 10:00 is
// already water. A feeding at exactly 12:00 closes the noon slot, one at 11:59:59 does not.
INSTANTIATE_TEST_SUITE_P(
    Schedule, OpenNeed,
    ::testing::Values(
        OpenNeedCase{"BeforeBreakfast", kWinterDay, {7, 59, 59}, {}, {}},
        OpenNeedCase{"BreakfastOpensOnTime", kWinterDay, {8, 0}, {}, Clock{8, 0}},
        OpenNeedCase{"BreakfastLastSecond", kWinterDay, {9, 59, 59}, {}, Clock{8, 0}},
        OpenNeedCase{"WaterAtTen", kWinterDay, {10, 0}, {}, Clock{10, 0}, NeedKind::water},
        OpenNeedCase{"NothingAtTwo", kWinterDay, {14, 0}, {}, {}},
        OpenNeedCase{"FeedingInsideCloses", kWinterDay, {13, 0}, Clock{12, 30}, {}},
        OpenNeedCase{"FeedingAtTheStartCloses", kWinterDay, {12, 0, 1}, Clock{12, 0}, {}},
        OpenNeedCase{
            "FeedingBeforeTheWindowDoesNot", kWinterDay, {12, 0}, Clock{11, 59, 59}, Clock{12, 0}},
        OpenNeedCase{"NextSlotOpensAllTheSame",
                     kWinterDay,
                     {15, 0},
                     Clock{12, 30},
                     Clock{15, 0},
                     NeedKind::water},
        OpenNeedCase{"DinnerAtHalfPast", kWinterDay, {18, 30}, {}, Clock{18, 30}},
        OpenNeedCase{"DinnerClosedAtHalfPastEight", kWinterDay, {20, 30}, {}, {}},
        OpenNeedCase{"LateWater", kWinterDay, {22, 59}, {}, Clock{21, 0}, NeedKind::water},
        OpenNeedCase{"Midnight", kWinterDay, {23, 0}, {}, {}},
        OpenNeedCase{"BreakfastAfterSpringForward", kSpringForward, {8, 0}, {}, Clock{8, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(OpenNeedDays, AFeedingYesterdayDoesNotCloseToday) {
    ScopedEnv tz("TZ", kBerlinRules, true);
    const TimePoint now = localTimeOf({2026, 1, 15}, 8, 30);
    const auto need = openNeed(now, localTimeOf({2026, 1, 14}, 21, 30));
    ASSERT_TRUE(need);
    EXPECT_EQ(need->slot, kDailyNeeds[0]);
    EXPECT_EQ(*need, (Need{kDailyNeeds[0], localTimeOf({2026, 1, 15}, 8)}));
    // The same slot on another day is a different need, so equality has to take the start into
    // account.
    EXPECT_NE(*need, (Need{kDailyNeeds[0], localTimeOf({2026, 1, 14}, 8)}));
}

TEST(NeedKindTexts, AreTheCharactersOwnWords) {
    EXPECT_EQ(bubble(NeedKind::food), "我饿了，想吃饭~");
    EXPECT_EQ(bubble(NeedKind::water), "口渴了，想喝水~");
    EXPECT_EQ(hudStatus(NeedKind::food), "想吃饭了");
    EXPECT_EQ(hudStatus(NeedKind::water), "想喝水了");
    EXPECT_EQ(toString(NeedKind::food), "NeedKind.food");
    EXPECT_EQ(toString(NeedKind::water), "NeedKind.water");
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(NeedKind::food), 0);
    EXPECT_EQ(static_cast<int>(NeedKind::water), 1);
}

}  // namespace
}  // namespace kibbo
