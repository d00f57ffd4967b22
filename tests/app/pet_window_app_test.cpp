/*
 * Drives PetWindowApp on a manually pumped loop against fakes, and checks two pure frame
 * calculations and the menu item builders directly. The fixture wires callbacks that append short
 * strings to event logs, so a test acts on the stage, the mover, the walk or the app, flushes the
 * loop, and compares whole logs in order. Asynchronous steps are finished by the test itself: a
 * drag through a promise, a frame read through the mover's held requests, a menu through scripted
 * answers. That lets a test look at the state in the middle of an operation, or end the view
 * there. Many tests close by checking that the click-through hold count is back at zero, whichever
 * way the operation ended.
 */
#include "app/pet_window/pet_window_app.h"

#include "app/pet_window/pet_frames.h"
#include "companion_fakes.h"
#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using Events = std::vector<std::string>;

// The id doubles as the name, so a test tells pets apart by one string.
PetPtr makePet(std::string id, std::vector<std::string> actions,
               std::vector<PetVoice> voices = {}) {
    auto pet = std::make_shared<Pet>();
    pet->id = std::move(id);
    pet->name = pet->id;
    pet->actions = std::move(actions);
    pet->voices = std::move(voices);
    return pet;
}

// A window facility whose drag waits for the test, or fails.
class DragWindow : public test::FakeWindow {
  public:
    using FakeWindow::FakeWindow;
    // With dragFailure set, the returned future has already failed and no promise is made.
    // Otherwise each call replaces the promise, so a test completes the latest drag only.
    Future<void> startDragging() override {
        if (dragFailure) {
            return test::failWith<void>(*dragFailure);
        }
        drag.emplace();
        return drag->future();
    }
    // Empty until startDragging has run without a failure, so a test may dereference it only after
    // starting a drag.
    std::optional<Promise<void>> drag;
    std::optional<std::string> dragFailure;
};

// The menu as the user answers it: one scripted answer per level, in order; the levels
// it was shown are kept.
struct ScriptedMenu {
    // One entry per opened level: where it opened and the items it offered. Two entries mean the
    // user went from the top level into a submenu.
    struct Shown {
        Point position;
        std::vector<PetMenuItem> items;
    };
    // An entry of nullopt is a dismissal. Running out of entries answers nullopt as well, so a
    // script that is too short ends the menu instead of blocking it.
    std::deque<std::optional<std::string>> answers;
    std::vector<Shown> shown;
    std::function<void()> whileOpen;  // runs as each level opens
    // Fails each level as it opens. The level is still recorded and whileOpen still runs, because
    // both happen before this flag is looked at.
    bool fail = false;

    // The returned function captures this, so the ScriptedMenu must stay in place for as long as
    // the app may open a menu. Answers, whileOpen and fail are read at the time a level opens,
    // which lets tests set them after make().
    PetMenuLevel level() {
        return [this](Point position, std::vector<PetMenuItem> items) {
            shown.push_back({position, std::move(items)});
            // Runs after the level is recorded and before any answer exists, so it sees the app as
            // it is while the menu is on screen.
            if (whileOpen) {
                whileOpen();
            }
            if (fail) {
                return test::failWith<std::optional<std::string>>("no menu");
            }
            std::optional<std::string> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return readyFuture(answer);
        };
    }
};

// Member order matters: app is declared last and so destroyed first, while the fakes, stores and
// flags its callbacks reach through this are still alive. The window and the surface write to the
// same journal, which is why windowCalls() filters it.
struct PetWindowAppFixture : testing::Test {
    ManualLoop loop;
    test::Journal journal;
    test::TempDir dir;
    MethodChannelRegistry channels;
    DragWindow window{journal, "window"};
    test::FakeClipSurface surface{journal};
    test::FakeStage stage;
    test::FakeMover mover;
    test::FakeWalks walks;
    // This flag and the optional values below are read through callbacks when the app asks, so a
    // test can change them after make(). Changing one notifies nobody.
    bool mirrored = false;
    std::optional<Rect> workArea = Rect{0, 0, 1920, 1040};
    std::optional<std::string> failure;
    std::optional<CursorInWindow> cursor;
    AlphaClipPlayer clips{channels, [] { return readyFuture(); }};
    PetSizeStore sizeStore{dir.path()};
    Speech speech;
    std::optional<std::string> voice;
    ScriptedMenu menu;
    Events companion;  // what the view told the companion
    Events calls;      // the library, quit and the tray
    Events ignores;    // setIgnoresMouse
    std::unique_ptr<PetWindowApp> app;

