/*
 * Runs HudPresenter on a virtual clock and checks when it shows and hides the panel. Most cases
 * are scripts: each row's steps are fed to a PresenterRig, which writes every callback down with
 * its time, and the whole record is compared with the row. SlowPointer instead keeps the answer to
 * the pointer question open, so that a test can give it after new input, after dispose or after
 * the presenter is gone. Both fixtures declare the loop and the record before the presenter,
 * because its timers and callbacks use them until it is destroyed.
 */
#include "app/pet_window/hud_presenter.h"

#include "core/async/manual_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

using Events = std::vector<std::string>;

// A presenter on virtual time whose callbacks write "<ms> show" / "<ms> hide", and
// whose pointer test answers as `pointer` says at the moment it is asked.
class PresenterRig {
  public:
    enum class Pointer { away, over, fails };

    // Comes first because members are destroyed in reverse order: the presenter below goes before
    // the loop its timers run on.
    ManualLoop loop;
    Events events;
    // Read when the presenter asks, not when a step sets it, so "away" during a hide delay takes
    // effect at the next check.
    Pointer pointer = Pointer::away;
    int pointerQueries = 0;
    // The callbacks capture `this` and touch the members above, so those have to be built before
    // the presenter and outlive it.
    HudPresenter presenter{{
        .onShow = [this] { note("show"); },
        .onHide = [this] { note("hide"); },
        .pointerOverPetOrPanel = [this] { return askPointer(); },
    }};

    // Runs one step of a script: "pet+", "pet-", "hud+", "hud-", "close", "busy+",
    // "busy-", "dispose", "over", "away", "fails" (the pointer's answer from now on) or
    // "wait <ms>".
    void step(const std::string& s) {
        if (s == "pet+") {
            presenter.petEnter();
        } else if (s == "pet-") {
            presenter.petExit();
        } else if (s == "hud+") {
            presenter.hudEnter();
        } else if (s == "hud-") {
            presenter.hudExit();
        } else if (s == "close") {
            presenter.close();
        } else if (s == "busy+" || s == "busy-") {
            presenter.setBusy(s == "busy+");
        } else if (s == "dispose") {
            presenter.dispose();
        } else if (s == "over" || s == "away" || s == "fails") {
            // Only changes what later queries answer; the presenter is not told.
            pointer = s == "over" ? Pointer::over : s == "away" ? Pointer::away : Pointer::fails;
        } else if (s.starts_with("wait ")) {
            // Skips the five characters of "wait ", so "wait 299" advances 299 ms. Text that is
            // not a number makes stoi throw.
            loop.advance(milliseconds(std::stoi(s.substr(5))));
        } else {
            // A misspelt step fails the test; skipped silently, it would leave a row that checks
            // something else.
            throw std::invalid_argument("unknown step " + s);
        }
        // Lets answers already queued arrive before the next step, without moving the clock. Two
        // steps with no wait between them therefore carry the same time.
        loop.flush();
    }

  private:
    void note(const std::string& what) {
        events.push_back(std::to_string(duration_cast<milliseconds>(loop.elapsed()).count()) + " " +
                         what);
        // A callback that reads shown() must already see the new state, so this is checked from
        // inside the callback.
        EXPECT_EQ(presenter.shown(), what == "show") << "shown is set before the callback runs";
    }
    Future<bool> askPointer() {
        ++pointerQueries;
        if (pointer == Pointer::fails) {
            // The failure travels in the future and is not thrown out of the callback, so the
            // presenter meets it where it would meet the answer.
            return failedFuture<bool>(std::make_exception_ptr(std::runtime_error("no pointer")));
        }
        return readyFuture(pointer == Pointer::over);
    }
};

struct ScriptRow {
    const char* name;
    std::vector<std::string> steps;
    Events events;
};

// One test per row; the row's name becomes part of the test's name.
class HudPresenterScript : public testing::TestWithParam<ScriptRow> {};

TEST_P(HudPresenterScript, ShowsAndHidesOnTime) {
    PresenterRig rig;
    for (const std::string& s : GetParam().steps) {
        rig.step(s);
        // The show delay and the hide check must not run side by side: after each step at most one
        // timer is left.
        EXPECT_LE(rig.loop.pendingTimers(), 1u) << "after " << s;
    }
    // Lets a timer still running fire, so a row also proves that nothing further happens.
    // "reEnteringRestartsTheDelay" ends its steps at 250 ms and gets its "550 show" only here.
    rig.step("wait 10000");
    EXPECT_EQ(rig.events, GetParam().events);
    // A dispose while shown writes no hide, so the last event alone would say "shown"; disposed()
    // corrects that.
    const bool lastShown = !rig.events.empty() && rig.events.back().ends_with("show");
    EXPECT_EQ(rig.presenter.shown(), lastShown && !rig.presenter.disposed());
}

// The times follow from a 300 ms show delay and a 600 ms hide delay. Leaving the panel at 400
// hides at 1000. With the pointer still over, a leave at 300 is checked at 900 and 1500, the
// answer turns to away at 1600, and the check at 2100 hides. After a close, the pointer has to
// leave before a new entry counts: the pet is left and entered again at 400, which shows at 700.
// Ending busy at 1300 shows at 1600 without a new "pet+", as the pointer never left the pet.
INSTANTIATE_TEST_SUITE_P(
    Rows, HudPresenterScript,
    testing::Values(
        ScriptRow{"passingOverShowsNothing", {"pet+", "wait 299", "pet-"}, {}},
        ScriptRow{"restingShowsAfter300", {"pet+", "wait 300"}, {"300 show"}},
        ScriptRow{"reEnteringRestartsTheDelay",
                  {"pet+", "wait 200", "pet-", "wait 50", "pet+"},
                  {"550 show"}},
        ScriptRow{"panelKeepsIt", {"pet+", "wait 300", "pet-", "wait 100", "hud+"}, {"300 show"}},
        ScriptRow{"leavingThePanelForTheDesktopHides600Later",
                  {"pet+", "wait 300", "pet-", "hud+", "wait 100", "hud-"},
                  {"300 show", "1000 hide"}},
        ScriptRow{"leavingThePanelBackOntoThePetKeepsIt",
                  {"pet+", "wait 300", "pet-", "hud+", "wait 100", "hud-", "wait 500", "pet+"},
                  {"300 show"}},
        ScriptRow{"thePanelAloneDoesNotShowIt", {"hud+", "wait 1000"}, {}},
        // A leave that never reached the presenter: the real pointer decides, every 600 ms.
        ScriptRow{"pointerStillOverKeepsCheckingEvery600",
                  {"over", "pet+", "wait 300", "pet-", "wait 1300", "away"},
                  {"300 show", "2100 hide"}},
        ScriptRow{"aFailedPointerQueryHides",
                  {"fails", "pet+", "wait 300", "pet-"},
                  {"300 show", "900 hide"}},
        ScriptRow{"closeOnThePetHidesAtOnceAndStaysClosed",
                  {"pet+", "wait 300", "close", "wait 100", "pet+", "hud+", "hud-", "wait 2000"},
                  {"300 show", "300 hide"}},
        ScriptRow{"afterCloseLeavingAndReturningShowsAgain",
                  {"pet+", "wait 300", "close", "wait 100", "pet-", "pet+"},
                  {"300 show", "300 hide", "700 show"}},
        ScriptRow{"closeOnThePanelClearsWhenThePanelIsLeft",
                  {"pet+", "wait 300", "pet-", "hud+", "close", "hud-", "pet+"},
                  {"300 show", "300 hide", "600 show"}},
        ScriptRow{"walkingHidesAtOnceAndEndingShowsAgain",
                  {"pet+", "wait 300", "busy+", "wait 1000", "busy-"},
                  {"300 show", "300 hide", "1600 show"}},
        ScriptRow{"busyWhileWaitingShowsNothing", {"pet+", "wait 200", "busy+"}, {}},
        ScriptRow{"anUnchangedBusyDoesNotRestartTheDelay",
                  {"pet+", "wait 200", "busy-", "wait 100"},
                  {"300 show"}},
        ScriptRow{"disposeCancelsAPendingShow", {"pet+", "wait 200", "dispose", "pet+"}, {}},
        ScriptRow{
            "disposeWhileShownCallsNoHide", {"pet+", "wait 300", "dispose", "pet-"}, {"300 show"}}),
    [](const testing::TestParamInfo<ScriptRow>& info) { return info.param.name; });

// The dispose row looks at shown() only after a further ten seconds; here it has to be false
// straight after dispose.
TEST(HudPresenter, DisposedIsNotShown) {
    PresenterRig rig;
    rig.step("pet+");
    rig.step("wait 300");
    rig.step("dispose");
    EXPECT_FALSE(rig.presenter.shown());
    EXPECT_TRUE(rig.presenter.disposed());
}

// The pointer's answer arrives late; whatever happened meanwhile wins.
class SlowPointer : public testing::Test {
  protected:
    ManualLoop loop;
    Events events;
    // One open promise per question, in the order asked. The presenter holds the matching future,
    // and the test decides when it is completed.
    std::vector<Promise<bool>> asked;
    // Held by pointer so that a test can destroy or replace the presenter while a question is
    // open.
    std::unique_ptr<HudPresenter> presenter =
        std::make_unique<HudPresenter>(HudPresenter::Callbacks{
            .onShow = [this] { events.push_back("show"); },
            .onHide = [this] { events.push_back("hide"); },
            .pointerOverPetOrPanel =
                [this] {
                    asked.emplace_back();
                    return asked.back().future();
                },
        });

    // Shows the panel, leaves it and lets the hide timer ask the pointer once.
    void showThenLeave() {
        // The helper runs twice in one test, so it compares with the count so far.
        const std::size_t before = asked.size();
        presenter->petEnter();
        loop.advance(milliseconds(300));
        presenter->petExit();
        loop.advance(milliseconds(600));
        ASSERT_EQ(asked.size(), before + 1);
    }
};

// The question is open when the pet is entered again. Its answer "not over" describes the time
// before that, and acting on it would hide the panel under the pointer. The 5000 ms show that no
// later hide follows either.
TEST_F(SlowPointer, AnAnswerOvertakenByNewInputIsIgnored) {
    showThenLeave();
    presenter->petEnter();
    asked[0].complete(false);
    loop.advance(milliseconds(5000));
    EXPECT_EQ(events, (Events{"show"}));
    EXPECT_TRUE(presenter->shown());
}

TEST_F(SlowPointer, AnAnswerAfterDisposeOrDestructionDoesNothing) {
    showThenLeave();
    presenter->dispose();
    asked[0].complete(false);
    loop.flush();
    EXPECT_EQ(events, (Events{"show"}));

    // The second presenter shows silently and would hide as "late hide", so a new entry in the
    // record could only come from an answer that still got through.
    presenter = std::make_unique<HudPresenter>(
        HudPresenter::Callbacks{.onShow = [] {},
                                .onHide = [this] { events.push_back("late hide"); },
                                .pointerOverPetOrPanel =
                                    [this] {
                                        asked.emplace_back();
                                        return asked.back().future();
                                    }});
    showThenLeave();
    // Destroyed with the question open; the answer that follows must not reach the dead presenter.
    presenter.reset();
    asked.back().complete(false);
    loop.flush();
    EXPECT_EQ(events, (Events{"show"}));
}

}  // namespace
}  // namespace kibbo
