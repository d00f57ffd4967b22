/*
 * Tests PetWindowController on real pet folders and a real settings.json in a temporary directory,
 * with clip preparation and playback replaced by fakes. The work runs on a ManualLoop, so it moves
 * on when a test flushes or advances the loop, and a time limit passes without real waiting. Three
 * records hold what comes out: announced has the states sent through the hook, adoptions the
 * adopted calls, and seen the state and busy flag at each notification. Tests usually boot over a
 * saved state, act, settle the future, and compare these records with the calls the fakes
 * received.
 */
#include "app/pet_window/pet_window_controller.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

// The matte cache: answers at once with "<clip>.kibmat", fails, or hangs until the test
// finishes the preparation.
class FakePreparer {
  public:
    // hang leaves a promise in _pending for finish(), which gives the timeout and busy cases a
    // preparation that stays open.
    enum class Outcome { ready, fail, hang };

    Future<std::string> prepare(std::string clip) {
        calls.push_back(clip);
        auto outcome = outcomes.find(clip);
        if (outcome == outcomes.end() || outcome->second == Outcome::ready) {
            return readyFuture(clip + ".kibmat");
        }
        if (outcome->second == Outcome::fail) {
            return failedFuture<std::string>(
                std::make_exception_ptr(std::runtime_error("cannot decode " + clip)));
        }
        Promise<std::string> pending;
        // The map keeps a copy of the promise so that finish() can complete the future returned
        // here. A second hang of the same clip replaces the first, which finish() can then no
        // longer reach.
        _pending.insert_or_assign(clip, pending);
        return pending.future();
    }

    // Completes the hanging preparation of `clip` as a late result would.
    void finish(const std::string& clip) { _pending.at(clip).complete(clip + ".kibmat"); }

    std::map<std::string, Outcome> outcomes;  // by clip file; ready when absent
    Lines calls;                              // every clip file asked for, in order

  private:
    std::map<std::string, Promise<std::string>> _pending;
};

class FakePlayer : public ClipPlayer {
  public:
    // Two std::function objects cannot be compared, so a play keeps only whether a callback came
    // with it. That makes the defaulted == possible and still tells one-shot clips, which get an
    // end callback, from looping ones.
    struct Play {
        std::string file;
        bool loop = false;
        bool hasOnEnd = false;
        friend bool operator==(const Play&, const Play&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Play& p) {
            return out << p.file << (p.loop ? " loop" : " once") << (p.hasOnEnd ? " onEnd" : "");
        }
    };

    Future<void> play(std::string preparedFile, bool loop, std::function<void()> onEnd) override {
        // The callback must be looked at here, before it is moved into _onEnd below. A play that
        // then fails is recorded too.
        plays.push_back({preparedFile, loop, static_cast<bool>(onEnd)});
        if (failure) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error(*failure)));
        }
        _onEnd = std::move(onEnd);
        return readyFuture();
    }

    // The last one-shot clip reaches its last frame.
    void end() { std::exchange(_onEnd, nullptr)(); }

    std::vector<Play> plays;
    std::optional<std::string> failure;  // every play fails with this text

  private:
    // Empty while a looping clip plays and after end(), which takes the callback out before
    // calling it, so that a play started from inside the callback can store a new one. A failed
    // play leaves the earlier callback in place.
    std::function<void()> _onEnd;
};

// What a listener sees at one notification.
struct Seen {
    std::string state;
    bool busy = false;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
        return out << s.state << (s.busy ? " busy" : "");
    }
};

// States are compared through their text, so a mismatch prints readably and a history of states
// fits in Lines.
std::string text(const LibraryState& state) {
    return state.toString();
}

// Everything is public because the parameter tables reach into the fixture from lambdas outside
// it. Member order matters: the paths need temp, the controller needs the library, settings, fakes
// and records above it, and listening, declared after the controller, is destroyed before it.
class PetWindowControllerTest : public testing::Test {
  public:
    // The members, controller included, are built before this body runs, so the packages reach the
    // disk after the controller exists but before a test boots it.
    PetWindowControllerTest() {
        fs::create_directories(data);
        for (const char* id : {"a", "b", "c"}) {
            addPet(id);
        }
        // Its pet.json promises feed but feed.mp4 is absent, so the package is listed among the
        // pets yet counts as incomplete, although its stand clip exists.
        addPet("broken", "feed.mp4");
    }