    // Builds and starts the app, then flushes, so the first sync has run when this returns. A pet
    // put on the stage before this call is present in that first sync; otherwise the window starts
    // hidden. The menu is attached before start().
    void make(PetSize size = PetSize::large) {
        app = std::make_unique<PetWindowApp>(PetWindowApp::Parts{
            .stage = stage,
            .failureText = [this] { return failure; },
            .clips = clips,
            .surface = surface,
            .window = window,
            .mover = mover,
            .walks = walks,
            .mirrored = [this] { return mirrored; },
            .workAreaOf = [this](Rect) { return readyFuture(workArea); },
            .cursor = [this] { return readyFuture(cursor); },
            .setIgnoresMouse =
                [this](bool on) { ignores.push_back(on ? "ignore true" : "ignore false"); },
            .sizeStore = sizeStore,
            .size = size,
            .openLibrary =
                [this] {
                    calls.push_back("openLibrary");
                    return readyFuture();
                },
            .quit =
                [this] {
                    calls.push_back("quit");
                    return readyFuture();
                },
            .hiddenChanged = [this] { calls.push_back("tray"); },
            .companion =
                {
                    .speech = speech,
                    .setHidden = [this](bool h) { companion.push_back(h ? "hidden" : "shown"); },
                    .userAction =
                        [this](std::string key) {
                            companion.push_back("action " + key);
                            return readyFuture();
                        },
                    .chooseVoice =
                        [this](std::optional<std::string> v) {
                            // No voice is logged as "voice muted", so picking the silent entry can
                            // be told apart from picking a voice.
                            companion.push_back("voice " + v.value_or("muted"));
                        },
                    .currentVoice = [this] { return voice; },
                    .voices =
                        [this] { return stage.pet ? stage.pet->voices : std::vector<PetVoice>{}; },
                    .petEnter = [this] { companion.push_back("enter"); },
                    .petExit = [this] { companion.push_back("exit"); },
                    .dragStarted = [this] { companion.push_back("dragStarted"); },
                    .dragEnded = [this] { companion.push_back("dragEnded"); },
                },
        });
        app->setMenuLevel(menu.level());
        app->start();
        loop.flush();
    }

    // Keeps only the show and hide entries, in order, so other journal entries don't affect the
    // comparison.
    std::vector<std::string> windowCalls() const {
        std::vector<std::string> out;
        for (const auto& e : journal) {
            if (e == "window.show" || e == "window.hide") {
                out.push_back(e);
            }
        }
        return out;
    }
};

// Visibility: the current pet comes, switches or goes; the user hides or shows it.

enum class Step { petA, petB, noPet, hide, show };

// The steps run in sequence against one app. The expected logs are compared whole, so a repeated
// step that wrongly reported twice would fail the case.
struct VisibilityCase {
    const char* name;
    std::vector<Step> steps;
    Events windowCalls;  // after the first sync, which finds no pet and hides the window
    Events companion;
    int trayRefreshes;
};

class PetWindowAppVisibility : public PetWindowAppFixture,
                               public testing::WithParamInterface<VisibilityCase> {};

// The steps run back to back and the loop is flushed once at the end. Both pets are made once up
// front, so a repeated petA step shows the very same object again.
TEST_P(PetWindowAppVisibility, ShowsTheWindowWhileAPetIsThereAndNotHidden) {
    make();
    ASSERT_EQ(windowCalls(), (Events{"window.hide"}));
    // Drops the initial hide, so the expected window calls begin with the first step.
    journal.clear();
    const PetPtr a = makePet("a", {"stand"});
    const PetPtr b = makePet("b", {"stand"});
    for (Step step : GetParam().steps) {
        switch (step) {
            case Step::petA:
                stage.show(a);
                break;
            case Step::petB:
                stage.show(b);
                break;
            case Step::noPet:
                stage.show(nullptr);
                break;
            case Step::hide:
                app->setHidden(true);
                break;
            case Step::show:
                app->setHidden(false);
                break;
        }
    }
    loop.flush();
    EXPECT_EQ(windowCalls(), GetParam().windowCalls);
    EXPECT_EQ(companion, GetParam().companion);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tray"), GetParam().trayRefreshes);
    // Compares the app's own idea of visibility with the fake window's state, which the call log
    // alone would not tie together.
    EXPECT_EQ(app->windowShown(), window.visible);
}

// Repeating a state costs nothing: petA, hide, hide, show gives two tray refreshes, not three.
// Hiding belongs to the pet last shown. Switching to petB clears it and reports "shown" without a
// setHidden(false), while petA going away and coming back stays hidden. Hiding before any pet has
// appeared carries over to the first one, so that case has no window calls at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PetWindowAppVisibility,
    testing::Values(VisibilityCase{"NoPetNoWindow", {Step::noPet}, {}, {}, 0},
                    VisibilityCase{
                        "APetShowsItOnce", {Step::petA, Step::petA}, {"window.show"}, {}, 0},
                    VisibilityCase{"HidingAndShowingAgain",
                                   {Step::petA, Step::hide, Step::hide, Step::show},
                                   {"window.show", "window.hide", "window.show"},
                                   {"hidden", "shown"},
                                   2},
                    VisibilityCase{"ASwitchToAnotherPetShowsItAgain",
                                   {Step::petA, Step::hide, Step::petB},
                                   {"window.show", "window.hide", "window.show"},
                                   {"hidden", "shown"},
                                   2},
                    VisibilityCase{"TheSamePetAgainStaysHidden",
                                   {Step::petA, Step::hide, Step::noPet, Step::petA},
                                   {"window.show", "window.hide"},
                                   {"hidden"},
                                   1},
                    VisibilityCase{"TheFirstPetAfterHidingWithoutOneStaysHidden",
                                   {Step::hide, Step::petA},
                                   {},
                                   {"hidden"},
                                   1},
                    VisibilityCase{"ThePetGoingHidesIt",
                                   {Step::petA, Step::noPet},
                                   {"window.show", "window.hide"},
                                   {},
                                   0}),
    [](const testing::TestParamInfo<VisibilityCase>& info) { return info.param.name; });

TEST_F(PetWindowAppFixture, ClicksPassThroughOnlyWhileTheWindowIsShownAndThePetNotHidden) {
    // The cursor lies inside the 360 by 360 window from the start, so the missing events in the
    // first part come from the window being hidden and not from the cursor being elsewhere.
    cursor = CursorInWindow{10, 10, 360, 360};
    make();
    loop.advance(ClickThrough::kInterval * 2);
    EXPECT_EQ(ignores, Events{}) << "no pet: the window is not shown";

    stage.show(makePet("a", {"stand"}));
    loop.advance(ClickThrough::kInterval);
    EXPECT_EQ(ignores, (Events{"ignore true"})) << "no clip: clicks pass through everywhere";

    // end() gives the mouse back to the window at once, with no flush needed. The intervals that
    // follow add no further event, and taking the pet away no longer hides the window.
    app->end();
    EXPECT_EQ(ignores, (Events{"ignore true", "ignore false"}));
    loop.advance(ClickThrough::kInterval * 2);
    stage.show(nullptr);
    EXPECT_EQ(windowCalls(), (Events{"window.hide", "window.show"})) << "ended: no more syncs";
}

TEST_F(PetWindowAppFixture, TheClipIsMirroredWhileTheWalkSaysSo) {
    make();
    // The flag is set before the walk call because the app picks it up while walk() or stop()
    // runs; the expectations follow without a flush.
    mirrored = true;
    walks.walk(std::chrono::seconds(5));
    EXPECT_TRUE(surface.mirrored);
    mirrored = false;
    walks.stop();
    EXPECT_FALSE(surface.mirrored);
}

// The menu.

