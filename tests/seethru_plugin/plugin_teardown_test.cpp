// Teardown: the channel registration ends, replies still owed to "prepare" are never sent
// (their callers fail instead of waiting for ever), clips stop and their textures go.

#include "plugin/seethru_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/subscription.h"
#include "plugin_harness.h"

namespace {

using plugin_test::Describe;
using plugin_test::Json;
using plugin_test::PluginTest;
using seethru::SeethruPlugin;

class Teardown : public PluginTest {
  protected:
    // A playing clip, a running preparation and a queued one. The running job is let go
    // before teardown: it ends before or while teardown waits for it, and the queued one
    // may or may not start; either way neither is answered.
    void StartWork() {
        ASSERT_EQ(Open(WriteClip()), 100);
        EXPECT_EQ(Call("play", {{"textureId", 100}, {"loop", true}}), "null");
        ASSERT_TRUE(textures->WaitForFrames(100, 1));
        runner.Hold("/running.kibmat");
        running = Send("prepare", Prepare("/running.kibmat"));
        loop.flush();
        ASSERT_TRUE(runner.WaitForRuns(1));
        queued = Send("prepare", Prepare("/queued.kibmat"));
        loop.flush();
        EXPECT_EQ(Describe(queued), "pending");
        runner.Release("/running.kibmat");
    }
    static Json Prepare(const std::string& destination) {
        return {{"source", "/s.mp4"}, {"destination", destination}, {"targetEdge", 64}};
    }

    kibbo::Future<Json> running;
    kibbo::Future<Json> queued;
};

TEST_F(Teardown, DestroyingThePluginEndsItsChannel) {
    StartWork();
    plugin.reset();
    EXPECT_EQ(Describe(running), "unavailable");
    EXPECT_EQ(Describe(queued), "unavailable");
    loop.flush();  // the outcomes posted meanwhile find the plug-in gone
    EXPECT_EQ(Describe(running), "unavailable");

    EXPECT_TRUE(textures->live().empty());
    EXPECT_EQ(textures->log().back(), "unregister 100");
    EXPECT_FALSE(messenger.hasHandler(SeethruPlugin::kChannel));
    EXPECT_EQ(Call("abiVersion"), "unavailable");
}

// With a handler of the engine's own, the registration outlives teardown: the replies that
// will never come fail their callers when the loop drops them.
TEST_F(Teardown, OwedRepliesAreDroppedAndLaterCallsFail) {
    plugin.reset();
    auto own = std::make_unique<SeethruPlugin>(textures, FakeRun(), HeldFrames());
    kibbo::Subscription handler = messenger.setHandler(
        SeethruPlugin::kChannel,
        [p = own.get()](kibbo::MethodCall call) { return p->HandleMethodCall(std::move(call)); });
    StartWork();
    own->teardown();
    EXPECT_TRUE(textures->live().empty());
    loop.flush();
    const std::string dropped =
        "error error|the promise was destroyed before it was completed|null";
    EXPECT_EQ(Describe(running), dropped);
    EXPECT_EQ(Describe(queued), dropped);

    own->teardown();
    const std::string tornDown = "error error|the seethru plug-in has been torn down|null";
    EXPECT_EQ(Call("prepare", Prepare("/late.kibmat")), tornDown);
    EXPECT_EQ(Call("open", {{"path", WriteClip()}}), tornDown);
    EXPECT_EQ(Call("abiVersion"), tornDown);
    EXPECT_EQ(textures->log(), (std::vector<std::string>{"register 100", "unregister 100"}));
    handler.cancel();
    own.reset();  // teardown once more, from the destructor
}

TEST_F(Teardown, IdlePluginTearsDownTwice) {
    plugin->teardown();
    plugin->teardown();
    EXPECT_FALSE(messenger.hasHandler(SeethruPlugin::kChannel));
    plugin.reset();
    EXPECT_TRUE(textures->log().empty());
}

}  // namespace
