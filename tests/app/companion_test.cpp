/*
 * Runs a real Companion, with real stores for needs, stats and voices in a temporary directory,
 * against fakes of the stage, walks, window, displays and voice player. Time moves only when a
 * test advances the manual loop, and chance comes from a scripted list that yields 0 once empty,
 * so delays can be checked to the second. A typical test sets the wall clock, puts a pet on the
 * stage with showing(), then sends pointer, drag or panel events and counts what the fakes
 * recorded. The panel is played by the far end of the same window channel.
 */
#include "app/pet_window/companion.h"

#include "app/pet_window/voices.h"
#include "companion_fakes.h"
#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;
using test::FakeDisplays;
using test::FakeMover;
using test::FakeStage;
using test::FakeVoicePlayer;
using test::FakeWalks;
using test::ScopedEnv;
using test::ScriptedRandom;
using test::TempDir;
using Lines = std::vector<std::string>;

// 2026-01-05 at hh:mm UTC (the tests run with TZ=UTC).
WallTime at(int hour, int minute = 0) {
    return WallTime(std::chrono::milliseconds(1767571200000)) + std::chrono::hours(hour) +
           std::chrono::minutes(minute);
}

// A draw that randomUnit reads as `unit`.
std::uint64_t unitDraw(double unit) {
    // A unit of 0.5 becomes 2^63. The unit must stay below 1, since 2^64 does not fit the result
    // type.
    return static_cast<std::uint64_t>(unit * 0x1.0p64);
}

