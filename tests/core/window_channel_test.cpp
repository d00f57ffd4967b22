/*
 * Exercises the transports through which window engines call each other over a named channel.
 * Transports register with a WindowChannelRegistry under a channel name and an engine id, and a
 * call goes to another engine's handler on the same name. End is such a transport with a recording
 * handler, while a bare WindowChannelTransport serves where a test needs just a sender. Calls and
 * replies move when the ManualLoop is flushed, so each test sends, flushes, and then reads the
 * future or the recorded calls.
 */
#include "core/window_channel.h"

#include "core/async/manual_loop.h"
#include "core/channel_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

struct Received {
    std::string method;
    Json arguments;
};

// One engine's end with a handler that records calls; "fail" throws, "hold" waits for
// `held`, anything else replies {"from": engine, "method": method}.
class End {
  public:
    End(WindowChannelRegistry& registry, const std::string& channel, const EngineId& engine)
        : transport(registry, channel, engine), _engine(engine) {
        // The handler captures this, so an End must not change its address while it is registered.
        transport.setHandler([this](std::string m, Json a) { return answer(m, a); });
    }
    WindowChannelTransport transport;
    std::vector<Received> received;
    Promise<Json> held;

  private:
    Future<Json> answer(const std::string& method, const Json& arguments) {
        // Recorded before the method is looked at, so calls that throw or wait are listed too.
        received.push_back({method, arguments});
        if (method == "fail") {
            throw std::runtime_error("no such pet");
        }
        if (method == "hold") {
            return held.future();
        }
        return readyFuture(Json{{"from", _engine}, {"method", method}});
    }
    EngineId _engine;
};

// The prefix tells which exception type the future held, so comparing the text checks type and
// message together. An exception of another type passes through and fails the test.
std::string failureText(const Future<Json>& f) {
    try {
        f.value();
    } catch (const ChannelUnavailable& e) {
        return std::string("unavailable: ") + e.what();
    } catch (const MethodCallError& e) {
        return std::string("failed: ") + e.what();
    } catch (const ChannelValueError& e) {
        return std::string("refused: ") + e.what();
    }
    return "no failure";
}

TEST(WindowChannel, EachEndAnswersTheOtherAsynchronously) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    End library(registry, "kibbo/pet", "1");
    auto toPet = library.transport.invoke("getState");
    // Both directions are under way before the flush, and neither handler may have run inside
    // invoke.
    auto toLibrary = pet.transport.invoke("stateChanged", Json{{"currentPetId", nullptr}});
    EXPECT_TRUE(pet.received.empty());
    EXPECT_TRUE(library.received.empty());
    loop.flush();
    EXPECT_EQ(toPet.value(), (Json{{"from", "0"}, {"method", "getState"}}));
    EXPECT_EQ(toLibrary.value(), (Json{{"from", "1"}, {"method", "stateChanged"}}));
    ASSERT_EQ(library.received.size(), 1u);
    EXPECT_EQ(library.received[0].arguments, (Json{{"currentPetId", nullptr}}));
}

TEST(WindowChannel, ChannelsAreSeparatedByName) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    End hud(registry, "kibbo/hud", "2");
    auto call = pet.transport.invoke("hudShow");
    loop.flush();
    // The other window does have a handler, but under another channel name, so it does not count
    // as a receiver.
    EXPECT_EQ(failureText(call), "unavailable: no window answers hudShow on kibbo/pet");
    EXPECT_TRUE(hud.received.empty());
}

TEST(WindowChannel, TheReceiverGetsItsOwnCopy) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    WindowChannelTransport library(registry, "kibbo/pet", "1");
    Json args = {{"petId", "builtin-shiba"}, {"size", 1.0}};
    auto call = library.invoke("adopt", args);
    // Changed between sending and delivery: the arguments must have been copied by the time invoke
    // returned.
    args["petId"] = "changed after sending";
    loop.flush();
    ASSERT_EQ(pet.received.size(), 1u);
    EXPECT_EQ(pet.received[0].arguments["petId"], "builtin-shiba");
    // 1.0 has to arrive as a floating-point number and not turn into the integer 1 on the way.
    EXPECT_TRUE(pet.received[0].arguments["size"].is_number_float());
}

