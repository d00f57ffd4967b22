/*
 * Runs the whole pet-window start-up against a fake engine and checks what that engine was told to
 * do. Each test calls runPetWindow with the fake's facilities, drains the manual loop, and calls
 * run.value() so that a failed start-up shows as its exception. The fake keeps a journal of calls,
 * read where order matters, next to plain fields for the window options, tray menu, hot key and
 * login item. Settings files and HOME have to be in place before runPetWindow is called; clicks,
 * key presses and quit requests are fed in afterwards.
 */
#include "app/pet_window/run_pet_window.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"
#include "remembered_pet.h"
#include "services/app_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// Members are built in this order and destroyed in reverse: HOME is pointed at the temporary
// folder once that folder exists, and the facilities come from an engine that is already built.
class PetWindowStartUp : public testing::Test {
  protected:
    test::TempDir home;
    test::ScopedEnv env{"HOME", home.path()};
    LogCapture log;
    ManualLoop loop;
    test::FakeEngine engine;
    EngineFacilities f = engine.facilities();
};

TEST_F(PetWindowStartUp, OpensTheHiddenTransparentWindowWithTheReadySettingsInOrder) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    const WindowOptions& o = *engine.window.options;
    EXPECT_EQ(o.size, (Size{360, 360}));
    EXPECT_TRUE(o.transparentBackground);
    EXPECT_TRUE(o.skipTaskbar);
    EXPECT_TRUE(o.hiddenTitleBar);
    EXPECT_EQ(o.title, "kibbo pet");
    EXPECT_FALSE(o.centred);
    auto windowSteps = engine.entries("window.");
    // Only the first six window entries are compared, so start-up may add later window calls, but
    // may not reorder or insert among these.
    EXPECT_EQ(
        std::vector<std::string>(windowSteps.begin(), windowSteps.begin() + 6),
        (std::vector<std::string>{"window.initialise", "window.waitUntilReadyToShow",
                                  "window.setFrameless", "window.setAlwaysOnTop true",
                                  "window.setHasShadow false", "window.setPreventClose true"}));
    EXPECT_FALSE(engine.window.visible) << "the pet window stays hidden until a pet is shown";
    EXPECT_EQ(std::count(engine.journal.begin(), engine.journal.end(), "window.show"), 0);
}

TEST_F(PetWindowStartUp, TheWindowIsASquareOfTheRememberedPetSize) {
    const std::string data = appDataRoot();
    std::filesystem::create_directories(data);
    // Written before start-up because the size goes into the options the window opens with: medium
    // gives 270 by 270, against 360 by 360 with nothing remembered.
    std::ofstream(data + "/pet_size.json") << R"({"size":"medium"})";
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    EXPECT_EQ(engine.window.options->size, (Size{270, 270}));
    EXPECT_TRUE(log.linesOf("kibbo.settings").empty());
}

TEST_F(PetWindowStartUp, CreatesTheHudWindowHiddenAndOpensTheLibraryWithoutAPet) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    ASSERT_EQ(engine.windows.created.size(), 2u);
    EXPECT_EQ(engine.windows.created[0].launchArgument, "hud_window");
    EXPECT_TRUE(engine.windows.created[0].hidden);
    EXPECT_EQ(engine.windows.created[1].launchArgument, "main_window");
    EXPECT_FALSE(engine.windows.created[1].hidden);
    // A single entry with the second window's id also proves that the HUD window, created first,
    // was never shown.
    EXPECT_EQ(engine.entries("windows.show"),
              std::vector<std::string>{"windows.show " + engine.windows.created[1].id});
}

TEST_F(PetWindowStartUp, AFailingHudWindowIsLoggedOnceAndStartUpGoesOn) {
    // The fault is keyed by launch argument, so only this window fails and the library window can
    // still be created after it.
    engine.windows.createFailure["hud_window"] = "no engine for you";
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    EXPECT_EQ(log.linesOf("kibbo.hud"),
              std::vector<std::string>{"kibbo.hud: panel window failed: no engine for you"});
    EXPECT_EQ(engine.entries("windows.create main_window").size(), 1u);
    EXPECT_TRUE(engine.hotKeys.registered.has_value());
}

TEST_F(PetWindowStartUp, WithoutHomeItFailsBeforeTheWindowOpens) {
    test::ScopedEnv noHome("HOME", std::string());
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    // The error arrives through the future, not from the call itself, so the run must be finished
    // before value() is asked for it.
    ASSERT_TRUE(run.isReady());
    EXPECT_THROW(run.value(), std::logic_error);
    // The streamed text is evaluated only when the check fails, which is when the journal has a
    // first entry to show.
    EXPECT_TRUE(engine.journal.empty()) << engine.journal.front();
}

TEST_F(PetWindowStartUp, SetsUpTheTrayAndTheHotKey) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    EXPECT_EQ(engine.tray.icon, "/opt/kibbo/bin/../share/kibbo/assets/tray.png");
    EXPECT_EQ(engine.tray.toolTip, "Tovali");
    ASSERT_TRUE(engine.hotKeys.registered.has_value());
    const HotKey& key = *engine.hotKeys.registered;
    EXPECT_EQ(key.key, "H");
    EXPECT_TRUE(key.control && key.option);
    EXPECT_FALSE(key.shift || key.command);
    EXPECT_EQ(key.identifier.size(), 36u) << "a version 4 UUID";
}

TEST_F(PetWindowStartUp, TheHotKeyTogglesTheHiddenFlagAndTheTrayLabel) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    // The label names what the next press does: hide while the flag is clear, show once it is set.
    // The window cannot tell the two apart here, as it stays hidden without a pet.
    EXPECT_EQ(engine.tray.menu.at(1).label, "隐藏宠物  ⌃⌥H");
    engine.hotKeys.pressed();
    loop.runUntilIdle();
    EXPECT_EQ(engine.tray.menu.at(1).label, "显示宠物  ⌃⌥H");
    EXPECT_FALSE(engine.window.visible);
    engine.hotKeys.pressed();
    loop.runUntilIdle();
    EXPECT_EQ(engine.tray.menu.at(1).label, "隐藏宠物  ⌃⌥H");
    EXPECT_FALSE(engine.window.visible) << "no current pet: nothing to show";
}

TEST_F(PetWindowStartUp, AQuitRequestRunsBothPhasesThenDestroysTheWindow) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    std::string libraryId = engine.windows.created.at(1).id;
    engine.journal.clear();
    engine.quitRequests.request();
    loop.runUntilIdle();
    const auto& j = engine.journal;
    // Gives the position of an entry; a missing one is reported and counts as the journal's size,
    // past every real entry.
    auto at = [&](const std::string& e) {
        auto it = std::find(j.begin(), j.end(), e);
        EXPECT_NE(it, j.end()) << e;
        return it - j.begin();
    };
    auto hidePet = at("window.hide");
    auto hideLibrary = at("windows.hide " + libraryId);
    auto trayGone = at("tray.destroy");
    auto keysGone = at("hotKeys.unregisterAll");
    auto destroyed = at("window.destroy");
    // Order within a phase is free, order between phases is not: with the hides at 0 and 1, tray
    // and keys at 2 and 3 and the destroy at 4, the checks read 1 < 2, 3 < 4 and 4 == 5 - 1.
    EXPECT_LT(std::max(hidePet, hideLibrary), std::min(trayGone, keysGone));
    EXPECT_LT(std::max(trayGone, keysGone), destroyed);
    EXPECT_EQ(destroyed, static_cast<long>(j.size()) - 1);

    engine.quitRequests.request();  // a second request does nothing more
    loop.runUntilIdle();
    EXPECT_EQ(std::count(j.begin(), j.end(), "window.destroy"), 1);
}

TEST_F(PetWindowStartUp, TheLoginItemFollowsTheRememberedChoiceAndTheTrayCheckBox) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    EXPECT_EQ(engine.loginItem.enabled, false) << "no autostart.json: off";
    EXPECT_FALSE(engine.tray.menu.at(2).checked);
    engine.tray.emit({TrayEvent::Kind::menuItemClick, "autostart"});
    loop.runUntilIdle();
    EXPECT_EQ(engine.loginItem.enabled, true);
    EXPECT_TRUE(engine.tray.menu.at(2).checked);
    // Spelled out rather than built with appDataRoot(), so the test also pins where the choice is
    // stored.
    std::string file = home.path() + "/Library/Application Support/com.kibbo/kibbo/autostart.json";
    EXPECT_EQ(test::fileContent(file), R"({"enabled":true})");
}

TEST_F(PetWindowStartUp, TheTrayCheckBoxShowsARememberedAutostartAndTurnsItOff) {
    std::filesystem::create_directories(appDataRoot());
    const std::string file = appDataRoot() + "/autostart.json";
    std::ofstream(file) << R"({"enabled":true})";
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    EXPECT_EQ(engine.loginItem.enabled, true);
    EXPECT_TRUE(engine.tray.menu.at(2).checked);
    engine.tray.emit({TrayEvent::Kind::menuItemClick, "autostart"});
    loop.runUntilIdle();
    EXPECT_EQ(engine.loginItem.enabled, false) << "the click turns the remembered choice off";
    EXPECT_FALSE(engine.tray.menu.at(2).checked);
    EXPECT_EQ(test::fileContent(file), R"({"enabled":false})");
}

TEST_F(PetWindowStartUp, ThePetWindowsCloseRequestQuits) {
    auto run = runPetWindow(f);
    loop.runUntilIdle();
    run.value();
    // Start-up has set prevent-close, so this event is only a request: the window goes because the
    // quit it starts destroys it.
    engine.window.emit(WindowEvent::close);
    loop.runUntilIdle();
    EXPECT_TRUE(engine.window.destroyed);
}

// The media plug-in as the composition sees it: prepares by writing the destination,
// opens texture 7, and records every call.
TEST_F(PetWindowStartUp, ARememberedPetStandsInTheShownWindowAndItsClipGoesAtQuit) {
    test::rememberPup(appDataRoot());
    test::FakeMediaPlugin media(engine.methodChannels);

    auto run = runPetWindow(f);
    // Bounded: with the pet on the desktop, the click-through poll ticks every 50 ms for as
    // long as the loop runs (24 virtual hours unbounded, minutes of real time).
    loop.runUntilIdle(std::chrono::seconds(10));
    engine.clipSurface.drawFrame();
    loop.runUntilIdle(std::chrono::seconds(10));
    run.value();

    EXPECT_TRUE(engine.window.visible);
    EXPECT_EQ(engine.clipSurface.shown, std::optional<std::int64_t>(7));
    EXPECT_EQ(media.calls, (std::vector<std::string>{"prepare", "open", "play"}));
    ASSERT_EQ(engine.windows.created.size(), 1u) << "a pet on the desktop: no library window";
    EXPECT_EQ(engine.windows.created[0].launchArgument, "hud_window");

    engine.quitRequests.request();
    loop.runUntilIdle(std::chrono::seconds(10));
    // Checked after a bounded run, so a poll that survived the quit would still have its timer
    // waiting here.
    EXPECT_EQ(loop.pendingTimers(), 0u) << "nothing polls or ticks on through the quit";
    EXPECT_EQ(media.calls.back(), "dispose");
    EXPECT_EQ(engine.clipSurface.shown, std::nullopt);
    EXPECT_TRUE(engine.window.destroyed);
}

}  // namespace
}  // namespace kibbo