std::size_t count(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class CompanionTest : public ::testing::Test {
  protected:
    CompanionTest() {
        // 14:00: no meal or drink is due for an hour.
        _loop.setWallClock(at(14));
        // Keeps the method names only, in order of arrival, and answers null so that calls from
        // the companion complete.
        _hudEnd.setHandler([this](std::string method, Json) {
            _hudCalls.push_back(method);
            return readyFuture(Json(nullptr));
        });
    }

    // A pet with exactly these actions; a person for the species girl, boy and
    // anime.
    PetPtr pet(const std::string& id, std::vector<std::string> actions,
               Species species = Species::cat) const {
        auto p = std::make_shared<Pet>();
        p->id = id;
        p->name = id;
        p->species = species;
        p->dir = _dir / id;
        p->cover = "cover.png";
        p->actions = std::move(actions);
        return p;
    }
    PetPtr cat() const {
        return pet("cat", {"stand", "walk", "sleep", "feed", "play", "act_cute"});
    }

    Companion& make() {
        // Builds the companion in place; a second call would destroy the first one. Hooks are
        // flattened to "pet kind" strings so that a test can compare whole lists.
        _companion.emplace(Companion::Parts{
            .hudTransport = _petEnd,
            .mover = _mover,
            .needs = _needs,
            .onInteracted = [this](
                                std::string petId,
                                std::string kind) { _interactions.push_back(petId + " " + kind); },
            .onVoiceChanged =
                [this](std::string petId, std::string voice) {
                    _voiceChanges.push_back(petId + " " + voice);
                },
            .stage = _stage,
            .stats = _stats,
            .voicePlayer = _player,
            .voiceStore = _voiceStore,
            .walks = _walks,
            .displays = _displays,
            .random = _random,
        });
        return *_companion;
    }
    // The companion with `p` on the desktop, standing.
    Companion& showing(PetPtr p) {
        // The companion has to exist before the pet is shown, so that it hears the stage's
        // notification. Tests that need another hour set the wall clock before this call.
        Companion& c = make();
        _stage.show(std::move(p));
        _loop.flush();
        return c;
    }
    // The keys the companion asked the stage to play that are `key`.
    std::size_t asked(const std::string& key) const { return count(_stage.asked, key); }
    bool roamed() const { return asked("walk") + asked("sleep") > 0; }

    // First of the fields, so the time zone is in force before the stores and the companion are
    // built and the hours given to at() are local hours.
    ScopedEnv _tz{"TZ", "UTC0", true};
    ManualLoop _loop;
    TempDir _dir;
    WindowChannelRegistry _channels;
    // Two ends of one channel in a shared registry: the companion talks through the first, and the
    // tests invoke panel events on the second.
    WindowChannelTransport _petEnd{_channels, "kibbo/hud", "0"};
    WindowChannelTransport _hudEnd{_channels, "kibbo/hud", "1"};
    Lines _hudCalls;
    FakeMover _mover;
    NeedsStore _needs{_dir.path()};
    StatsStore _statsStore{_dir.path()};
    StatsKeeper _stats{_statsStore, [] {}, _loop};
    FakeStage _stage;
    FakeVoicePlayer _player;
    VoiceStore _voiceStore{_dir.path()};
    FakeWalks _walks;
    FakeDisplays _displays;
    // Copies share one queue through a pointer, so draws taken by the companion's source come off
    // the same list that the test fills.
    ScriptedRandom _random;
    Lines _interactions;
    Lines _voiceChanges;
    // Last of the fields, so it is destroyed first, while the fakes and stores it was given are
    // still alive.
    std::optional<Companion> _companion;
};

// --- roaming
// ------------------------------------------------------------------------------

struct RoamCase {
    std::string name;
    // When false, no nap draw is scripted and `unit` goes unused; a surplus draw would be taken as
    // the length and shift the values after it.
    bool withSleep;
    int hour;
    double unit;  // the draw that decides between a nap and a walk
    std::string expected;
};

class CompanionRoam : public CompanionTest, public ::testing::WithParamInterface<RoamCase> {};

TEST_P(CompanionRoam, NapsOrWalksAfterTheRoamDelay) {
    const RoamCase& c = GetParam();
    _loop.setWallClock(at(c.hour));
    // The delay (180 + 20 s), then the nap's chance (pets with "sleep" only),
    // then its length.
    for (std::uint64_t delay : {20, 0}) {
        // Two rounds are scripted, with delays of 180 + 20 = 200 s and 180 + 0 = 180 s. The values
        // must be pushed in the order they are drawn.
        _random.values->push_back(delay);
        if (c.withSleep) {
            _random.values->push_back(unitDraw(c.unit));
        }
        // The same draw serves both outcomes: 2 + 3 = 5 minutes of nap, or 8 + 3 = 11 s of walk.
        _random.values->push_back(3);  // a nap of 5 min, a walk of 11 s
    }
    showing(c.withSleep ? cat() : pet("dog", {"stand", "walk", "feed"}));

    _loop.advance(199s);
    EXPECT_FALSE(roamed());
    _loop.advance(1s);
    EXPECT_EQ(_stage.currentAction, c.expected);
    if (c.expected == "walk") {
        EXPECT_EQ(_walks.durations, std::vector<Duration>{11s});
        // The fake never ends a walk by time, so the 11 s have to be ended by hand.
        _walks.end();
        _loop.flush();
        EXPECT_EQ(_stage.currentAction, "stand") << "it stands when the walk ends";
    } else {
        _loop.advance(5min - 1s);
        EXPECT_EQ(_stage.currentAction, "sleep");
        _loop.advance(1s);
        EXPECT_EQ(_stage.currentAction, "stand") << "it wakes after the nap";
    }
    // The second roam starts 180 s into this span. Its nap of 5 minutes is still running at the
    // end, and its walk is not ended, so the count is exactly 2.
    _loop.advance(360s);
    EXPECT_EQ(asked(c.expected), 2u) << "standing again schedules the next roam";
}

// The cases sit on the thresholds. By day a draw of 0.6 naps and 0.59 walks, while at night 0.2 is
// enough for a nap. The same 0.2 naps at 6 and walks at 7, which fixes the end of the night. Names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanionRoam,
    ::testing::Values(RoamCase{"ByDayANapFromSixTenths", true, 14, 0.6, "sleep"},
                      RoamCase{"ByDayAWalkBelowIt", true, 14, 0.59, "walk"},
                      RoamCase{"AtNightANapFromTwoTenths", true, 23, 0.2, "sleep"},
                      RoamCase{"SixInTheMorningIsNight", true, 6, 0.2, "sleep"},
                      RoamCase{"SevenIsDay", true, 7, 0.2, "walk"},
                      RoamCase{"APetWithoutSleepAlwaysWalks", false, 23, 0.99, "walk"}),
    [](const auto& info) { return info.param.name; });

