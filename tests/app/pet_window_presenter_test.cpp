/*
 * Replays short lists of pet and hide/show steps on a presenter wired to fakes, then compares the
 * recorded window calls, the count of hiddenChanged callbacks and the presenter's own idea of
 * visibility with the expected ones. Pet steps change a local flag that the presenter reads
 * through a callback and then ask for a sync, while hide and show go through setHidden alone. Each
 * case gets a new loop, journal and presenter, so no state carries over.
 */
#include "app/pet_window/pet_window_presenter.h"

#include "core/async/manual_loop.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// One step of what happens to the pet window: the current pet comes or goes, or the
// user hides or shows it.
enum class Step { petShown, petGone, hide, show };

struct VisibilityCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> windowCalls;  // show/hide, in order
    int trayRefreshes;
};

class PetWindowPresenterVisibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(PetWindowPresenterVisibility, ShowsTheWindowExactlyWhenAPetIsThereAndNotHidden) {
    ManualLoop loop;
    test::Journal journal;
    test::FakeWindow window(journal, "window");
    test::FakeClipSurface surface(journal);
    bool hasPet = false;
    int trayRefreshes = 0;
    // The callbacks capture locals by reference, so those locals are declared first and outlive
    // the presenter.
    PetWindowPresenter presenter(window, surface,
                                 {.hasCurrentPet = [&] { return hasPet; },
                                  .currentClip = [] { return nullptr; },
                                  .hiddenChanged = [&] { ++trayRefreshes; }});
    for (Step step : GetParam().steps) {
        switch (step) {
            case Step::petShown:
                // The flag changes before the sync, which would otherwise see the previous pet
                // state.
                hasPet = true;
                presenter.syncVisibility();
                break;
            case Step::petGone:
                hasPet = false;
                presenter.syncVisibility();
                break;
            case Step::hide:
                presenter.setHidden(true);
                break;
            case Step::show:
                presenter.setHidden(false);
                break;
        }
    }
    loop.runUntilIdle();
    // The whole journal is compared, so a repeated show fails as surely as a missing one.
    EXPECT_EQ(journal, GetParam().windowCalls);
    EXPECT_EQ(trayRefreshes, GetParam().trayRefreshes);
    EXPECT_EQ(presenter.visible(), window.visible);
}

// In APetSwitchWhileHiddenStaysHidden the pet gives window.show, hide gives window.hide and one
// refresh, and the two pet steps after it add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PetWindowPresenterVisibility,
    testing::Values(
        VisibilityCase{"NoPetNoWindow", {Step::petGone}, {}, 0},
        VisibilityCase{"APetShowsItOnce", {Step::petShown, Step::petShown}, {"window.show"}, 0},
        VisibilityCase{"HidingAndShowingAgain",
                       {Step::petShown, Step::hide, Step::show},
                       {"window.show", "window.hide", "window.show"},
                       2},
        VisibilityCase{"APetSwitchWhileHiddenStaysHidden",
                       {Step::petShown, Step::hide, Step::petGone, Step::petShown},
                       {"window.show", "window.hide"},
                       1},
        VisibilityCase{"HiddenBeforeAnyPetNeverShows", {Step::hide, Step::petShown}, {}, 1},
        VisibilityCase{"ThePetGoingHidesIt",
                       {Step::petShown, Step::petGone},
                       {"window.show", "window.hide"},
                       0}),
    [](const testing::TestParamInfo<VisibilityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo
