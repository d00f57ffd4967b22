/*
 * Checks how tray, hot key and window events turn into calls of the application's actions. The
 * fakes write what they are asked to do into `journal`, and the callbacks handed to the controls
 * write into `calls`, so a test compares one list for each direction. Events have an effect only
 * between start() and stop().
 */
#include "app/pet_window/desktop_controls.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

class DesktopControlsTest : public testing::Test {
  protected:
    ManualLoop loop;
    LogCapture log;
    test::Journal journal;
    test::FakeTray tray{journal};
    test::FakeHotKeys hotKeys{journal};
    test::FakeWindow window{journal, "window"};
    bool hidden = false;
    std::vector<std::string> calls;
    // Declared last, so it is destroyed before the fakes and the state its callbacks use. The
    // `false` is the autostart state at the start, which is why the first click on that item asks
    // for on.
    DesktopControls controls{
        tray,
        hotKeys,
        window,
        "/assets/tray.png",
        "id-1",
        false,
        {.openLibrary = [this] { calls.push_back("open"); },
         .isHidden = [this] { return hidden; },
         .setHidden =
             [this](bool h) {
                 hidden = h;
                 calls.push_back(h ? "hide" : "show");
             },
         .chooseAutostart = [this](bool on) { calls.push_back(on ? "auto on" : "auto off"); },
         .quit = [this] { calls.push_back("quit"); }}};

    // The loop runs after the event so that work it starts, such as a menu rebuild, is done before
    // the test looks.
    void click(const std::string& key) {
        tray.emit({TrayEvent::Kind::menuItemClick, key});
        loop.runUntilIdle();
    }
};

TEST_F(DesktopControlsTest, MenuHasTheFiveItemsInOrder) {
    using Kind = TrayMenuItem::Kind;
    // The first argument is whether the pet is hidden and picks the toggle's label; the second
    // sets the autostart check mark.
    EXPECT_EQ(trayMenu(false, true),
              (std::vector<TrayMenuItem>{{"open", "打开宠物库", Kind::normal, false},
                                         {"toggle", "隐藏宠物  ⌃⌥H", Kind::normal, false},
                                         {"autostart", "开机启动", Kind::checkBox, true},
                                         {"", "", Kind::separator, false},
                                         {"quit", "退出", Kind::normal, false}}));
    EXPECT_EQ(trayMenu(true, false).at(1).label, "显示宠物  ⌃⌥H");
}

TEST_F(DesktopControlsTest, StartSetsUpTheTrayInOrderThenTheHotKey) {
    controls.start();
    loop.runUntilIdle();
    EXPECT_EQ(journal, (test::Journal{"tray.setIcon", "tray.setToolTip", "tray.setContextMenu",
                                      "hotKeys.register"}));
    EXPECT_EQ(hotKeys.registered->identifier, "id-1");
}

TEST_F(DesktopControlsTest, TrayAndWindowEventsReachTheirActions) {
    controls.start();
    loop.runUntilIdle();
    // Seven events give five calls: a right press only pops up the menu, and minimising does
    // nothing. Closing the window counts as quitting.
    tray.emit({TrayEvent::Kind::iconLeftDown, ""});
    tray.emit({TrayEvent::Kind::iconRightDown, ""});
    click("open");
    click("toggle");
    click("quit");
    window.emit(WindowEvent::close);
    window.emit(WindowEvent::minimise);
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "open", "hide", "quit", "quit"}));
    // The toggle came after the pop-up, so this also shows that toggling does not set the menu
    // again by itself.
    EXPECT_EQ(journal.back(), "tray.popUp");
}

TEST_F(DesktopControlsTest, AutostartClickFlipsTheCheckMarkAndRebuildsTheMenu) {
    controls.start();
    loop.runUntilIdle();
    click("autostart");
    EXPECT_EQ(calls, std::vector<std::string>{"auto on"});
    // Position 2 is the autostart item; the mark is read from the menu last handed to the tray.
    EXPECT_TRUE(tray.menu.at(2).checked);
    click("autostart");
    EXPECT_FALSE(tray.menu.at(2).checked);
}

TEST_F(DesktopControlsTest, FailuresAreLoggedAndDoNotStopTheRest) {
    tray.failIcon = true;
    hotKeys.refuse = "grab refused: another program owns Ctrl+Alt+H";
    auto started = controls.start();
    loop.runUntilIdle();
    // value() would throw if start() had passed either failure on.
    started.value();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "kibbo.pet_window: tray set-up failed: cannot read /assets/tray.png",
                  "kibbo.pet_window: hotkey ⌃⌥H not registered: grab refused: another program "
                  "owns Ctrl+Alt+H"}));
    click("quit");  // the tray's events still work
    EXPECT_EQ(calls, std::vector<std::string>{"quit"});
}

TEST_F(DesktopControlsTest, StopEndsTheListening) {
    controls.start();
    loop.runUntilIdle();
    controls.stop();
    click("quit");
    window.emit(WindowEvent::close);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace kibbo