TEST_F(CompanionTest, NoRoamWhileThePointerRestsOnThePet) {
    // A pet without a coaxing action stays standing under the pointer, so only the pointer can be
    // what holds the roam back for 30 minutes, ten times the 180 s delay that a draw of 0 gives.
    Companion& c = showing(pet("plain", {"stand", "walk", "sleep"}));
    c.petEnter();
    _loop.advance(30min);
    EXPECT_FALSE(roamed()) << "each attempt tries again later";
    c.petExit();
    _loop.advance(361s);
    EXPECT_TRUE(roamed());
}

TEST_F(CompanionTest, NoRoamWhileThePanelShows) {
    Companion& c = showing(pet("plain", {"stand", "walk", "sleep"}));
    c.petEnter();
    _loop.advance(300ms);
    ASSERT_TRUE(c.presenter().shown());
    c.petExit();
    // Without this message the panel would hide soon after the pointer left the pet, and roaming
    // would resume.
    _hudEnd.invoke("hudHover", Json{{"inside", true}});  // the pointer moved onto the panel
    _loop.advance(30min);
    EXPECT_TRUE(c.presenter().shown());
    EXPECT_FALSE(roamed());
}

TEST_F(CompanionTest, AChangeWhileStandingKeepsThePendingRoam) {
    showing(cat());
    _loop.advance(100s);
    _stage.notify();  // e.g. a rescan of the pets
    // 100 + 80 = 180 s, the delay for a draw of 0. Had the notification restarted the timer, the
    // roam would come only at 280 s.
    _loop.advance(80s);
    EXPECT_TRUE(roamed());
}

TEST_F(CompanionTest, NoRoamWhileAPetIsBeingAdopted) {
    showing(cat());
    // Assigned without a notification, so the companion must look at the library state when the
    // roam is due, not when it was scheduled.
    _stage.libraryState = _stage.libraryState.preparing("dog");
    _loop.advance(30min);
    EXPECT_FALSE(roamed());
}

// --- walks, drags and hiding
// -----------------------------------------------------------

TEST_F(CompanionTest, ADragMidWalkStopsItAndThePetStandsOnce) {
    Companion& c = showing(cat());
    _loop.advance(180s);
    ASSERT_TRUE(_walks.walking());
    // While "stand" is held, the current action is still "walk" although the walk has been
    // stopped. Both the drag and the ended walk could then ask for "stand"; the count of 1 below
    // shows that only one of them does.
    _stage.hold = true;  // the stand clip takes its time to come up
    c.dragStarted();
    EXPECT_FALSE(_walks.walking());
    EXPECT_TRUE(c.presenter().busy());
    _loop.flush();  // the old walk's continuation resumes while the pet still walks
    _stage.startHeld();
    EXPECT_EQ(_stage.currentAction, "stand");
    EXPECT_EQ(asked("stand"), 1u);
    EXPECT_EQ(_interactions, Lines{"cat drag"});
    c.dragEnded();
    EXPECT_FALSE(c.presenter().busy());
}

TEST_F(CompanionTest, AWalkSupersededWhileItsClipStartsDoesNotWalkOnTheSpot) {
    Companion& c = showing(cat());
    // The roam's "walk" request now stays pending, so the drag arrives between asking for the clip
    // and moving the window.
    _stage.hold = true;
    _loop.advance(180s);
    ASSERT_EQ(_stage.heldCount(), 1u);
    c.dragStarted();  // still standing: nothing to stop yet
    EXPECT_EQ(asked("stand"), 0u);
    // Cleared before the release, so that the "stand" which follows the late walk clip starts at
    // once instead of being held too.
    _stage.hold = false;
    _stage.startHeld();  // the walk clip comes up late
    _loop.flush();
    EXPECT_TRUE(_walks.durations.empty()) << "the window never moves";
    EXPECT_EQ(_stage.currentAction, "stand");
}

TEST_F(CompanionTest, TheUsersWalkLastsTwentySecondsAndSilencesTheVoice) {
    Companion& c = showing(cat());
    // Drops what showing the pet may have recorded, leaving only the calls caused by the walk.
    _player.calls.clear();
    Future<void> done = c.userAction("walk");
    _loop.flush();
    EXPECT_EQ(_walks.durations, std::vector<Duration>{20s});
    EXPECT_EQ(_player.calls, Lines{"stop"});
    EXPECT_FALSE(done.isReady());
    _walks.end();
    _loop.flush();
    EXPECT_TRUE(done.isReady());
    EXPECT_EQ(_stage.currentAction, "stand");
}

TEST_F(CompanionTest, HidingStopsEverythingAndShowingRoamsAgain) {
    Companion& c = showing(cat());
    _loop.advance(180s);
    ASSERT_TRUE(_walks.walking());
    c.setHidden(true);
    _loop.flush();
    EXPECT_FALSE(_walks.walking());
    EXPECT_EQ(_stage.currentAction, "stand");
    EXPECT_TRUE(c.presenter().busy());
    _loop.advance(30min);
    EXPECT_EQ(asked("walk"), 1u) << "no roam while hidden";
    c.setHidden(false);
    EXPECT_FALSE(c.presenter().busy());
    // Showing again starts a fresh delay of 180 s. The second walk is never ended, so no third can
    // follow within the 360 s.
    _loop.advance(360s);
    EXPECT_EQ(asked("walk"), 2u);
}

// --- hovering and coaxing
// --------------------------------------------------------------

TEST_F(CompanionTest, HoveringTwiceWithinHalfAMinuteCoaxesOnce) {
    // The hover delay is 300 ms, so the first coaxing comes at 0.3 s. The second hover is due at
    // 20.6 s, too early, and the third at 31.6 s, which is 31.3 s after the first. The refused
    // hover must not restart the half minute, or the third would be refused as well.
    Companion& c = showing(cat());
    c.petEnter();
    _loop.advance(299ms);
    EXPECT_EQ(asked("act_cute"), 0u);
    _loop.advance(1ms);
    EXPECT_EQ(asked("act_cute"), 1u);
    _stage.endClip();
    c.petExit();
    _loop.advance(20s);
    c.petEnter();
    _loop.advance(1s);
    EXPECT_EQ(asked("act_cute"), 1u);
    c.petExit();
    _loop.advance(10s);
    c.petEnter();
    _loop.advance(1s);
    EXPECT_EQ(asked("act_cute"), 2u) << "30 s after the first coaxing";
}

TEST_F(CompanionTest, HoveringANappingPetWakesItToCoax) {
    *_random.values = {0, unitDraw(0.9), 0};  // a nap of 2 min
    // The script gives a delay of 180 s, then 0.9, which is a nap by day, then the shortest nap.
    Companion& c = showing(cat());
    _loop.advance(180s);
    ASSERT_EQ(_stage.currentAction, "sleep");
    c.petEnter();
    _loop.advance(300ms);
    EXPECT_EQ(_stage.currentAction, "act_cute");
    // This is the one "stand" counted below: waking goes straight to "act_cute", and the nap
    // timer, due within the 5 minutes, must be gone. The pointer still rests on the pet, so no
    // roam interferes.
    _stage.endClip();
    _loop.advance(5min);
    EXPECT_EQ(asked("stand"), 1u) << "the cancelled nap timer plays nothing more";
}

TEST_F(CompanionTest, CoaxingNeverStartsWhileAWalkIsInFlight) {
    Companion& c = showing(cat());
    // The two knobs split the start of a walk into phases: the clip is requested, the clip runs
    // but the window stands still, and the window moves. In the first two walking() is false, so
    // it alone cannot tell that a walk is under way.
    _stage.hold = true;
    _walks.holdStart = true;
    c.userAction("walk");
    c.petEnter();
    _loop.advance(1s);
    EXPECT_EQ(asked("act_cute"), 0u) << "while the walk clip is being started";
    _stage.hold = false;
    _stage.startHeld();
    _loop.flush();
    ASSERT_FALSE(_walks.walking());
    // Leaving and entering again starts a new hover delay; the earlier one has already run out
    // without coaxing.
    c.petExit();
    c.petEnter();
    _loop.advance(1s);
    EXPECT_EQ(asked("act_cute"), 0u) << "between the walk clip's start and the first move";
    _walks.begin();
    _walks.end();
    _loop.flush();
    c.petExit();
    c.petEnter();
    _loop.advance(1s);
    EXPECT_EQ(asked("act_cute"), 1u);
}

TEST_F(CompanionTest, APersonCoaxesWithActCoyAndHasNoSatiety) {
    // Both clips are present, so the choice of "act_coy" must come from the species and not from
    // what the pet happens to have.
    Companion& c = showing(pet("girl", {"stand", "act_coy", "act_cute"}, Species::girl));
    c.petEnter();
    _loop.advance(300ms);
    EXPECT_EQ(asked("act_coy"), 1u);
    EXPECT_EQ(asked("act_cute"), 0u);
    ASSERT_TRUE(c.view());
    EXPECT_EQ(c.view()->satiety(), std::nullopt);
    EXPECT_FALSE(_stats.eats());
}

TEST_F(CompanionTest, APetWithoutACoaxingActionOnlyShowsThePanel) {
    Companion& c = showing(pet("plain", {"stand", "walk"}));
    c.petEnter();
    _loop.advance(300ms);
    // The list is empty, not merely free of coaxing clips: the hover asks the stage for nothing.
    EXPECT_EQ(_stage.asked, Lines{});
    EXPECT_EQ(count(_hudCalls, "hudShow"), 1u);
}

// --- needs and the speech bubble
// ----------------------------------------------------------

TEST_F(CompanionTest, AnOpenNeedIsSaidForTenSecondsAndAFeedingClosesIt) {
    // Set before the companion is built, so that its first check, 60 s later, falls at 08:31 with
    // a meal due.
    _loop.setWallClock(at(8, 30));
    Companion& c = showing(cat());
    _loop.advance(60s);
    ASSERT_TRUE(c.need());
    EXPECT_EQ(c.speech().text(), "我饿了，想吃饭~");
    EXPECT_EQ(asked("act_cute"), 1u) << "and it coaxes";
    EXPECT_EQ(c.view()->status(), "想吃饭了");
    _loop.advance(10s);
    EXPECT_EQ(c.speech().text(), std::nullopt);

    _stage.endClip();
    _loop.advance(1791s);  // to 09:01:01, just after the check 1800 s after the first
    ASSERT_EQ(c.speech().text(), "我饿了，想吃饭~") << "said again after half an hour";
    // No loop run follows, so the bubble, the need and the stored time must all change within the
    // call. The clock has not moved either, which is why the served time can be compared with
    // now() exactly.
    c.userAction("feed");
    EXPECT_EQ(c.speech().text(), std::nullopt) << "the feeding closes it at once";
    EXPECT_FALSE(c.need());
    EXPECT_EQ(c.view()->status(), "状态很好");
    EXPECT_EQ(_needs.lastServed(), _loop.now());
    _loop.advance(25min);
    EXPECT_FALSE(c.need()) << "the slot was served";
}

TEST_F(CompanionTest, APetThatDoesNotEatIsNeverReminded) {
    _loop.setWallClock(at(8, 30));
    // Without "feed" the pet does not eat. The hour from 08:30 covers 08:31, when the cat above
    // gets hungry.
    Companion& c = showing(pet("doll", {"stand", "act_cute"}));
    _loop.advance(1h);
    EXPECT_FALSE(c.need());
    EXPECT_EQ(c.speech().text(), std::nullopt);
}

TEST_F(CompanionTest, ShowingAgainSaysTheSameNeedOnlyAfterHalfAnHour) {
    _loop.setWallClock(at(8, 30));
    Companion& c = showing(cat());
    _loop.advance(60s);
    ASSERT_TRUE(c.speech().text());
    c.setHidden(true);
    EXPECT_EQ(c.speech().text(), std::nullopt) << "hiding clears the bubble";
    _loop.advance(10min);
    c.setHidden(false);
    EXPECT_EQ(c.speech().text(), std::nullopt) << "the same need, said 10 min ago";
    c.setHidden(true);
    // Said at 08:31, asked again at 08:41 and then at 09:01. Exactly 30 minutes are enough, and
    // the need is said on showing, with no further wait.
    _loop.advance(20min);
    c.setHidden(false);
    EXPECT_EQ(c.speech().text(), "我饿了，想吃饭~");
}

TEST_F(CompanionTest, ANeedThatChangedWhileHiddenIsSaidAtOnce) {
    _loop.setWallClock(at(9, 58));
    Companion& c = showing(cat());
    _loop.advance(60s);
    ASSERT_EQ(c.speech().text(), "我饿了，想吃饭~");
    c.setHidden(true);
    // Only 5 minutes have passed since the meal was mentioned, so the half hour holds back a
    // repeat of the same need, not a different one.
    _loop.advance(5min);  // 10:04: the water slot opened
    c.setHidden(false);
    EXPECT_EQ(c.speech().text(), "口渴了，想喝水~");
}