    // A built-in package `<pets>/<id>` that can stand, walk and feed, with every file
    // but `missing`. Only existence is tested, so the files are empty.
    void addPet(const std::string& id, const std::string& missing = "") {
        const std::string dir = pets + "/" + id;
        fs::create_directories(dir);
        // The pieces around id supply its JSON quotes: id a gives {"schema":1,"id":"a","name":"N"
        // and so on. The actions name all three clips whichever file is left out, which is what
        // makes a package incomplete.
        writeFile(dir + "/pet.json",
                  R"({"schema":1,"id":")" + id +
                      R"(","name":"N","species":"cat","origin":"builtin",)"
                      R"("cover":"cover.png","actions":["stand","walk","feed"]})");
        for (const char* file : {"cover.png", "stand.mp4", "walk.mp4", "feed.mp4"}) {
            if (file != missing) {
                writeFile(dir + "/" + file, "");
            }
        }
    }

    // key is both the action's key and the stem of the file name: a and stand give
    // pets/a/stand.mp4, and the fake preparation turns that into stand.mp4.kibmat.
    std::string clip(const std::string& id, const std::string& key) const {
        return pets + "/" + id + "/" + key + ".mp4";
    }
    // Standing loops and so carries no end callback; this is the play expected wherever a pet
    // comes to rest.
    FakePlayer::Play standing(const std::string& id) const {
        return {clip(id, "stand") + ".kibmat", true, false};
    }
    // settings.json as text, or none without the file.
    std::optional<std::string> saved() const {
        if (!fs::exists(settings.file())) {
            return std::nullopt;
        }
        return text(settings.load());
    }

    // Boots over a settings.json holding (current, adopted).
    void bootWith(std::optional<std::string> current, std::vector<std::string> adopted) {
        // The file exists from here on, so a test that must prove nothing was saved removes it
        // first and checks that it stays away.
        settings.save(LibraryState(std::move(current), std::move(adopted)));
        Future<void> booted = controller.boot();
        loop.flush();
        // value() throws if boot failed, so no test goes on from a controller that did not boot.
        booted.value();
    }
    // Runs the loop until nothing is left to do now and gives `f`, which must be done.
    template <class T>
    Future<T> settle(Future<T> f) {
        loop.flush();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(f.isReady());
        return f;
    }

    // The state hook. It records first, so a state whose sending fails or hangs is still in
    // announced; announceFails is asked before holdPreparing.
    Future<void> announce(LibraryState state) {
        announced.push_back(text(state));
        if (announceFails && announceFails(state)) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("window gone")));
        }
        // Holds one state only: the flag is cleared at once, and the promise stays in held so that
        // its future remains pending for the rest of the test.
        if (holdPreparing && state.preparingPetId()) {
            holdPreparing = false;
            held.emplace_back();
            return held.back().future();
        }
        return readyFuture();
    }

    // Starts adopting c and leaves it preparing, its clip not yet asked for: the library
    // window has not taken the preparing state yet, so busy() is still clear.
    void leaveCPreparing() {
        holdPreparing = true;
        // The future is dropped because this adoption is never finished: it waits in the hook,
        // before the clip is requested.
        controller.adopt("c");
        loop.flush();
        ASSERT_EQ(controller.state().preparingPetId(), "c");
        ASSERT_FALSE(controller.busy());
    }

    // Declared first, so it is destroyed last and outlives the objects that may still have work on
    // it.
    ManualLoop loop;
    TempDir temp;
    std::string pets = temp / "pets";
    std::string data = temp / "data";
    PetLibrary library{pets, temp / "installed"};
    SettingsStore settings{data};
    FakePreparer preparer;
    FakePlayer player;
    Lines announced;  // every state sent through the state hook
    std::function<bool(const LibraryState&)> announceFails;
    bool holdPreparing = false;       // the next state with a preparing pet hangs in the hook
    std::vector<Promise<void>> held;  // the calls left hanging
    std::vector<std::pair<std::string, bool>> adoptions;  // the adopted hook's calls
    PetWindowController controller{
        library,
        settings,
        [this](std::string file) { return preparer.prepare(std::move(file)); },
        player,
        [this](std::string id, bool newlyAdopted) { adoptions.emplace_back(id, newlyAdopted); },
        [this](LibraryState state) { return announce(std::move(state)); }};
    std::vector<Seen> seen;
    std::function<void()> onNotify;  // runs in the listener, for faults
    Subscription listening = controller.addListener([this] {
        // Stored before onNotify runs, so a notification whose listener throws is still counted.
        seen.push_back({text(controller.state()), controller.busy()});
        if (onNotify) {
            onNotify();
        }
    });
    LogCapture log;
};

// --- boot ---

TEST_F(PetWindowControllerTest, BootWithoutSettingsShowsNothingAndStillSendsTheState) {
    Future<void> booted = controller.boot();
    settle(booted).value();
    // These are a, b, c and broken: an incomplete package is still listed.
    EXPECT_EQ(controller.pets().size(), 4u);
    EXPECT_EQ(controller.currentPet(), nullptr);
    EXPECT_TRUE(preparer.calls.empty());
    EXPECT_TRUE(player.plays.empty());
    EXPECT_EQ(controller.action(), std::nullopt);
    EXPECT_EQ(announced, Lines{text(LibraryState())});
    EXPECT_EQ(seen, (std::vector<Seen>{{text(LibraryState()), false}}));
}

TEST_F(PetWindowControllerTest, BootShowsTheRememberedPetStanding) {
    bootWith("b", {"a", "b"});
    ASSERT_NE(controller.currentPet(), nullptr);
    EXPECT_EQ(controller.currentPet()->id, "b");
    EXPECT_EQ(player.plays, std::vector<FakePlayer::Play>{standing("b")});
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(announced, Lines{text(LibraryState("b", {"a", "b"}))});
}

TEST_F(PetWindowControllerTest, BootReplacesAGoneRememberedPetByTheFirstCompleteAdoptedOne) {
    // gone has no package and broken lacks a file, so the search passes both and takes c. It
    // follows the adopted list, where c comes before a, and the list itself keeps its unusable
    // entries.
    bootWith("gone", {"gone", "broken", "c", "a"});
    const LibraryState expected("c", {"gone", "broken", "c", "a"});
    EXPECT_EQ(text(controller.state()), text(expected));
    EXPECT_EQ(saved(), text(expected));
    EXPECT_EQ(player.plays, std::vector<FakePlayer::Play>{standing("c")});
    EXPECT_EQ(announced, Lines{text(expected)});
}

TEST_F(PetWindowControllerTest, BootReplacesAnIncompleteRememberedPet) {
    bootWith("broken", {"broken", "a"});
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"broken", "a"})));
}

TEST_F(PetWindowControllerTest, BootWithoutACompleteAdoptedPetHasNoCurrentPetAndKeepsTheList) {
    bootWith("gone", {"gone", "broken"});
    // With nothing to fall back on, the current pet is cleared and that is saved, but both ids
    // stay in the adopted list.
    const LibraryState expected(std::nullopt, {"gone", "broken"});
    EXPECT_EQ(text(controller.state()), text(expected));
    EXPECT_EQ(saved(), text(expected));
    EXPECT_TRUE(player.plays.empty());
    EXPECT_EQ(announced, Lines{text(expected)});
}

TEST_F(PetWindowControllerTest, BootWhoseStandClipFailsShowsTheNoticeAndStillSendsTheState) {
    preparer.outcomes[clip("a", "stand")] = FakePreparer::Outcome::fail;
    bootWith("a", {"a"});
    // boot() itself succeeded, as bootWith() would have thrown otherwise. The pet stays current
    // with a notice and no action, because no clip had started before.
    EXPECT_EQ(controller.failureText(), "「待机」准备失败");
    EXPECT_EQ(controller.action(), std::nullopt);
    EXPECT_EQ(announced, Lines{text(LibraryState("a", {"a"}))});
}

// --- playAction ---

struct DropCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to; the fixture comes in as
    // the argument instead.
    void (*setUp)(PetWindowControllerTest&);
    const char* key;
    friend void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }
};

class PlayActionDrop : public PetWindowControllerTest,
                       public testing::WithParamInterface<DropCase> {};

TEST_P(PlayActionDrop, DoesNothing) {
    GetParam().setUp(*this);
    // The records are copied after setUp, whose own boot and plays would otherwise count as
    // changes. A dropped call is not an error: its future finishes and value() does not throw.
    const Lines calls = preparer.calls;
    const auto plays = player.plays;
    const std::size_t notifications = seen.size();
    const std::optional<std::string> action = controller.action();

    Future<void> played = controller.playAction(GetParam().key);
    settle(played).value();
    EXPECT_EQ(preparer.calls, calls);
    EXPECT_EQ(player.plays, plays);
    EXPECT_EQ(seen.size(), notifications);
    EXPECT_EQ(controller.action(), action);
}

