/*
 * Starts a whole engine on fake facilities and checks which entry its launch argument selects.
 * Each entry fills in its window's options and makes its calls while the loop runs, and the fake
 * engine keeps a journal of them. The tests read that journal by prefix, so the order of calls
 * within one facility is part of what they check.
 */
#include "app/window_roles.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

struct RoleRow {
    const char* name;
    const char* argument;
    const char* title;        // the window title the entry gives its window
    bool petServicesCreated;  // tray, hot key, HUD window
};

class WindowRoles : public testing::TestWithParam<RoleRow> {};

TEST_P(WindowRoles, AnEngineRunsOnlyItsRolesEntry) {
    // Points HOME at a temporary directory before the engine starts, so files an entry looks up
    // there are not those of the user running the tests.
    test::TempDir home;
    test::ScopedEnv env("HOME", home.path());
    ManualLoop loop;
    test::FakeEngine engine(GetParam().argument);
    EngineFacilities f = engine.facilities();
    auto run = runWindowEngine(f);
    loop.runUntilIdle();
    ASSERT_TRUE(run.isReady());
    // Rethrows if the entry failed, so the test stops here with the real cause.
    run.value();
    ASSERT_TRUE(engine.window.options.has_value());
    EXPECT_EQ(engine.window.options->title, GetParam().title);
    // Any one of the three makes this true, so a row with false demands that the tray, the hot
    // keys and further windows are all absent.
    bool petServices = !engine.entries("tray.").empty() || !engine.entries("hotKeys.").empty() ||
                       !engine.windows.created.empty();
    EXPECT_EQ(petServices, GetParam().petServicesCreated);
}

// The argument has to match exactly. Another case, a trailing space or an unknown word falls back
// to the pet window, just like an empty argument.
INSTANTIATE_TEST_SUITE_P(
    LaunchArguments, WindowRoles,
    testing::Values(RoleRow{"empty", "", "kibbo pet", true},
                    RoleRow{"library", "main_window", "Tovali", false},
                    RoleRow{"hud", "hud_window", "kibbo hud", false},
                    RoleRow{"caseMatters", "Main_window", "kibbo pet", true},
                    RoleRow{"anythingElse", "pet?", "kibbo pet", true},
                    RoleRow{"trailingSpace", "hud_window ", "kibbo pet", true}),
    [](const testing::TestParamInfo<RoleRow>& info) { return info.param.name; });

TEST(LibraryWindowEntry, OpensShownAndFocusedAndHidesOnClose) {
    ManualLoop loop;
    test::FakeEngine engine("main_window");
    EngineFacilities f = engine.facilities();
    auto run = runWindowEngine(f);
    loop.runUntilIdle();
    run.value();
    const WindowOptions& o = *engine.window.options;
    EXPECT_EQ(o.size, (Size{1200, 760}));
    EXPECT_TRUE(o.centred);
    EXPECT_EQ(o.minimumSize, (Size{960, 640}));
    EXPECT_FALSE(o.transparentBackground);
    // Compared as a whole and in order: closing is intercepted before the window is shown, so a
    // visible window never has the default close behaviour.
    EXPECT_EQ(
        engine.entries("window."),
        (std::vector<std::string>{"window.initialise", "window.waitUntilReadyToShow",
                                  "window.setPreventClose true", "window.show", "window.focus"}));
    EXPECT_EQ(engine.entries("views."), std::vector<std::string>{"views.mountLibraryWindow"});

    // Closing only hides the library window; it still exists afterwards.
    engine.window.emit(WindowEvent::close);
    loop.flush();
    EXPECT_FALSE(engine.window.visible);
    EXPECT_FALSE(engine.window.destroyed);
}

TEST(HudWindowEntry, StaysHiddenWithItsOptions) {
    ManualLoop loop;
    test::FakeEngine engine("hud_window");
    EngineFacilities f = engine.facilities();
    auto run = runWindowEngine(f);
    loop.runUntilIdle();
    run.value();
    const WindowOptions& o = *engine.window.options;
    EXPECT_EQ(o.size, (Size{440, 250}));
    EXPECT_TRUE(o.transparentBackground);
    EXPECT_TRUE(o.hiddenTitleBar);
    EXPECT_TRUE(o.skipTaskbar);
    // The list has no window.show, so this entry prepares its window and leaves it hidden.
    EXPECT_EQ(engine.entries("window."),
              (std::vector<std::string>{"window.initialise", "window.waitUntilReadyToShow",
                                        "window.setFrameless", "window.setAlwaysOnTop true",
                                        "window.setHasShadow false", "window.setResizable false"}));
    EXPECT_FALSE(engine.window.visible);
}

}  // namespace
}  // namespace kibbo