// --- user actions, voices and the panel
// ----------------------------------------------------

TEST_F(CompanionTest, AUserActionCountsPlaysAndSaysALine) {
    // The path has to match the pet's directory plus "voices" and the voice's id. With a single
    // "play" line, the draw of 0 picks it.
    const std::string soft = _dir / "cat/voices/soft";
    std::filesystem::create_directories(soft);
    test::writeFile(soft + "/play-1.wav", "RIFF");
    auto voiced = std::make_shared<Pet>(*cat());
    voiced->voices = {{"soft", "柔和"}};
    Companion& c = showing(voiced);
    c.chooseVoice("soft");
    EXPECT_EQ(_voiceChanges, Lines{"cat soft"});

    _hudEnd.invoke("hudAction", Json{{"key", "play"}});  // a button of the panel
    // The button press travels over the window channel and takes effect once the loop runs.
    _loop.flush();
    EXPECT_EQ(_stage.currentAction, "play");
    EXPECT_EQ(_interactions, Lines{"cat play"});
    EXPECT_EQ(_stats.current()->todayInteractions(), 1);
    EXPECT_EQ(_player.plays(), Lines{soft + "/play-1.wav"});

    c.userAction("dance");
    _loop.flush();
    EXPECT_EQ(_interactions.size(), 1u) << "an action the pet lacks is nothing";
}

TEST_F(CompanionTest, TheLibrarysChoiceGoesThroughTheCompanion) {
    Companion& c = showing(cat());
    Voices voices(_voiceStore, c);
    // The cat is on the desktop while the dog is muted, so the choice must be kept under the given
    // id. No voice is stored as "off".
    voices.choose("dog", std::nullopt);
    EXPECT_EQ(voices.choices(), (VoiceChoices{{"dog", "off"}}));
    EXPECT_EQ(_voiceChanges, Lines{"dog off"});
}

TEST_F(CompanionTest, ThePanelShowsBesideThePetAndFollowsTheStats) {
    Companion& c = showing(pet("plain", {"stand", "walk", "feed"}));
    c.petEnter();
    _loop.advance(300ms);
    ASSERT_EQ(_hudCalls, Lines{"hudShow"});
    // A change in the stats sends an update to the open panel, not a second "hudShow".
    _stats.tick();
    _loop.flush();
    EXPECT_EQ(_hudCalls, (Lines{"hudShow", "hudUpdate"}));

    c.petExit();  // the pointer (100, 100) lies far from the pet and the panel
    _loop.advance(600ms);
    EXPECT_FALSE(c.presenter().shown());
    EXPECT_EQ(_hudCalls.back(), "hudHide");
}

TEST_F(CompanionTest, ThePanelStaysWhileThePointerIsOverIt) {
    Companion& c = showing(pet("plain", {"stand", "walk", "feed"}));
    c.petEnter();
    _loop.advance(300ms);
    c.petExit();
    _displays.cursor = {_mover.frame.x + 10, _mover.frame.y - 100};  // on the panel above
    // Twice the 600 ms after which the panel hides, so one postponement is not enough: the pointer
    // must be looked at again. No hover message is sent here; the position on the display alone
    // keeps the panel open.
    _loop.advance(1200ms);
    EXPECT_TRUE(c.presenter().shown());
    _displays.cursor = {0, 0};
    _loop.advance(600ms);
    EXPECT_FALSE(c.presenter().shown());
}

TEST_F(CompanionTest, AfterShutdownNothingStarts) {
    Companion& c = showing(cat());
    _player.calls.clear();
    Future<void> done = c.shutdown();
    _loop.flush();
    EXPECT_TRUE(done.isReady());
    EXPECT_EQ(_hudCalls, Lines{"hudHide"});
    EXPECT_EQ(_player.calls, Lines{"stop"});
    // Half past eight would open a meal for this cat. The empty list of requests below then covers
    // roaming, coaxing and feeding together.
    _loop.setWallClock(at(8, 30));
    _loop.advance(2h);
    c.petEnter();
    c.userAction("feed");
    c.chooseVoice("soft");
    _loop.advance(1s);
    EXPECT_EQ(_stage.asked, Lines{});
    EXPECT_EQ(c.speech().text(), std::nullopt);
    EXPECT_TRUE(_voiceStore.all().empty());
}

}  // namespace
}  // namespace kibbo