INSTANTIATE_TEST_SUITE_P(
    PetWindowControllerTest, PlayActionDrop,
    testing::Values(DropCase{"NoCurrentPet",
                             [](PetWindowControllerTest& t) { t.bootWith(std::nullopt, {}); },
                             "feed"},
                    DropCase{"CurrentPetNotInstalled",
                             [](PetWindowControllerTest& t) {
                                 t.bootWith("a", {"a"});
                                 // After the rescan the state still names a while currentPet() is
                                 // null, so this differs from having no current pet at all.
                                 fs::remove_all(t.pets + "/a");
                                 t.controller.rescan();
                             },
                             "feed"},
                    DropCase{"KeyThePetLacks",
                             [](PetWindowControllerTest& t) { t.bootWith("a", {"a"}); }, "dance"},
                    DropCase{"Busy",
                             [](PetWindowControllerTest& t) {
                                 // feed never finishes preparing, so busy() is still set when walk
                                 // is asked for.
                                 t.preparer.outcomes[t.clip("a", "feed")] =
                                     FakePreparer::Outcome::hang;
                                 t.bootWith("a", {"a"});
                                 t.controller.playAction("feed");
                                 t.loop.flush();
                             },
                             "walk"},
                    DropCase{"AnotherPetPreparing",
                             [](PetWindowControllerTest& t) {
                                 t.bootWith("a", {"a"});
                                 // busy() is clear here, so it is the preparing pet in the state
                                 // that has to make the controller drop the call.
                                 t.leaveCPreparing();
                             },
                             "feed"},
                    DropCase{"SameLoopingAction",
                             [](PetWindowControllerTest& t) {
                                 t.bootWith("a", {"a"});
                                 t.controller.playAction("walk");
                                 t.loop.flush();
                             },
                             "walk"}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(PetWindowControllerTest, PlayingAnActionPreparesItsClipAndStartsIt) {
    bootWith("a", {"a"});
    Future<void> played = controller.playAction("walk");
    // Read before the loop runs: busy has to be set inside the call, so that a second request made
    // straight after it is dropped.
    EXPECT_TRUE(controller.busy());
    settle(played).value();
    EXPECT_EQ(preparer.calls, (Lines{clip("a", "stand"), clip("a", "walk")}));
    EXPECT_EQ(player.plays.back(), (FakePlayer::Play{clip("a", "walk") + ".kibmat", true, false}));
    EXPECT_EQ(controller.action(), "walk");
    EXPECT_FALSE(controller.busy());
    // Listeners see the new action with busy already cleared.
    EXPECT_EQ(seen.back(), (Seen{text(LibraryState("a", {"a"})), false}));
}

TEST_F(PetWindowControllerTest, AOneShotActionPlaysAgainWhenAskedAgain) {
    bootWith("a", {"a"});
    settle(controller.playAction("feed")).value();
    settle(controller.playAction("feed")).value();
    // A one-shot play has loop false and an end callback, which brings the pet back to stand.
    // Asking twice gives two plays, whereas a looping action that is already on is dropped.
    const FakePlayer::Play feed{clip("a", "feed") + ".kibmat", false, true};
    EXPECT_EQ(player.plays, (std::vector<FakePlayer::Play>{standing("a"), feed, feed}));
}

TEST_F(PetWindowControllerTest, AOneShotClipReturnsToStandWhenItEnds) {
    bootWith("a", {"a"});
    settle(controller.playAction("feed")).value();
    EXPECT_EQ(controller.action(), "feed");
    // Calls the callback that play() stored; the flush after it lets the return to stand finish
    // before the checks.
    player.end();
    loop.flush();
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_EQ(player.plays.back(), standing("a"));
}

TEST_F(PetWindowControllerTest, AFailedReturnToStandIsLogged) {
    bootWith("a", {"a"});
    settle(controller.playAction("feed")).value();
    // Set after feed has started, so the throw hits the return to stand alone. end() hands back no
    // future, so the error has to show in the log.
    onNotify = [] { throw std::runtime_error("listener broke"); };
    player.end();
    loop.flush();
    EXPECT_EQ(log.linesOf("kibbo.pet_window"),
              Lines{"kibbo.pet_window: returning to stand failed: listener broke"});
}

struct ClipFault {
    const char* name;
    bool preparationFails;  // else the player refuses the prepared file
    friend void PrintTo(const ClipFault& c, std::ostream* out) { *out << c.name; }
};

class PlayActionFailure : public PetWindowControllerTest,
                          public testing::WithParamInterface<ClipFault> {};

TEST_P(PlayActionFailure, ShowsTheNoticeKeepsTheActionAndClearsBusy) {
    bootWith("a", {"a"});
    // The fault is set after boot, so the stand clip has already played and there is an earlier
    // action to keep.
    if (GetParam().preparationFails) {
        preparer.outcomes[clip("a", "feed")] = FakePreparer::Outcome::fail;
    } else {
        player.failure = "cannot open";
    }
    const std::size_t notifications = seen.size();
    settle(controller.playAction("feed")).value();
    EXPECT_EQ(controller.failureText(), "「吃饭」准备失败");
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_FALSE(controller.busy());
    // Listeners get a single notification for the whole failed attempt.
    EXPECT_EQ(seen.size(), notifications + 1);
    EXPECT_EQ(log.linesOf("kibbo.pet_window").size(), 1u);

    // The next clip that starts clears the notice.
    preparer.outcomes.clear();
    player.failure.reset();
    settle(controller.playAction("walk")).value();
    EXPECT_EQ(controller.failureText(), std::nullopt);
    EXPECT_EQ(controller.action(), "walk");
}

INSTANTIATE_TEST_SUITE_P(PetWindowControllerTest, PlayActionFailure,
                         testing::Values(ClipFault{"PreparationFails", true},
                                         ClipFault{"PlayerFails", false}),
                         [](const testing::TestParamInfo<ClipFault>& info) {
                             return std::string(info.param.name);
                         });

// --- the limit on one clip ---

TEST_F(PetWindowControllerTest, AStuckPreparationFailsAtTheLimitAndItsLateResultStartsNothing) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("a", "feed")] = FakePreparer::Outcome::hang;
    Future<void> played = controller.playAction("feed");
    // The limit is 55 s, so this stops at 54 s with the clip still pending, and the next second
    // reaches the limit exactly.
    loop.advance(PetWindowController::kPrepareTimeout - seconds(1));
    EXPECT_FALSE(played.isReady());
    EXPECT_TRUE(controller.busy());
    loop.advance(seconds(1));
    ASSERT_TRUE(played.isReady());
    played.value();
    EXPECT_EQ(controller.failureText(), "「吃饭」准备失败");
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_FALSE(controller.busy());

    preparer.finish(clip("a", "feed"));
    loop.flush();
    // The one play is from boot: the late file for feed must not start once the failure has been
    // reported.
    EXPECT_EQ(player.plays, std::vector<FakePlayer::Play>{standing("a")});
    EXPECT_EQ(controller.action(), "stand");
}