TEST(WindowChannel, AThrowingHandlerFailsTheCallAndKeepsAnswering) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    WindowChannelTransport library(registry, "kibbo/pet", "1");
    auto failed = library.invoke("fail");
    // Queued behind the failing call and delivered in the same flush, so the handler must survive
    // its own exception.
    auto next = library.invoke("getState");
    loop.flush();
    // "failed" comes from failureText, "error" is the code given to a thrown exception, and the
    // rest is the exception's text.
    EXPECT_EQ(failureText(failed), "failed: error: no such pet");
    EXPECT_EQ(next.value()["method"], "getState");
}

TEST(WindowChannel, NonPlainArgumentsAreRefusedAtTheSender) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    WindowChannelTransport library(registry, "kibbo/pet", "1");
    auto call = library.invoke("adopt", Json{{"petId", Json::binary({7})}});
    loop.flush();
    // The refusal happens on the sending side, so the handler never sees the call.
    EXPECT_TRUE(pet.received.empty());
    EXPECT_EQ(failureText(call),
              "refused: adopt on kibbo/pet refused: not a plain value at $.petId: binary data");
}

TEST(WindowChannel, NobodyAnsweringOrAnEndGoingAwayFailsInsteadOfHanging) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    WindowChannelTransport pet(registry, "kibbo/hud", "0");
    // Sent before the other end exists. That end is registered before the flush, yet this call
    // still fails, so the receiver is settled when invoke is called and not at delivery.
    auto beforeHud = pet.invoke("hudHide");

    auto hud = std::make_unique<End>(registry, "kibbo/hud", "2");
    auto waiting = pet.invoke("hold");
    loop.flush();
    EXPECT_EQ(failureText(beforeHud), "unavailable: no window answers hudHide on kibbo/hud");
    // The handler has the call and keeps it open; this is the state in which its end is taken
    // away.
    ASSERT_FALSE(waiting.isReady());

    hud.reset();  // the HUD window's engine is gone
    loop.flush();
    EXPECT_EQ(failureText(waiting), "unavailable: the window answering kibbo/hud went away");
    auto afterHud = pet.invoke("hudHide");
    loop.flush();
    EXPECT_EQ(failureText(afterHud), "unavailable: no window answers hudHide on kibbo/hud");
}

TEST(WindowChannel, AnEndDoesNotAnswerItself) {
    ManualLoop loop;
    WindowChannelRegistry registry;
    End pet(registry, "kibbo/pet", "0");
    // This end has a handler for the channel, but the sender's own engine is left out when a
    // receiver is sought.
    auto call = pet.transport.invoke("getState");
    loop.flush();
    EXPECT_EQ(failureText(call), "unavailable: no window answers getState on kibbo/pet");
    EXPECT_TRUE(pet.received.empty());
}

TEST(WindowChannel, ARegistryGoingAwayFailsWaitingCalls) {
    ManualLoop loop;
    // Held by pointer so that the registry can be destroyed before the transports that refer to
    // it.
    auto registry = std::make_unique<WindowChannelRegistry>();
    auto hud = std::make_unique<End>(*registry, "kibbo/hud", "2");
    WindowChannelTransport pet(*registry, "kibbo/hud", "0");
    auto waiting = pet.invoke("hold");
    loop.flush();
    // Both ends are still alive here; losing the registry alone must fail the pending call, with
    // the same text as losing the answering window.
    registry.reset();
    loop.flush();
    EXPECT_EQ(failureText(waiting), "unavailable: the window answering kibbo/hud went away");
    hud.reset();  // a transport outliving its registry is harmless
}

}  // namespace
}  // namespace kibbo