TEST(PetMenu, APetWithOneActionAndNoVoicesKeepsActionsAndHasNoVoices) {
    // One action is enough for the actions entry, but without voices the voices entry is left out
    // of the top level.
    PetMenuContent content{.actions = {"stand"},
                           .currentAction = "stand",
                           .size = PetSize::small,
                           .currentVoice = std::nullopt,
                           .voices = {}};
    // Joins value and label, so one comparison covers the order, the pick values and the visible
    // text.
    auto labels = [](const std::vector<PetMenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.value + " " + item.label);
        }
        return out;
    };
    EXPECT_EQ(labels(petMenuTopItems(content)),
              (Events{"actions 动作", "sizes 大小", "hide 隐藏", "open 打开宠物库", "quit 退出"}));
    // The last field is the check mark: "stand" is the current action and is therefore checked.
    EXPECT_EQ(petMenuActionItems(content),
              (std::vector<PetMenuItem>{{"pet-menu-action-stand", "stand", "待机", true, true}}));
    EXPECT_EQ(petMenuSizeItems(content),
              (std::vector<PetMenuItem>{{"pet-menu-size-large", "large", "大", true, false},
                                        {"pet-menu-size-medium", "medium", "中", true, false},
                                        {"pet-menu-size-small", "small", "小", true, true}}));

    content.voices = {{"soft", "温柔"}, {"deep", "低沉"}};
    EXPECT_EQ(labels(petMenuTopItems(content)),
              (Events{"actions 动作", "voices 声音", "sizes 大小", "hide 隐藏", "open 打开宠物库",
                      "quit 退出"}));
    // The mute entry comes after the pet's own voices, at index 2 here, and is checked when there
    // is no current voice. Choosing "deep" moves the mark to index 1.
    EXPECT_EQ(petMenuVoiceItems(content),
              (std::vector<PetMenuItem>{{"pet-menu-voice-soft", "soft", "温柔", true, false},
                                        {"pet-menu-voice-deep", "deep", "低沉", true, false},
                                        {"pet-menu-voice-off", "off", "静音", true, true}}))
        << "a voice never chosen checks 静音";
    content.currentVoice = "deep";
    EXPECT_TRUE(petMenuVoiceItems(content)[1].checked);
    EXPECT_FALSE(petMenuVoiceItems(content)[2].checked);

    content.actions.clear();
    EXPECT_EQ(petMenuTopItems(content).front().value, "voices") << "no actions, no 动作";
}

// The answers are given level by level, followed by everything the companion and the app's other
// callbacks should have logged. Both logs are compared whole, so a pick with an extra side effect
// fails.
struct PickCase {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    Events companion;
    Events calls;
};

class PetWindowAppPicks : public PetWindowAppFixture,
                          public testing::WithParamInterface<PickCase> {};

TEST_P(PetWindowAppPicks, EachPickDoesItsOneThing) {
    // The pet is on the stage before make(), with two actions and a voice, so both submenus have
    // something to pick.
    stage.show(makePet("a", {"stand", "eat"}, {{"soft", "温柔"}}));
    make();
    // Removes whatever the start logged, leaving only the effects of the pick.
    calls.clear();
    menu.answers.assign(GetParam().answers.begin(), GetParam().answers.end());
    app->openMenu({50, 60});
    loop.flush();
    EXPECT_EQ(companion, GetParam().companion);
    EXPECT_EQ(calls, GetParam().calls);
    // The hold taken for the menu must be given back after a dismissal at either level as well as
    // after a pick.
    EXPECT_EQ(app->clickThrough().holds(), 0);
}

// A dismissal at the second level does nothing, just like one at the first. The "off" pick reaches
// the companion as no voice, logged as "voice muted". Hiding is the one pick that shows up in both
// logs: the companion is told and the tray is refreshed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PetWindowAppPicks,
    testing::Values(PickCase{"Dismissed", {std::nullopt}, {}, {}},
                    PickCase{"DismissedAtTheSecondLevel", {"actions", std::nullopt}, {}, {}},
                    PickCase{"Action", {"actions", "eat"}, {"action eat"}, {}},
                    PickCase{"Voice", {"voices", "soft"}, {"voice soft"}, {}},
                    PickCase{"Muted", {"voices", "off"}, {"voice muted"}, {}},
                    PickCase{"Hide", {"hide"}, {"hidden"}, {"tray"}},
                    PickCase{"OpenLibrary", {"open"}, {}, {"openLibrary"}},
                    PickCase{"Quit", {"quit"}, {}, {"quit"}}),
    [](const testing::TestParamInfo<PickCase>& info) { return info.param.name; });

// A 360 by 360 window already has the room the menu needs, so the frame stays put, the walk is not
// stopped, and the menu opens at the clicked point unshifted. The hold is still taken while the
// menu is open.
TEST_F(PetWindowAppFixture, AtTheLargeSizeTheMenuOpensWithoutTouchingTheFrame) {
    stage.show(makePet("a", {"stand"}));
    mover.frame = {300, 300, 360, 360};
    make(PetSize::large);
    menu.whileOpen = [this] { EXPECT_EQ(app->clickThrough().holds(), 1); };
    menu.answers = {std::nullopt};
    app->openMenu({50, 60});
    loop.flush();
    ASSERT_EQ(menu.shown.size(), 1u);
    EXPECT_EQ(menu.shown[0].position, (Point{50, 60}));
    EXPECT_EQ(mover.frame, (Rect{300, 300, 360, 360}));
    EXPECT_EQ(walks.stops, 0);
}

TEST_F(PetWindowAppFixture, AtTheSmallSizeTheWindowGrowsAroundThePetAndShrinksBeforeThePick) {
    stage.show(makePet("a", {"stand"}));
    mover.frame = {0, 500, 200, 200};
    make(PetSize::small);
    std::vector<Rect> framesWhileOpen;
    std::vector<std::optional<Point>> offsetsWhileOpen;
    // Called once per level, so each vector gets two entries: one for the top level and one for
    // the sizes submenu.
    menu.whileOpen = [&] {
        framesWhileOpen.push_back(mover.frame);
        offsetsWhileOpen.push_back(app->petOffset());
    };
    menu.answers = {"sizes", "medium"};
    app->openMenu({50, 60});
    loop.flush();

    // The 360 square around the pet's centre (100, 600) is clamped into the work area at
    // the left; the pet stays where it was on the screen.
    const Rect room{0, 420, 360, 360};
    // Half of 360 is 180, so the square would start at (100 - 180, 600 - 180) = (-80, 420). The
    // left edge is moved to 0 and the top stays 420, since the bottom at 780 is above the work
    // area's 1040. The same frame twice shows that the window doesn't grow again for the second
    // level.
    EXPECT_EQ(framesWhileOpen, (std::vector<Rect>{room, room}));
    // The pet's old corner (0, 500) minus the grown corner (0, 420) gives (0, 80). The clicked
    // point (50, 60) shifted by that is (50, 140), where both levels open.
    EXPECT_EQ(offsetsWhileOpen, (std::vector<std::optional<Point>>{Point{0, 80}, Point{0, 80}}));
    ASSERT_EQ(menu.shown.size(), 2u);
    EXPECT_EQ(menu.shown[0].position, (Point{50, 140})) << "at the clicked point of the pet";
    EXPECT_EQ(menu.shown[1].position, (Point{50, 140}));
    EXPECT_EQ(menu.shown[1].items[2].checked, true) << "small is checked";

    // Shrunk back first, then resized from the pet's own frame: bottom edge and centre kept.
    EXPECT_EQ(mover.frame, (Rect{-35, 430, 270, 270}));
    EXPECT_EQ(app->petOffset(), std::nullopt);
    EXPECT_EQ(app->size(), PetSize::medium);
    EXPECT_EQ(test::fileContent(sizeStore.file()), R"({"size":"medium"})");
    // A second store on the same directory reads the size back, which proves it survives in the
    // file and not just in memory.
    EXPECT_EQ(PetSizeStore(dir.path()).load(), PetSize::medium);
    EXPECT_EQ(app->clickThrough().holds(), 0);
    EXPECT_GE(walks.stops, 2) << "the walk stops for the growth and for the resize";
}

TEST_F(PetWindowAppFixture, AFailedMenuStillShrinksTheWindowAndReleasesTheHold) {
    stage.show(makePet("a", {"stand"}));
    // A 270 square is below the menu's 360, so the window has to grow here, and the unchanged
    // frame at the end means it was shrunk back.
    mover.frame = {400, 400, 270, 270};
    make(PetSize::medium);
    LogCapture log;
    menu.fail = true;
    app->openMenu({10, 10});
    loop.flush();
    EXPECT_EQ(mover.frame, (Rect{400, 400, 270, 270}));
    EXPECT_EQ(app->petOffset(), std::nullopt);
    EXPECT_EQ(app->clickThrough().holds(), 0);
    // The whole log is compared, so the failure must be reported exactly once, with the menu's own
    // message at the end.
    EXPECT_EQ(log.lines(), (Events{"kibbo.pet_window: the pet menu failed: no menu"}));
}

TEST_F(PetWindowAppFixture, AFrameThatCannotBeReadLeavesTheWindowAndStillOpensTheMenu) {
    stage.show(makePet("a", {"stand"}));
    // Makes frame reads wait in mover.held until the test completes or fails them.
    mover.hold = true;
    make(PetSize::small);
    LogCapture log;
    menu.answers = {std::nullopt};
    app->openMenu({10, 10});
    loop.flush();
    // The app is now waiting for the frame; the single held request must exist before the test may
    // index it.
    ASSERT_EQ(mover.held.size(), 1u);
    mover.held[0].fail(std::make_exception_ptr(std::runtime_error("no window")));
    loop.flush();
    EXPECT_EQ(log.lines(),
              (Events{"kibbo.pet_window: making room for the menu failed: no window"}));
    ASSERT_EQ(menu.shown.size(), 1u) << "the menu opens in the ungrown window";
    // With no growth there is no pet offset, so the clicked point is used as it is.
    EXPECT_EQ(menu.shown[0].position, (Point{10, 10}));
    // The test never sets this frame; it is the fake mover's starting value, so equality means
    // nothing moved the window.
    EXPECT_EQ(mover.frame, (Rect{500, 500, 200, 200}));
    EXPECT_EQ(app->clickThrough().holds(), 0);
}

TEST_F(PetWindowAppFixture, AViewEndedWhileGrowingNeitherGrowsNorOpensTheMenu) {
    stage.show(makePet("a", {"stand"}));
    mover.hold = true;
    make(PetSize::small);
    app->openMenu({10, 10});
    loop.flush();
    // Ends the view while its frame read is still pending. The read then succeeds with a 200
    // square that would call for growth, so only the ended state can be what stops the growth and
    // the menu. The hold must be released on this path too.
    app->end();
    mover.held[0].complete(Rect{0, 500, 200, 200});
    loop.flush();
    EXPECT_EQ(mover.frame, (Rect{500, 500, 200, 200}));
    EXPECT_TRUE(menu.shown.empty());
    EXPECT_EQ(app->clickThrough().holds(), 0);
}

TEST_F(PetWindowAppFixture, ResizingToTheSameSizeDoesNothingAndAFailedFrameReadIsLogged) {
    make(PetSize::medium);
    LogCapture log;
    // Asking for the current size returns before any effect: the walk goes on and no size file is
    // written.
    app->resize(PetSize::medium);
    loop.flush();
    EXPECT_EQ(walks.stops, 0);
    EXPECT_FALSE(test::exists(sizeStore.file()));

    mover.hold = true;
    app->resize(PetSize::small);
    loop.flush();
    mover.held[0].fail(std::make_exception_ptr(std::runtime_error("gone")));
    loop.flush();
    EXPECT_EQ(log.lines(), (Events{"kibbo.pet_window: resizing the pet failed: gone"}));
    // The new size takes effect and is saved only if the frame could be read, so after a failure
    // the app and the file still agree on the old state.
    EXPECT_EQ(app->size(), PetSize::medium);
    EXPECT_FALSE(test::exists(sizeStore.file()));
}

// Dragging.

TEST_F(PetWindowAppFixture, ADragHoldsTheClickThroughUntilTheMoveEnds) {
    make();
    // The drag stays pending after the flush, because its promise is completed only further down.
    // That leaves time to check that the hold is taken and dragEnded has not been sent yet.
    app->startDrag();
    loop.flush();
    EXPECT_EQ(companion, (Events{"dragStarted"}));
    EXPECT_EQ(app->clickThrough().holds(), 1);
    EXPECT_EQ(ignores, (Events{"ignore false"})) << "the window takes the drag's clicks";
    window.drag->complete();
    loop.flush();
    EXPECT_EQ(companion, (Events{"dragStarted", "dragEnded"}));
    EXPECT_EQ(app->clickThrough().holds(), 0);
}

