// The facilities that need X11 or a tray host, on the offscreen platform: they fail or
// degrade the way their callers expect, and log once.
#include "core/log.h"
#include "platform/qt_displays.h"
#include "platform/qt_loop.h"
#include "platform/qt_tray.h"
#include "platform/unix_quit_requests.h"
#include "platform/x11.h"
#include "platform/xcb_hot_keys.h"
#include "qt_test_support.h"
#include "shell/application.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace kibbo {
namespace {

// Letters map to the lowercase keysym whichever case is given, so "H" and "h" both yield 0x68.
// Names with no mapping, here "F1" and the empty string, yield 0.
TEST(HotKeys, KeyNamesAndModifiersMapToX11) {
    EXPECT_EQ(XcbHotKeys::keysymOf("H"), 0x68u);
    EXPECT_EQ(XcbHotKeys::keysymOf("h"), 0x68u);
    EXPECT_EQ(XcbHotKeys::keysymOf("7"), 0x37u);
    EXPECT_EQ(XcbHotKeys::keysymOf("F1"), 0u);
    EXPECT_EQ(XcbHotKeys::keysymOf(""), 0u);
    // The first two flags are set and the last two are not, so the mask is 4 | 8 = 12.
    HotKey key{"H", true, true, false, false, "id"};
    EXPECT_EQ(XcbHotKeys::modifiersOf(key), 4 | 8) << "Control and Mod1 (Alt)";
}

// The failure arrives through the future, which is ready at once, and not as a throw from
// registerHotKey itself; value() rethrows it.
TEST(HotKeys, WithoutX11RegistrationFailsAndNothingElseBreaks) {
    QtLoop loop;
    XcbHotKeys keys;
    auto registered = keys.registerHotKey({"H", true, true, false, false, "id"}, [] {});
    ASSERT_TRUE(registered.isReady());
    try {
        registered.value();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "global hot keys need an X11 session");
    }
    // value() would throw here if unregistering failed with nothing registered, and that would
    // fail the test.
    keys.unregisterAll().value();
}

TEST(X11, EveryCallIsSafeWithoutAConnection) {
    EXPECT_EQ(x11::connection(), nullptr);
    QWidget w;
    EXPECT_FALSE(x11::setInputPassThrough(&w, true));
    EXPECT_FALSE(x11::addSkipTaskbarStates(&w));
    EXPECT_FALSE(x11::setBoundingShape(&w, QRegion(0, 0, 1, 1)));
    EXPECT_FALSE(x11::compositorRunning());
    // Without a connection the button state is unknown, which nullopt keeps apart from a plain
    // "not pressed".
    EXPECT_EQ(x11::pointerButtonDown(), std::nullopt);
}

TEST(Tray, WithoutAHostOrAnIconFileItLogsOnceAndKeepsGoing) {
    QtLoop loop;
    LogCapture log;
    QtTray tray;
    tray.setIcon("/nonexistent/tray.png").value();
    // The same unreadable path a second time must add no line: the log below holds one line for
    // the icon and one for the missing host.
    tray.setIcon("/nonexistent/tray.png").value();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "kibbo.tray: icon /nonexistent/tray.png unreadable; using the default icon",
                  "kibbo.tray: no tray host; the icon appears when one starts"}));
    tray.setContextMenu({{"quit", "退出", TrayMenuItem::Kind::normal, false}}).value();
    EXPECT_EQ(tray.menuItems().size(), 1u);
    std::vector<std::string> clicks;
    auto listening = tray.listen([&](const TrayEvent& e) { clicks.push_back(e.key); });
    // Clicks reach listeners by item key, even though no host shows the menu.
    tray.clickItem("quit");
    EXPECT_EQ(clicks, std::vector<std::string>{"quit"});
    tray.destroy().value();
    EXPECT_FALSE(tray.iconShown());
}

TEST(Displays, ReportTheScreenAndItsWorkArea) {
    QtLoop loop;
    QtDisplays displays;
    auto all = displays.allDisplays().value();
    ASSERT_FALSE(all.empty());
    EXPECT_GT(all[0].frame.width, 0);
    // The primary display is expected to come first in the list.
    EXPECT_EQ(displays.primaryDisplay().value().frame, all[0].frame);
    EXPECT_NO_THROW(displays.cursorPosition().value());
}

// raise() returns after the handler has run, yet `heard` is still 0: the listener is called later,
// when the loop spins. `requests` has to exist before the first raise, since the default action of
// SIGTERM would end the test process.
TEST(QuitRequests, ATerminateSignalReachesTheListenerOnTheLoop) {
    QtLoop loop;
    int fallbacks = 0;
    UnixQuitRequests requests([&] { ++fallbacks; });
    int heard = 0;
    {
        // The subscription ends with this block, so the SIGINT after it finds no listener and goes
        // to the fallback, leaving `heard` at 1.
        auto listening = requests.listen([&] { ++heard; });
        std::raise(SIGTERM);
        EXPECT_EQ(heard, 0) << "never inside the signal handler";
        ASSERT_TRUE(test::spinUntil([&] { return heard == 1; }));
    }
    std::raise(SIGINT);
    ASSERT_TRUE(test::spinUntil([&] { return fallbacks == 1; }));
    EXPECT_EQ(heard, 1);
}

// One command line without the program name, and what parsing it must give. For rows with `ok`
// false the last two fields are not compared.
struct ArgsRow {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    const char* launchArgument;
    CommandLineRequest request = CommandLineRequest::run;
};

class Arguments : public testing::TestWithParam<ArgsRow> {};

TEST_P(Arguments, ChooseTheFirstWindowsRole) {
    std::vector<std::string> words = {"kibbo"};
    words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
    // Pointers are taken only once `words` is complete, since a later insertion could move the
    // strings and leave argv dangling. The parser gets writable characters, as main() would.
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    ApplicationOptions options;
    std::string error;
    EXPECT_EQ(parseArguments(static_cast<int>(argv.size()), argv.data(), options, error),
              GetParam().ok)
        << error;
    if (GetParam().ok) {
        EXPECT_EQ(options.firstLaunchArgument, GetParam().launchArgument);
        EXPECT_EQ(options.request, GetParam().request);
    }
}

// Among the rows, Qt's own "-platform" passes while an unknown option fails even with "--help"
// after it. With two requests the first stays: "--version --help" gives version. A request does
// not discard the window role, so "--window main_window --version" yields both.
INSTANTIATE_TEST_SUITE_P(
    Options, Arguments,
    testing::Values(
        ArgsRow{"none", {}, true, ""},
        ArgsRow{"separate", {"--window", "main_window"}, true, "main_window"},
        ArgsRow{"joined", {"--window=hud_window"}, true, "hud_window"},
        ArgsRow{"missingValue", {"--window"}, false, ""},
        ArgsRow{"unknown", {"--frobnicate"}, false, ""},
        ArgsRow{"qtsOwn", {"-platform", "offscreen"}, true, ""},
        ArgsRow{"help", {"--help"}, true, "", CommandLineRequest::help},
        ArgsRow{"shortHelp", {"-h"}, true, "", CommandLineRequest::help},
        ArgsRow{"version", {"--version"}, true, "", CommandLineRequest::version},
        ArgsRow{"firstAnswerWins", {"--version", "--help"}, true, "", CommandLineRequest::version},
        ArgsRow{"versionBesideRole",
                {"--window", "main_window", "--version"},
                true,
                "main_window",
                CommandLineRequest::version},
        ArgsRow{"unknownBeforeHelp", {"--frobnicate", "--help"}, false, ""}),
    [](const testing::TestParamInfo<ArgsRow>& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo
