#include "app/hud_window/hud_screen.h"
#include "app/hud_window/hud_window_entry.h"
#include "app/window_roles.h"

#include "core/async/manual_loop.h"
#include "core/error_text.h"
#include "core/log.h"
#include "fake_facilities.h"
#include "services/hud_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// Views from here differ in the name alone, so equal names give equal views. "walk" is among the
// buttons but not enabled, which the input test relies on.
HudView viewNamed(const std::string& name) {
    return HudView({.name = name,
                    .cover = "/nowhere/cover.png",
                    .status = "状态很好",
                    .companionDays = 1,
                    .todayInteractions = 0,
                    .intimacy = 50,
                    .satiety = 50,
                    .health = 100,
                    .buttons = {"stand", "walk", "feed", "play"},
                    .enabled = {"stand", "feed"}});
}

// The HUD window's engine with a stand-in pet window on "kibbo/hud" and a stand-in
// native host that records "showAt".
class HudWindowTest : public testing::Test {
  protected:
    ManualLoop loop;
    test::FakeEngine engine{"hud_window"};
    EngineFacilities facilities = engine.facilities();
    WindowChannelTransport pet{engine.windowChannels, hud_channel::kName, "pet"};
    MethodChannel host{engine.methodChannels, kNativeWindowChannel};
    std::vector<std::string> hostCalls;
    std::vector<std::string> petHeard;
    // Counts from zero after the start, because the listener is attached only once the screen is
    // mounted.
    int viewChanges = 0;
    Subscription viewListener;
    LogCapture log;

    void SetUp() override {
        host.setMethodCallHandler([this](MethodCall call) {
            // Records the arguments as JSON text, so the tests also check how numbers are written,
            // such as 760.0.
            hostCalls.push_back(call.method + " " + call.arguments.dump());
            return readyFuture(MethodReply::success());
        });
        pet.setHandler([this](std::string method, Json arguments) {
            petHeard.push_back(method + " " + arguments.dump());
            return readyFuture(Json(nullptr));
        });
        auto run = runWindowEngine(facilities);
        loop.runUntilIdle();
        // Throws the start's error, if there is one, and so ends SetUp with its real cause.
        run.value();
        ASSERT_NE(engine.views.hudScreen, nullptr);
        viewListener = screen().addListener([this] { ++viewChanges; });
    }

    HudScreen& screen() { return *engine.views.hudScreen; }

    // A call from the pet window; its reply or "failed: <error>".
    std::string call(const std::string& method, Json arguments = nullptr) {
        // One flush has to be enough for the reply: no time is advanced, so a reply that needed a
        // timer would not be ready.
        Future<Json> reply = pet.invoke(method, std::move(arguments));
        loop.flush();
        // Asked first because value() throws on a failed future.
        if (reply.hasError()) {
            return "failed: " + errorText(reply.error());
        }
        return reply.value().dump();
    }
    // Takes the bounds as plain JSON so that a test can also send broken ones.
    static Json show(Json bounds, const HudView& view) {
        return {{"bounds", std::move(bounds)}, {"view", view.toJson()}};
    }
};

TEST_F(HudWindowTest, ShowPlacesTheWindowBesideThePetThroughTheHost) {
    EXPECT_EQ(engine.entries("views."), std::vector<std::string>{"views.mountHudWindow"});
    // The screen is mounted but has nothing to draw until the first hudShow.
    EXPECT_FALSE(screen().view().has_value());

    EXPECT_EQ(call("hudShow", show({800, 500, 360, 360}, viewNamed("糯米"))), "null");
    EXPECT_EQ(screen().view(), viewNamed("糯米"));
    // Near the top right of the work area (0, 0, 1920, 1040): below the pet, clamped.
    EXPECT_EQ(call("hudShow", show({1700, 100.5, 200, 200}, viewNamed("糯米"))), "null");
    // The numbers fit a 440 by 220 window kept 6 from the pet. First call: x = 800 + 180 - 220 =
    // 760, and above the pet y = 500 - 6 - 220 = 274. Second call: centred x would be 1580 and
    // reach past 1920, so it becomes 1920 - 440 = 1480, and y = 100.5 + 200 + 6 = 306.5.
    EXPECT_EQ(hostCalls,
              (std::vector<std::string>{R"(showAt {"title":"kibbo hud","x":760.0,"y":274.0})",
                                        R"(showAt {"title":"kibbo hud","x":1480.0,"y":306.5})"}));
    // The second show brought an equal view: the window moves, but the screen is not told to
    // redraw.
    EXPECT_EQ(viewChanges, 1);
    EXPECT_FALSE(engine.window.visible) << "shown by the host, not the facility";

    EXPECT_EQ(call("hudHide"), "null");
    EXPECT_EQ(engine.entries("window.hide"), std::vector<std::string>{"window.hide"});
}

TEST_F(HudWindowTest, AHideThatOvertakesAShowWins) {
    // Both calls are sent before the loop runs, so the hide arrives while the show has not yet
    // reached the host.
    Future<Json> shown = pet.invoke("hudShow", show({800, 500, 360, 360}, viewNamed("a")));
    Future<Json> hidden = pet.invoke("hudHide");
    loop.flush();
    // The overtaken show is still answered; otherwise the pet window would wait for a reply.
    EXPECT_TRUE(shown.isReady() && hidden.isReady());
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_EQ(engine.entries("window.hide"), std::vector<std::string>{"window.hide"});
}

TEST_F(HudWindowTest, UpdateRedrawsOnlyWhenTheViewDiffers) {
    call("hudShow", show({800, 500, 360, 360}, viewNamed("a")));
    EXPECT_EQ(call("hudUpdate", {{"view", viewNamed("a").toJson()}}), "null");
    // The one change is from hudShow; the equal update added none.
    EXPECT_EQ(viewChanges, 1);
    EXPECT_EQ(call("hudUpdate", {{"view", viewNamed("b").toJson()}}), "null");
    EXPECT_EQ(viewChanges, 2);
    EXPECT_EQ(screen().view(), viewNamed("b"));
}

TEST_F(HudWindowTest, AnUnreadableCallFailsAndKeepsThePreviousView) {
    call("hudShow", show({800, 500, 360, 360}, viewNamed("a")));
    Json bad = viewNamed("b").toJson();
    // A whole number, but stored as a floating one, which the reader refuses for an integer field.
    bad["intimacy"] = 50.0;
    EXPECT_EQ(call("hudUpdate", {{"view", bad}}),
              "failed: error: view \"intimacy\" is not an integer");
    EXPECT_EQ(call("hudShow", show({1, 2, 3, "4"}, viewNamed("b"))),
              "failed: error: \"bounds\" is not four numbers");
    EXPECT_EQ(call("hudShow", {{"bounds", {1, 2, 3, 4}}}), "failed: error: view is missing");
    EXPECT_EQ(call("hudShow", {{"view", viewNamed("b").toJson()}}),
              "failed: error: \"bounds\" is not four numbers");
    // None of the failed calls left a trace: the view is still the first, and the host heard only
    // the first show.
    EXPECT_EQ(screen().view(), viewNamed("a"));
    EXPECT_EQ(hostCalls.size(), 1u);
    // An unknown method gets null as its reply, not an error.
    EXPECT_EQ(call("hudPoke", {{"x", 1}}), "null");
}

TEST_F(HudWindowTest, ThePanelsInputsReachThePetWindow) {
    call("hudShow", show({800, 500, 360, 360}, viewNamed("a")));
    screen().pointerEntered();
    screen().press("feed");
    screen().press("walk");  // not enabled: nothing
    screen().pressClose();
    screen().pointerLeft();
    loop.flush();
    EXPECT_EQ(petHeard, (std::vector<std::string>{R"(hudHover {"inside":true})",
                                                  R"(hudAction {"key":"feed"})", "hudClose null",
                                                  R"(hudHover {"inside":false})"}));
    // With no handler the next input cannot be delivered. press() has no caller to report to, so
    // the failure ends as a log line.
    pet.setHandler(nullptr);
    screen().press("stand");
    loop.flush();
    EXPECT_EQ(log.linesOf("kibbo.hud"),
              std::vector<std::string>{
                  "kibbo.hud: hudAction failed: no window answers hudAction on kibbo/hud"});
}

}  // namespace
}  // namespace kibbo