TEST_F(PetWindowAppFixture, AFailedDragStillReleasesTheHoldAndEndsTheDrag) {
    make();
    LogCapture log;
    // The move fails straight away, so window.drag stays empty and must not be dereferenced here.
    // The companion still gets a dragEnded for its dragStarted, and the error goes to the log.
    window.dragFailure = "refused";
    app->startDrag();
    loop.flush();
    EXPECT_EQ(companion, (Events{"dragStarted", "dragEnded"}));
    EXPECT_EQ(app->clickThrough().holds(), 0);
    EXPECT_EQ(log.lines(), (Events{"kibbo.pet_window: drag failed: refused"}));
}

// Frames.

struct FrameCase {
    // A starting frame and a target size, with the frame that should come out. The squares have
    // edges of 200, 270 and 360 for small, medium and large.
    const char* name;
    Rect rect;
    PetSize size;
    Rect resized;
};

class ResizedPet : public testing::TestWithParam<FrameCase> {};

TEST_P(ResizedPet, KeepsTheBottomEdgeAndTheCentre) {
    EXPECT_EQ(resizedPet(GetParam().rect, GetParam().size), GetParam().resized);
}

// LargeToSmall: the centre is x = 100 + 180 = 280 and the bottom is 460, so the 200 square starts
// at (180, 260). NotSquare shows that the old width and height count separately: the centre is x =
// 50 and the bottom is 50, giving (-50, -150). Results may be negative, as no work area is
// involved.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizedPet,
    testing::Values(
        FrameCase{"SmallToMedium", {0, 500, 200, 200}, PetSize::medium, {-35, 430, 270, 270}},
        FrameCase{"LargeToSmall", {100, 100, 360, 360}, PetSize::small, {180, 260, 200, 200}},
        FrameCase{"SameSize", {10, 20, 270, 270}, PetSize::medium, {10, 20, 270, 270}},
        FrameCase{"NotSquare", {0, 0, 100, 50}, PetSize::small, {-50, -150, 200, 200}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// The area is optional, because the room can also be worked out without a known work area.
struct RoomCase {
    const char* name;
    Rect rect;
    std::optional<Rect> area;
    Rect room;
};

class MenuRoomFor : public testing::TestWithParam<RoomCase> {};

TEST_P(MenuRoomFor, IsTheCentredSquareClampedIntoTheWorkArea) {
    EXPECT_EQ(menuRoomFor(GetParam().rect, GetParam().area), GetParam().room);
}

// It starts at y = 30, so a clamp to 0 instead of the area's top would be noticed. The right edge
// is 1280 and the bottom edge 770.
const Rect kArea{0, 30, 1280, 740};

// ClampedRightAndBottom: the centre (1180, 670) gives a start of (1000, 490), pulled back to 1280
// - 360 = 920 and 770 - 360 = 410. WideButLowGrows shows that both sides must reach 360; a 400 by
// 200 frame becomes the square, losing width. In a 300 by 300 area the room can't fit, and the top
// left corner wins: it starts at (0, 0) and runs past the right and bottom edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuRoomFor,
    testing::Values(
        RoomCase{"LargeEnoughIsUnchanged", {5, 5, 360, 360}, kArea, {5, 5, 360, 360}},
        RoomCase{"WideButLowGrows", {100, 300, 400, 200}, kArea, {120, 220, 360, 360}},
        RoomCase{"CentredInTheOpen", {500, 300, 200, 200}, kArea, {420, 220, 360, 360}},
        RoomCase{"ClampedLeftAndTop", {0, 30, 200, 200}, kArea, {0, 30, 360, 360}},
        RoomCase{"ClampedRightAndBottom", {1080, 570, 200, 200}, kArea, {920, 410, 360, 360}},
        RoomCase{
            "WithoutAWorkAreaNotClamped", {0, 0, 200, 200}, std::nullopt, {-80, -80, 360, 360}},
        RoomCase{"AnAreaSmallerThanTheRoomKeepsItsTopLeft",
                 {10, 10, 200, 200},
                 Rect{0, 0, 300, 300},
                 {0, 0, 360, 360}}),
    [](const testing::TestParamInfo<RoomCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo
