/*
 * Checks StatsKeeper, which holds the characters' records in memory, advances the current one with
 * time and writes them through a StatsStore. The fixture counts completed saves and listener
 * notifications separately, because a change can cause one without the other. Time comes from a
 * manual loop, so ageing is exact, and the file is checked by loading it through a new store.
 */
#include "app/pet_window/stats_keeper.h"

#include "core/async/manual_loop.h"
#include "core/async/timer.h"
#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using test::exists;
using test::fileContent;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

class StatsKeeperTest : public ::testing::Test {
  protected:
    StatsKeeperTest() { std::filesystem::create_directories(data); }

    // Built on first use, so that a test can put a stats file in place before the keeper exists.
    StatsKeeper& keeper() {
        if (!_keeper) {
            _keeper.emplace(
                store, [this] { ++saves; }, loop);
            _listening = _keeper->addListener([this] { ++notifications; });
        }
        return *_keeper;
    }
    // The record of `id` as the file holds it.
    std::optional<PetStats> onDisk(const std::string& id) {
        const PetStats* s = nullptr;
        StatsById all = StatsStore(data).load();
        s = findStats(all, id);
        // Copied out, because `s` points into `all`, which ends with this function.
        return s != nullptr ? std::optional<PetStats>(*s) : std::nullopt;
    }

    // Fixes the local time zone, on which the midnight test depends. It comes before the loop so
    // that it is in force for everything made after it.
    ScopedEnv tz{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3", true};
    ManualLoop loop;  // Monday 2026-01-05 10:00 local
    TempDir dir;
    std::string data = dir / "data";
    StatsStore store{data};
    int saves = 0;
    int notifications = 0;

  private:
    std::optional<StatsKeeper> _keeper;
    // Declared after `_keeper`, so the subscription is dropped before the keeper it belongs to.
    Subscription _listening;
};

TEST_F(StatsKeeperTest, StartsWithNoCurrentCharacter) {
    EXPECT_EQ(keeper().currentId(), std::nullopt);
    EXPECT_EQ(keeper().current(), std::nullopt);
    EXPECT_TRUE(keeper().eats());
    EXPECT_EQ(saves, 0);
}

TEST_F(StatsKeeperTest, SelectingANewCharacterCreatesAndWritesAFreshRecord) {
    keeper().select("cat", true);
    const PetStats fresh = PetStats::fresh(loop.now());
    EXPECT_EQ(keeper().current(), fresh);
    EXPECT_EQ(onDisk("cat"), fresh);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(StatsKeeperTest, SelectingAKnownCharacterAdvancesItsRecord) {
    const PetStats old = PetStats::fresh(loop.now() - hours(6));
    store.save({{"dog", old}, {"cat", PetStats::fresh(loop.now())}});
    keeper().select("dog", true);
    // Six hours have passed since the record was made. Selecting brings it up to now, but the
    // start of the companionship must not move.
    const PetStats expected = advanceStats(old, loop.now(), true);
    EXPECT_EQ(keeper().current(), expected);
    EXPECT_EQ(keeper().current()->companionStartedAt(), old.companionStartedAt());
    EXPECT_EQ(onDisk("dog"), expected);
    EXPECT_EQ(keeper().all().front().first, "dog") << "the file's order is kept";
}

TEST_F(StatsKeeperTest, SelectingNoneClearsAndSilencesInteractAndTick) {
    keeper().select("cat", true);
    keeper().select(std::nullopt, true);
    EXPECT_EQ(notifications, 2) << "selecting none notifies too";
    EXPECT_EQ(keeper().current(), std::nullopt);
    keeper().interact("feed");
    keeper().tick();
    EXPECT_EQ(notifications, 2);
    // The one save is from selecting "cat"; selecting none writes nothing.
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(keeper().all().size(), 1u) << "records are never removed";
}

struct InteractCase {
    std::string name;
    std::string kind;
    bool eats;
    double satiety;
};

class StatsKeeperInteract : public StatsKeeperTest,
                            public ::testing::WithParamInterface<InteractCase> {};

TEST_P(StatsKeeperInteract, AppliesTheInteractionAndSaves) {
    const InteractCase& c = GetParam();
    keeper().select("cat", c.eats);
    // A millisecond of hunger at 100/24 per hour is about 0.000001, well inside the 1e-3 tolerance
    // below.
    loop.advance(milliseconds(1));
    keeper().interact(c.kind);
    ASSERT_TRUE(keeper().current());
    EXPECT_EQ(keeper().current()->intimacy(), 51);
    EXPECT_EQ(keeper().current()->todayInteractions(), 1);
    EXPECT_NEAR(keeper().current()->satiety(), c.satiety, 1e-3);
    // One save and one notification come from select(), the second of each from interact().
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(onDisk("cat"), keeper().current());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatsKeeperInteract,
                         ::testing::Values(InteractCase{"Feed", "feed", true, 80},
                                           InteractCase{"Pet", "pet", true, 50},
                                           InteractCase{"FeedANonEater", "feed", false, 80}),
                         [](const auto& info) { return info.param.name; });

struct TickCase {
    std::string name;
    bool eats;
    double satiety;
    double health;
    int minutes;  // ticks, one a minute
    int writes;
};

class StatsKeeperTick : public StatsKeeperTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(StatsKeeperTick, WritesOnlyWhenTheScreenWouldChange) {
    const TickCase& c = GetParam();
    store.save(
        {{"cat",
          PetStats::fresh(loop.now()).copyWith({.satiety = c.satiety, .health = c.health})}});
    keeper().select("cat", c.eats);
    // Selecting saves and notifies by itself, so the counts start again here to cover the ticks
    // alone.
    saves = 0;
    notifications = 0;
    Timer ticks = Timer::periodic(
        minutes(1), [this] { keeper().tick(); }, loop);
    loop.advance(minutes(c.minutes));
    EXPECT_EQ(saves, c.writes);
    EXPECT_EQ(notifications, c.minutes) << "every tick notifies";
    // The record in memory moves on with every tick, even when nothing is written.
    EXPECT_EQ(keeper().current()->updatedAt(), loop.now());
}

// Over fifty minutes satiety's rounded value drops at 7.2, 21.6 and 36 minutes, and next at 50.4,
// so there are 3 writes. Healing from 50 passes a half at 6, 18, 30, 42 and 54 minutes, which
// makes 5.
INSTANTIATE_TEST_SUITE_P(
    Rates, StatsKeeperTick,
    ::testing::Values(
        // Resting at its bounds: nothing visible ever changes.
        TickCase{"NonEaterAtFullHealth", false, 50, 100, 1, 0},
        TickCase{"NonEaterAtFullHealthForAnHour", false, 50, 100, 60, 0},
        // 100/24 per hour: satiety's rounded value moves at 7.2 min, then every 14.4 min.
        TickCase{"EaterFirstMinute", true, 50, 100, 1, 0},
        TickCase{"EaterFiftyMinutes", true, 50, 100, 50, 3},
        // Health regains 5 per hour: its rounded value moves every 12 minutes.
        TickCase{"NonEaterHealing", false, 50, 50, 60, 5}),
    [](const auto& info) { return info.param.name; });

TEST_F(StatsKeeperTest, TheTickWritesWhenTheDayChanges) {
    // Nothing visible changes for this non-eater as the hours pass, so the day's interaction
    // count, going from 1 to 0 at midnight, is the only reason to write.
    keeper().select("cat", false);
    keeper().interact("pet");
    saves = 0;
    // 2026-01-05 10:00 local: 14 hours to midnight.
    loop.advance(hours(14) - minutes(1));
    keeper().tick();
    EXPECT_EQ(saves, 0);
    loop.advance(minutes(1));
    keeper().tick();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(onDisk("cat")->todayInteractions(), 0);
}

TEST_F(StatsKeeperTest, AClockGoingBackKeepsTheValues) {
    keeper().select("cat", true);
    const PetStats before = *keeper().current();
    // The record is now three hours ahead of the clock. Its values stay, but its time moves back
    // too, so later ageing counts from the new time.
    loop.setWallClock(loop.now() - hours(3));
    keeper().tick();
    EXPECT_EQ(keeper().current()->satiety(), before.satiety());
    EXPECT_EQ(keeper().current()->health(), before.health());
    EXPECT_EQ(keeper().current()->updatedAt(), loop.now());
}

TEST_F(StatsKeeperTest, ApplySyncedWithNothingDoesNothing) {
    keeper().select("cat", true);
    saves = notifications = 0;
    keeper().applySynced({});
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(notifications, 0);
}

TEST_F(StatsKeeperTest, ApplySyncedWithoutTheCurrentIdStoresAsGiven) {
    keeper().select("cat", true);
    saves = notifications = 0;
    // Thirty hours old, so any ageing would show. A character that is not current is stored
    // untouched and catches up when it is selected.
    const PetStats dog = PetStats::fresh(loop.now() - hours(30));
    keeper().applySynced({{"dog", dog}});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(onDisk("dog"), dog) << "not advanced";
    ASSERT_EQ(keeper().all().size(), 2u);
    EXPECT_EQ(keeper().all()[1].first, "dog");
}

TEST_F(StatsKeeperTest, ApplySyncedAdvancesTheCurrentRecordAtOnce) {
    keeper().select("cat", false);
    saves = notifications = 0;
    const PetStats cat = PetStats::fresh(loop.now() - hours(2)).copyWith({.health = 40});
    const PetStats dog = PetStats::fresh(loop.now() - hours(3));
    keeper().applySynced({{"dog", dog}, {"cat", cat}});
    EXPECT_EQ(keeper().current(), advanceStats(cat, loop.now(), false));
    // The synced record is two hours old with health 40; regaining 5 an hour brings it to 50.
    EXPECT_NEAR(keeper().current()->health(), 50, 1e-9);
    EXPECT_EQ(onDisk("dog"), dog);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(StatsKeeperTest, AFailedSaveIsLoggedAndNotReported) {
    LogCapture log;
    // Made before the file is blocked, so that the obstacle is met by the save and not while the
    // keeper is being built.
    keeper();
    // A folder where the file should go makes every write fail.
    std::filesystem::create_directories(data + "/stats.json/x");
    keeper().select("cat", true);
    EXPECT_EQ(saves, 0);
    // Listeners hear of the change although the save callback was not called.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(keeper().current(), PetStats::fresh(loop.now())) << "memory stays authoritative";
    const auto lines = log.linesOf("kibbo.stats");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("kibbo.stats: stats save failed: ")) << lines[0];

    // The next change tries again.
    std::filesystem::remove_all(data + "/stats.json");
    keeper().interact("pet");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(onDisk("cat"), keeper().current());
}

TEST_F(StatsKeeperTest, AnUnreadableFileStartsEveryoneFresh) {
    writeFile(data + "/stats.json", "{");
    keeper().select("cat", true);
    // The broken file is set aside under another name, so the fresh record does not overwrite it.
    EXPECT_TRUE(exists(data + "/stats.json.bad"));
    EXPECT_EQ(keeper().current(), PetStats::fresh(loop.now()));
}

TEST(SameOnScreen, ComparesWhatTheHudShows) {
    const TimePoint t = TimePoint(milliseconds(1767603600000));
    // 49.6 and 50.4 both round to 50 and look the same, while 49.4 rounds to 49. The time of the
    // last update is not compared.
    const PetStats a = PetStats::fresh(t).copyWith({.satiety = 49.6});
    EXPECT_TRUE(sameOnScreen(a, a.copyWith({.satiety = 50.4, .updatedAt = t + hours(1)})));
    EXPECT_FALSE(sameOnScreen(a, a.copyWith({.satiety = 49.4})));
    EXPECT_FALSE(sameOnScreen(a, a.copyWith({.health = 99.4})));
    EXPECT_FALSE(sameOnScreen(a, a.copyWith({.intimacy = 51})));
    EXPECT_FALSE(sameOnScreen(a, a.copyWith({.todayInteractions = 1})));
    EXPECT_FALSE(sameOnScreen(a, a.copyWith({.interactionDay = t})));
    // Satiety, day and update time are set to match `a`, which leaves the start of the
    // companionship, an hour later, as the difference.
    EXPECT_FALSE(sameOnScreen(
        a, PetStats::fresh(t + hours(1))
               .copyWith({.satiety = 49.6, .interactionDay = a.interactionDay(), .updatedAt = t})));
}

}  // namespace
}  // namespace kibbo
