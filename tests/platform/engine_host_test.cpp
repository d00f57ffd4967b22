/*
 * Runs a QtEngineHost with the real platform objects and checks how engines start, show, talk,
 * fail and end. The host calls back into the fixture in two places: `entry`, which notes each
 * engine before opening its window and channel end, and the exit callback, which collects codes
 * instead of ending the process. Engines start and end in turns of the Qt loop, so a test asks for
 * something, spins until the recorded state shows it, and only then checks.
 */
#include "platform/engine_host.h"

#include "core/log.h"
#include "fake_pet_screen.h"
#include "platform/photo_picker.h"
#include "platform/photo_prep.h"
#include "platform/qt_displays.h"
#include "platform/qt_download_transport.h"
#include "platform/qt_http_transport.h"
#include "platform/qt_loop.h"
#include "platform/qt_process_starter.h"
#include "platform/qt_tray.h"
#include "platform/unix_quit_requests.h"
#include "platform/xcb_hot_keys.h"
#include "platform/xdg_login_item.h"
#include "qt_test_support.h"
#include "ui/clip_view.h"
#include "ui/qt_views.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// Gives the engine its end of the channel. The handler holds its own copy of the window id, so a
// reply tells which engine answered: "hello" to engine 1 returns {"engine": "1", "method":
// "hello"}.
Future<void> answerOnChannel(EngineFacilities* f, std::string channel) {
    auto transport = f->windows.channel(channel);
    transport->setHandler([id = f->windows.currentWindowId()](std::string method, Json) {
        return readyFuture(Json{{"engine", id}, {"method", method}});
    });
    // The engine's objects take over the transport; left as a local, it would be destroyed with
    // its handler when the coroutine finishes.
    f->objects.keep(std::move(transport));
    co_return;
}

// The co_return is never reached, but it makes this a coroutine: the exception goes to the
// coroutine's promise instead of leaving the call itself, so the host meets the failure through
// the returned future.
Future<void> failToStart() {
    throw std::runtime_error("HOME is not set");
    co_return;
}

// The engines run a test entry chosen by launch argument instead of the real roles.
class EngineHostTest : public testing::Test {
  protected:
    QtLoop loop;
    MethodChannelRegistry methodChannels;
    WindowChannelRegistry windowChannels;
    QtDisplays displays;
    QtTray tray;
    XcbHotKeys hotKeys;
    XdgLoginItem loginItem;
    QtProcessStarter processes;
    UnixQuitRequests quitRequests{nullptr};
    QtHttpTransport http;
    QtDownloadTransport downloads;
    QtHttpTransport uploads;
    QtPhotoPicker photoPicker;
    QtPhotoPreparer photoPreparer;
    std::vector<std::string> started;  // "<id> <launch argument>"
    // Raw pointers noted by `entry`; nothing takes them out again, so use one only while its
    // engine is still running.
    std::map<WindowId, EngineFacilities*> engines;
    std::vector<int> exits;
    LogCapture log;
    // Declared last so that it is destroyed first: the host refers to the facilities above, and
    // its callbacks write to `started`, `engines` and `exits`.
    QtEngineHost host{ProcessFacilities{{methodChannels, displays, tray, hotKeys, loginItem,
                                         processes, quitRequests, "/opt/kibbo", http, downloads,
                                         uploads, photoPicker, photoPreparer},
                                        windowChannels},
                      [this](EngineFacilities& f) { return entry(f); }, makeQtViews,
                      [this](int code) { exits.push_back(code); }};

    // Notes the engine before anything can fail, so a "broken" one also counts in `started`. It
    // then never gets as far as asking for a window or opening a channel end.
    Future<void> entry(EngineFacilities& f) {
        started.push_back(f.windows.currentWindowId() + " " + f.windows.launchArgument());
        engines[f.windows.currentWindowId()] = &f;
        if (f.windows.launchArgument() == "broken") {
            return failToStart();
        }
        // The id in the title gives each window a distinct one, which is what the windowByTitle
        // checks look for.
        WindowOptions o;
        o.title = "window " + f.windows.currentWindowId();
        f.window.waitUntilReadyToShow(o, nullptr);
        return answerOnChannel(&f, "test/channel");
    }
};

TEST_F(EngineHostTest, EnginesStartLaterWithTheirLaunchArguments) {
    WindowId first = host.startFirst("");
    EXPECT_TRUE(started.empty()) << "the entry runs in a later turn";
    auto created = host.create("hud_window", true);
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 2; }));
    EXPECT_EQ(started, (std::vector<std::string>{"0 ", "1 hud_window"}));
    EXPECT_EQ(first, "0");
    EXPECT_EQ(created.value(), "1");
    EXPECT_EQ(host.ids(), (std::vector<WindowId>{"0", "1"}));
    EXPECT_EQ(host.windowByTitle("window 1"), host.window("1"));
    EXPECT_EQ(host.launchArgumentOf("1"), "hud_window");
}

// Notes its engine's id when the engine ends.
class EndNote {
  public:
    // The note is handed to an engine's objects, so its destructor marks the moment that engine
    // lets go of them.
    EndNote(std::vector<WindowId>& ended, WindowId id) : _ended(ended), _id(std::move(id)) {}
    ~EndNote() { _ended.push_back(_id); }

  private:
    // A reference: the vector must outlive every note. The test below calls endAll while its local
    // vector still exists.
    std::vector<WindowId>& _ended;
    WindowId _id;
};

// Twelve engines are needed because ids are strings: sorted as text, "10" and "11" come before
// "2", so a host that relied on the order of a string-keyed map would fail here.
TEST_F(EngineHostTest, IdsPastNineKeepTheCreationOrderAndTheLastCreatedEndsFirst) {
    host.startFirst("");
    std::vector<Future<WindowId>> created;
    for (int i = 1; i < 12; ++i) {
        created.push_back(host.create("hud_window", true));
    }
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 12; }));
    std::vector<WindowId> order;
    for (int i = 0; i < 12; ++i) {
        order.push_back(std::to_string(i));
    }
    EXPECT_EQ(host.ids(), order);
    EXPECT_EQ(host.windowByTitle("window 11"), host.window("11"));
    EXPECT_EQ(host.launchArgumentOf("11"), "hud_window");
    std::vector<WindowId> ended;
    // This map does run in text order, which is harmless: each note goes to the engine whose id it
    // carries, and the order of the notes comes from the ending alone.
    for (auto& [id, f] : engines) {
        f->objects.keep(std::make_unique<EndNote>(ended, id));
    }
    // Ends the engines within the call, with no spinning, so `ended` can be compared at once:
    // "11", "10", down to "0".
    host.endAll();
    EXPECT_EQ(ended, std::vector<WindowId>(order.rbegin(), order.rend()));
}

TEST_F(EngineHostTest, AWindowNotHiddenAtLaunchShowsWhenReady) {
    host.startFirst("");
    auto hidden = host.create("hud_window", true);
    auto shown = host.create("main_window", false);
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 3; }));
    // `started` grows at the top of `entry`, before the window is asked for, so the count alone
    // does not prove that showing is done. Another round of events lets it happen.
    test::spinEvents();
    EXPECT_FALSE(host.window(hidden.value())->widget()->isVisible());
    EXPECT_TRUE(host.window(shown.value())->widget()->isVisible());
}

TEST_F(EngineHostTest, EnginesTalkOverTheirChannelEnds) {
    host.startFirst("");
    host.create("hud_window", true);
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 2; }));
    test::spinEvents();
    // A further end for window 0, which already has one with a handler. The reply naming engine 1
    // shows that a call goes to the other window and not back to the caller's own.
    WindowChannelTransport outsider(windowChannels, "test/channel", "0");
    auto reply = outsider.invoke("hello");
    ASSERT_TRUE(test::spinUntil([&] { return reply.isReady(); }));
    EXPECT_EQ(reply.value(), (Json{{"engine", "1"}, {"method", "hello"}}));
}

TEST_F(EngineHostTest, DestroyingAWindowEndsItsEngineAndItsChannelEnd) {
    host.startFirst("");
    auto hud = host.create("hud_window", true);
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 2; }));
    test::spinEvents();
    host.window("1")->destroy();
    // The engine goes in a later turn than destroy(), so the test waits for the id list to shrink
    // from two to one.
    ASSERT_TRUE(test::spinUntil([&] { return host.ids().size() == 1; }));
    EXPECT_EQ(host.window("1"), nullptr);
    WindowChannelTransport pet(windowChannels, "test/channel", "0");
    auto reply = pet.invoke("hello");
    ASSERT_TRUE(test::spinUntil([&] { return reply.isReady(); }));
    // With engine 1 gone, the future still completes, but with an error that comes out when its
    // value is read. Window 0's own handler does not step in.
    EXPECT_THROW(reply.value(), ChannelUnavailable);
    EXPECT_TRUE(exits.empty()) << "only the first window's end ends the process";
}

TEST_F(EngineHostTest, TheFirstWindowsEndIsTheProcesssEnd) {
    host.startFirst("");
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 1; }));
    host.window("0")->destroy();
    ASSERT_TRUE(test::spinUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(EngineHostTest, AFirstEngineThatFailsToStartEndsTheProcessWithAFailure) {
    host.startFirst("broken");
    ASSERT_TRUE(test::spinUntil([&] { return !exits.empty(); }));
    // Code 1 tells a failed start from the 0 of a first window that was closed. Only engine 0 has
    // this effect; the next test fails engine 1 and expects no exit.
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.windows: the first window failed to start: HOME is not set"});
}

TEST_F(EngineHostTest, AnotherEngineThatFailsIsLoggedAndTheProcessGoesOn) {
    host.startFirst("");
    host.create("broken", true);
    ASSERT_TRUE(test::spinUntil([&] { return !log.lines().empty(); }));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"kibbo.windows: window 1 (broken) failed to "
                                                    "start: HOME is not set"});
    EXPECT_TRUE(exits.empty());
}

// Counts how often a frame is asked for and supplies none: the test needs proof that the view
// reached this source, not a picture.
class CountedPulls : public seethru::TextureSource {
  public:
    int pulls = 0;
    seethru::PixelBufferRef copyPixelBuffer() override {
        ++pulls;
        return nullptr;
    }
};

// The media plug-in registers with an engine's own registry; the pet view shows what that
// engine's clip surface is told.
TEST_F(EngineHostTest, EachEngineHasATextureRegistryItsPetViewShows) {
    host.startFirst("");
    host.create("hud_window", true);
    ASSERT_TRUE(test::spinUntil([&] { return started.size() == 2; }));
    std::shared_ptr<seethru::TextureRegistry> registry = host.textureRegistry("0");
    ASSERT_NE(registry, nullptr);
    // Each engine has its own registry, and an id without an engine gives null rather than a new
    // registry.
    EXPECT_NE(registry, host.textureRegistry("1"));
    EXPECT_EQ(host.textureRegistry("7"), nullptr);

    auto clip = std::make_shared<CountedPulls>();
    EngineFacilities& pet = *engines.at("0");
    test::FakePetScreen screen;
    pet.views.mountPetWindow(screen);
    // Found by name: the views have no meta-object of their own to cast to.
    ASSERT_NE(host.window("0")->widget()->findChild<QWidget*>("clipView"), nullptr);
    // The number from registering is all that links the surface to the source, so it must come
    // from the same engine's registry.
    pet.clipSurface.showTexture(registry->registerTexture(clip));
    // Qt paints only visible widgets, so the window is shown before the test waits for a pull.
    host.window("0")->show();
    EXPECT_TRUE(test::spinUntil([&] { return clip->pulls > 0; }));
}

}  // namespace
}  // namespace kibbo
