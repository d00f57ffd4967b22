/*
 * Drives a PetHudBridge against a scripted HUD on the same channel registry and checks the traffic
 * in both directions. Outgoing show, update and hide calls pass through petEnd to the handler on
 * hudEnd, which records them and then answers, throws or stays silent. Incoming calls start at
 * hudEnd and end in the bridge's callbacks, which append to a list of what was heard. The tests
 * make their calls first, then flush or advance the ManualLoop, and only then read futures and log
 * lines.
 */
#include "services/hud_bridge.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "services/hud_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::milliseconds;

// Gives an equal view on each call, so a test can compare what arrived with a freshly built
// someView().toJson().
HudView someView() {
    return HudView({.name = "豆柴",
                    .cover = "/pets/shiba/cover.png",
                    .status = "状态很好",
                    .companionDays = 2,
                    .todayInteractions = 1,
                    .intimacy = 51,
                    .satiety = 50,
                    .health = 100,
                    .buttons = {"stand", "walk", "feed", "play"},
                    .enabled = {"stand", "feed"}});
}

// The pet window's bridge on engine "0" and a stand-in HUD window on engine "1" that
// records calls and answers as its knob says.
class HudBridgeTest : public testing::Test {
  protected:
    // The handler replies null at once, throws, or returns a future that stays open until the test
    // completes its promise.
    enum class Hud { answers, fails, silent };

    ManualLoop loop;
    // Members are built from top to bottom and destroyed in reverse: both ends need the registry,
    // the bridge needs petEnd, and heard outlives the bridge whose callbacks write to it.
    WindowChannelRegistry registry;
    WindowChannelTransport petEnd{registry, hud_channel::kName, "0"};
    WindowChannelTransport hudEnd{registry, hud_channel::kName, "1"};
    std::vector<std::string> heard;  // what the bridge's callbacks heard
    PetHudBridge bridge{
        petEnd,
        {.onAction = [this](std::string key) { heard.push_back("action " + key); },
         .onClose = [this] { heard.push_back("close"); },
         .onHover = [this](bool inside) { heard.push_back(inside ? "hover in" : "hover out"); }}};
    Hud hud = Hud::answers;
    std::vector<std::pair<std::string, Json>> received;
    // Keeps the promises of silent calls, so that a test can still answer them after the time
    // limit.
    std::vector<Promise<Json>> unanswered;
    LogCapture log;

    void SetUp() override {
        hudEnd.setHandler([this](std::string method, Json arguments) -> Future<Json> {
            received.emplace_back(method, arguments);
            // Thrown out of the handler rather than returned as a failed future: the channel has
            // to turn it into an error reply, which the bridge logs as "error: " and this text.
            if (hud == Hud::fails) {
                throw std::runtime_error("view \"intimacy\" is not an integer");
            }
            if (hud == Hud::silent) {
                unanswered.emplace_back();
                return unanswered.back().future();
            }
            return readyFuture(Json(nullptr));
        });
        bridge.start();
    }

    // A call from the HUD window to the pet window; its reply.
    Json fromHud(const std::string& method, Json arguments = nullptr) {
        // One flush has to carry the request to the bridge and the reply back, because value() is
        // read right after it.
        Future<Json> reply = hudEnd.invoke(method, std::move(arguments));
        loop.flush();
        return reply.value();
    }
};

TEST_F(HudBridgeTest, SendsShowUpdateAndHideWithTheirArguments) {
    Future<void> shown = bridge.show({100, 200.5, 360, 360}, someView());
    Future<void> updated = bridge.update(someView());
    Future<void> hidden = bridge.hide();
    loop.flush();
    EXPECT_TRUE(shown.isReady() && updated.isReady() && hidden.isReady());
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].first, "hudShow");
    // Compared as text, so key order and number form count as well: the whole number 100 must
    // arrive as 100.0.
    EXPECT_EQ(received[0].second.dump(),
              R"({"bounds":[100.0,200.5,360.0,360.0],"view":)" + someView().toJson().dump() + "}");
    EXPECT_EQ(received[1].first, "hudUpdate");
    EXPECT_EQ(received[1].second, (Json{{"view", someView().toJson()}}));
    EXPECT_EQ(received[2].first, "hudHide");
    EXPECT_TRUE(received[2].second.is_null());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HudBridgeTest, AHudThatNeverAnswersCostsEachCall500MsAndALogLine) {
    hud = Hud::silent;
    Future<void> shown = bridge.show({0, 0, 200, 200}, someView());
    Future<void> updated = bridge.update(someView());
    Future<void> hidden = bridge.hide();
    // The three calls start at the same loop time and their limits run side by side: at 499 ms all
    // are open, at 500 ms all have ended, not at 500, 1000 and 1500.
    loop.advance(milliseconds(499));
    EXPECT_FALSE(shown.isReady() || updated.isReady() || hidden.isReady());
    EXPECT_TRUE(log.lines().empty());
    loop.advance(milliseconds(1));
    ASSERT_TRUE(shown.isReady() && updated.isReady() && hidden.isReady());
    // The timeout is absorbed: the futures complete normally and the log lines are its only trace.
    EXPECT_NO_THROW(shown.value());
    EXPECT_NO_THROW(hidden.value());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"kibbo.hud: hudShow failed: timed out after 500 ms",
                                        "kibbo.hud: hudUpdate failed: timed out after 500 ms",
                                        "kibbo.hud: hudHide failed: timed out after 500 ms"}));
    // A late answer changes nothing.
    for (const Promise<Json>& p : unanswered) {
        p.complete(nullptr);
    }
    loop.flush();
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(HudBridgeTest, AFailingOrMissingHudIsLoggedAndNeverReachesTheCaller) {
    hud = Hud::fails;
    Future<void> updated = bridge.update(someView());
    loop.flush();
    EXPECT_NO_THROW(updated.value());
    // With no handler the call fails in the channel itself, so the logged reason names the method
    // and channel instead of carrying a HUD error.
    hudEnd.setHandler(nullptr);
    Future<void> hidden = bridge.hide();
    loop.flush();
    EXPECT_NO_THROW(hidden.value());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "kibbo.hud: hudUpdate failed: error: view \"intimacy\" is not an integer",
                  "kibbo.hud: hudHide failed: no window answers hudHide on kibbo/hud"}));
}

TEST_F(HudBridgeTest, AnswersTheHudsCallsWithNull) {
    EXPECT_EQ(fromHud("hudAction", {{"key", "feed"}}), Json(nullptr));
    EXPECT_EQ(fromHud("hudHover", {{"inside", true}}), Json(nullptr));
    EXPECT_EQ(fromHud("hudHover", {{"inside", false}}), Json(nullptr));
    EXPECT_EQ(fromHud("hudClose"), Json(nullptr));
    EXPECT_EQ(heard, (std::vector<std::string>{"action feed", "hover in", "hover out", "close"}));
}

// Dropped calls get the same null reply as handled ones, so only the empty heard list shows that
// no callback ran. The cases are an unknown method, missing arguments, a number as key and a text
// as inside.
TEST_F(HudBridgeTest, IgnoresUnknownMethodsAndMalformedArguments) {
    EXPECT_EQ(fromHud("hudPoke", {{"key", "feed"}}), Json(nullptr));
    EXPECT_EQ(fromHud("hudAction"), Json(nullptr));
    EXPECT_EQ(fromHud("hudAction", {{"key", 3}}), Json(nullptr));
    EXPECT_EQ(fromHud("hudHover", {{"inside", "yes"}}), Json(nullptr));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kibbo