// --- adopt ---

TEST_F(PetWindowControllerTest, AdoptingANewPetShowsItSavesAndReportsIt) {
    bootWith("a", {"a"});
    // Only seen is cleared; announced keeps the state from boot, which is why it has three entries
    // below and seen has two.
    seen.clear();
    settle(controller.adopt("b")).value();
    const LibraryState adopted("b", {"a", "b"});
    EXPECT_EQ(text(controller.state()), text(adopted));
    EXPECT_EQ(saved(), text(adopted));
    EXPECT_EQ(controller.currentPet()->id, "b");
    EXPECT_EQ(player.plays.back(), standing("b"));
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_EQ(adoptions, (std::vector<std::pair<std::string, bool>>{{"b", true}}));
    // While b is prepared, a stays current and the adopted list is unchanged; b joins the list
    // only with the switch itself.
    const LibraryState preparing("a", {"a"}, "b");
    EXPECT_EQ(announced, (Lines{text(LibraryState("a", {"a"})), text(preparing), text(adopted)}));
    EXPECT_EQ(seen, (std::vector<Seen>{{text(preparing), false}, {text(adopted), false}}));
}

TEST_F(PetWindowControllerTest, AdoptingAPetAdoptedBeforeIsASwitch) {
    // b is already listed, so the hook gets false and the list keeps its order rather than moving
    // b to the end.
    bootWith("a", {"b", "a"});
    settle(controller.adopt("b")).value();
    EXPECT_EQ(text(controller.state()), text(LibraryState("b", {"b", "a"})));
    EXPECT_EQ(adoptions, (std::vector<std::pair<std::string, bool>>{{"b", false}}));
}

TEST_F(PetWindowControllerTest, AdoptionClearsTheFailureNotice) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("a", "feed")] = FakePreparer::Outcome::fail;
    settle(controller.playAction("feed")).value();
    ASSERT_NE(controller.failureText(), std::nullopt);
    settle(controller.adopt("b")).value();
    EXPECT_EQ(controller.failureText(), std::nullopt);
}

TEST_F(PetWindowControllerTest, AdoptingTheCurrentPetOnlySendsTheStateAgain) {
    bootWith("a", {"a"});
    // With the file gone, a save would bring it back, so saved() giving none shows that there was
    // no save.
    fs::remove(settings.file());
    const std::size_t notifications = seen.size();
    settle(controller.adopt("a")).value();
    EXPECT_EQ(announced, (Lines{text(LibraryState("a", {"a"})), text(LibraryState("a", {"a"}))}));
    EXPECT_EQ(preparer.calls, Lines{clip("a", "stand")});
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(seen.size(), notifications);
    EXPECT_TRUE(adoptions.empty());
}

struct RefusedAdoption {
    const char* name;
    void (*setUp)(PetWindowControllerTest&);
    const char* petId;
    const char* code;
    friend void PrintTo(const RefusedAdoption& c, std::ostream* out) { *out << c.name; }
};

class AdoptRefusal : public PetWindowControllerTest,
                     public testing::WithParamInterface<RefusedAdoption> {};

TEST_P(AdoptRefusal, FailsWithItsCodeAndChangesNothing) {
    bootWith("a", {"a"});
    // Unlike in the drop cases, the test does the booting, so setUp only adds the obstacle. The
    // snapshots come after it, since leaving c preparing announces a state of its own.
    GetParam().setUp(*this);
    const LibraryState before = controller.state();
    const std::size_t announcements = announced.size();

    Future<void> adopted = controller.adopt(GetParam().petId);
    settle(adopted);
    try {
        adopted.value();
        ADD_FAILURE() << "adopt succeeded";
    } catch (const AdoptError& e) {
        EXPECT_EQ(e.code(), GetParam().code);
        EXPECT_EQ(e.message(), "");
        // An empty message still leaves its colon and space, so the code busy reads
        // AdoptError(busy: ).
        EXPECT_EQ(std::string(e.what()), "AdoptError(" + std::string(GetParam().code) + ": )");
    }
    EXPECT_EQ(text(controller.state()), text(before));
    EXPECT_EQ(announced.size(), announcements);
    EXPECT_TRUE(adoptions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PetWindowControllerTest, AdoptRefusal,
    testing::Values(
        RefusedAdoption{"UnknownPet", [](PetWindowControllerTest&) {}, "nobody", "unknown_pet"},
        RefusedAdoption{"IncompletePackage", [](PetWindowControllerTest&) {}, "broken",
                        "missing_assets"},
        RefusedAdoption{"ClipBeingPrepared",
                        [](PetWindowControllerTest& t) {
                            t.preparer.outcomes[t.clip("a", "feed")] = FakePreparer::Outcome::hang;
                            t.controller.playAction("feed");
                            t.loop.flush();
                        },
                        "b", "busy"},
        RefusedAdoption{"AnotherPetPreparing",
                        [](PetWindowControllerTest& t) { t.leaveCPreparing(); }, "b", "busy"},
        RefusedAdoption{"ItselfPreparing", [](PetWindowControllerTest& t) { t.leaveCPreparing(); },
                        "c", "busy"}),
    [](const testing::TestParamInfo<RefusedAdoption>& info) {
        return std::string(info.param.name);
    });

TEST_F(PetWindowControllerTest, ThePetBeingPreparedIsVisibleAndAFailureClearsIt) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("b", "stand")] = FakePreparer::Outcome::hang;
    Future<void> adopted = controller.adopt("b");
    loop.flush();
    const LibraryState preparing("a", {"a"}, "b");
    EXPECT_EQ(text(controller.state()), text(preparing));
    EXPECT_EQ(announced.back(), text(preparing));
    // The clip has been asked for by now, so busy() is set, unlike after leaveCPreparing(), which
    // stops one step earlier.
    EXPECT_TRUE(controller.busy());
    EXPECT_EQ(saved(), text(LibraryState("a", {"a"})));  // the preparing pet is never saved

    loop.advance(PetWindowController::kPrepareTimeout);
    ASSERT_TRUE(adopted.isReady());
    try {
        adopted.value();
        ADD_FAILURE() << "adopt succeeded";
    } catch (const AdoptError& e) {
        EXPECT_EQ(e.code(), "prepare_failed");
        // This text fixes the limit at 55 s, so a change of kPrepareTimeout needs a change here
        // too.
        EXPECT_EQ(e.message(), "timed out after 55000 ms");
    }
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"a"})));
    EXPECT_EQ(announced.back(), text(LibraryState("a", {"a"})));
    EXPECT_EQ(controller.action(), "stand");
    EXPECT_FALSE(controller.busy());
    EXPECT_TRUE(adoptions.empty());

    // The late preparation shows nothing, and the controller takes new work.
    preparer.finish(clip("b", "stand"));
    loop.flush();
    EXPECT_EQ(player.plays, std::vector<FakePlayer::Play>{standing("a")});
    settle(controller.playAction("walk")).value();
    EXPECT_EQ(controller.action(), "walk");
}

TEST_F(PetWindowControllerTest, AFailedPreparationRaisesPrepareFailedWithItsText) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("b", "stand")] = FakePreparer::Outcome::fail;
    Future<void> adopted = controller.adopt("b");
    settle(adopted);
    try {
        adopted.value();
        ADD_FAILURE() << "adopt succeeded";
    } catch (const AdoptError& e) {
        EXPECT_EQ(e.code(), "prepare_failed");
        // The text of the preparer's exception becomes the message, and what() puts the code in
        // front of it.
        EXPECT_EQ(e.message(), "cannot decode " + clip("b", "stand"));
        EXPECT_EQ(std::string(e.what()),
                  "AdoptError(prepare_failed: cannot decode " + clip("b", "stand") + ")");
    }
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"a"})));
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(saved(), text(LibraryState("a", {"a"})));
}

TEST_F(PetWindowControllerTest, AStateHookFailureNeverLeavesThePetPreparing) {
    bootWith("a", {"a"});
    // Fails the first send of the adoption, and lets states without a preparing pet through.
    announceFails = [](const LibraryState& s) { return s.preparingPetId().has_value(); };
    Future<void> adopted = controller.adopt("b");
    settle(adopted);
    EXPECT_THROW(adopted.value(), std::runtime_error);
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"a"})));
    EXPECT_FALSE(controller.busy());

    announceFails = nullptr;
    // This retry would be refused as busy if the failed attempt had left b preparing.
    settle(controller.adopt("b")).value();
    EXPECT_EQ(text(controller.state()), text(LibraryState("b", {"a", "b"})));
}

TEST_F(PetWindowControllerTest, AStateHookFailureAfterAFailedPreparationStillClearsBusy) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("b", "stand")] = FakePreparer::Outcome::fail;
    // The reverse of the case before: the preparing state is sent, and the send that takes it back
    // fails. State and busy flag must be reset even so.
    announceFails = [](const LibraryState& s) { return !s.preparingPetId().has_value(); };
    Future<void> adopted = controller.adopt("b");
    settle(adopted);
    EXPECT_THROW(adopted.value(), std::runtime_error);
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"a"})));
    EXPECT_FALSE(controller.busy());
}

TEST_F(PetWindowControllerTest, AStateThatCannotBeSavedIsLoggedAndStillApplies) {
    bootWith("a", {"a"});
    fs::remove(settings.file());
    // A directory at the file's path makes the write fail, while the adoption in memory goes on.
    fs::create_directories(settings.file());  // a folder where the file belongs
    settle(controller.adopt("b")).value();
    EXPECT_EQ(text(controller.state()), text(LibraryState("b", {"a", "b"})));
    const Lines lines = log.linesOf("kibbo.pet_window");
    ASSERT_EQ(lines.size(), 1u);
    // The rest of the line is the text of the error, so only its start is compared.
    EXPECT_TRUE(lines[0].starts_with("kibbo.pet_window: settings save failed: ")) << lines[0];
}

// --- applySynced ---

TEST_F(PetWindowControllerTest, ASyncedPetThatIsNotInstalledKeepsTheCurrentPetButMergesLists) {
    bootWith("a", {"a"});
    settle(controller.applySynced(LibraryState("x", {"c", "x"}))).value();
    // The synced list comes first and the current pet is added at its end: c, x, then a. x stays
    // in the list although it has no package here.
    const LibraryState merged("a", {"c", "x", "a"});
    EXPECT_EQ(text(controller.state()), text(merged));
    EXPECT_EQ(saved(), text(merged));
    EXPECT_EQ(announced.back(), text(merged));
    EXPECT_EQ(preparer.calls, Lines{clip("a", "stand")});
    EXPECT_TRUE(log.linesOf("kibbo.pet_window").empty());
}

TEST_F(PetWindowControllerTest, ASyncedStateThatChangesNothingIsNeitherSavedNorSent) {
    bootWith("a", {"a", "b"});
    // The incoming a, b, a shrinks to a, b, which equals the state already held, so the removed
    // file must not come back.
    fs::remove(settings.file());
    const std::size_t notifications = seen.size();
    // The current pet joins the synced list; repeats in it count once.
    settle(controller.applySynced(LibraryState(std::nullopt, {"a", "b", "a"}))).value();
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"a", "b"})));
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(seen.size(), notifications);
}

// A switch that succeeds takes the list c, b as it stands. Nothing is appended, because b is now
// the current pet and is already in it.
TEST_F(PetWindowControllerTest, ASyncedSwitchAdoptsWithoutTheAdoptedHook) {
    bootWith("a", {"a"});
    settle(controller.applySynced(LibraryState("b", {"c", "b"}))).value();
    // The synced list stands: the pet that was current here is no longer listed.
    EXPECT_EQ(text(controller.state()), text(LibraryState("b", {"c", "b"})));
    EXPECT_EQ(saved(), text(LibraryState("b", {"c", "b"})));
    EXPECT_EQ(player.plays.back(), standing("b"));
    EXPECT_TRUE(adoptions.empty());
}

TEST_F(PetWindowControllerTest, ASyncedSwitchThatFailsIsLoggedAndTheListsStillMerge) {
    bootWith("a", {"a"});
    preparer.outcomes[clip("b", "stand")] = FakePreparer::Outcome::fail;
    settle(controller.applySynced(LibraryState("b", {"b"}))).value();
    // After the failed switch a is still current, so it is appended to the synced list: b, then a.
    // The error goes to the log and not into the future, whose value() does not throw.
    EXPECT_EQ(text(controller.state()), text(LibraryState("a", {"b", "a"})));
    EXPECT_EQ(log.linesOf("kibbo.pet_window").back(),
              "kibbo.pet_window: synced pet b not shown: AdoptError(prepare_failed: cannot "
              "decode " +
                  clip("b", "stand") + ")");
}

struct UnshownSyncedPet {
    const char* name;
    void (*setUp)(PetWindowControllerTest&);
    const char* petId;
    friend void PrintTo(const UnshownSyncedPet& c, std::ostream* out) { *out << c.name; }
};

class SyncedPetNotShown : public PetWindowControllerTest,
                          public testing::WithParamInterface<UnshownSyncedPet> {};

TEST_P(SyncedPetNotShown, OnlyMergesTheLists) {
    bootWith("a", {"a"});
    GetParam().setUp(*this);
    const std::string petId = GetParam().petId;
    settle(controller.applySynced(LibraryState(petId, {petId}))).value();
    EXPECT_EQ(controller.state().currentPetId(), "a");
    EXPECT_EQ(controller.state().adoptedPetIds(), (Lines{petId, "a"}));
    // The synced pet's stand clip must never have been requested: the switch is skipped up front,
    // not tried and then refused.
    for (const std::string& call : preparer.calls) {
        EXPECT_NE(call, clip(petId, "stand"));
    }
    // A switch that is tried and fails is logged; one that is skipped is not.
    EXPECT_TRUE(log.linesOf("kibbo.pet_window").empty());
}

INSTANTIATE_TEST_SUITE_P(
    PetWindowControllerTest, SyncedPetNotShown,
    testing::Values(UnshownSyncedPet{"Incomplete", [](PetWindowControllerTest&) {}, "broken"},
                    UnshownSyncedPet{"ClipBeingPrepared",
                                     [](PetWindowControllerTest& t) {
                                         t.preparer.outcomes[t.clip("a", "feed")] =
                                             FakePreparer::Outcome::hang;
                                         // b is installed and complete; the pending feed clip is
                                         // what keeps it from being shown.
                                         t.controller.playAction("feed");
                                         t.loop.flush();
                                     },
                                     "b"},
                    UnshownSyncedPet{"AnotherPetPreparing",
                                     [](PetWindowControllerTest& t) { t.leaveCPreparing(); }, "b"}),
    [](const testing::TestParamInfo<UnshownSyncedPet>& info) {
        return std::string(info.param.name);
    });

// --- rescan ---

TEST_F(PetWindowControllerTest, RescanAfterTheCurrentPackageIsGoneLeavesNoCurrentPet) {
    bootWith("a", {"a"});
    fs::remove_all(pets + "/a");
    const std::size_t notifications = seen.size();
    controller.rescan();
    EXPECT_EQ(controller.currentPet(), nullptr);
    // rescan() leaves the remembered id alone, where boot() would replace it, so currentPet() can
    // be null while the state still names a pet.
    EXPECT_EQ(controller.state().currentPetId(), "a");
    // b, c and broken remain.
    EXPECT_EQ(controller.pets().size(), 3u);
    EXPECT_EQ(seen.size(), notifications + 1);
}

TEST_F(PetWindowControllerTest, RescanFindsANewlyInstalledPet) {
    bootWith("a", {"a"});
    // Written after boot, so the rescan is what brings d into the controller's pets before it is
    // adopted.
    addPet("d");
    controller.rescan();
    settle(controller.adopt("d")).value();
    EXPECT_EQ(controller.currentPet()->id, "d");
}

}  // namespace
}  // namespace kibbo
