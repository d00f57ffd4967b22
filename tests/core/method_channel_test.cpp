/*
 * Exercises named channels that carry a method call to a handler and its reply back, with both
 * ends joined by a MethodChannelRegistry. EchoHost is the answering end; a caller gets a Future
 * from invokeMethod. Delivery and replies are queued on the ManualLoop, so the tests send, flush,
 * and then look at the future. failureOf turns a failed future into text and checks the exception
 * type on the way.
 */
#include "core/method_channel.h"

#include "core/async/manual_loop.h"
#include "core/channel_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// A host that records calls and answers by method name.
class EchoHost {
  public:
    explicit EchoHost(MethodChannelRegistry& registry) : _channel(registry, "test/host") {
        // The handler captures this, so the host has to stay at one address while its channel is
        // registered.
        _channel.setMethodCallHandler([this](MethodCall call) { return answer(std::move(call)); });
    }
    std::vector<MethodCall> calls;
    Promise<MethodReply> held;  // answers "hold"

  private:
    Future<MethodReply> answer(MethodCall call) {
        calls.push_back(call);
        if (call.method == "echo") {
            return readyFuture(MethodReply::success(call.arguments));
        }
        if (call.method == "refuse") {
            return readyFuture(MethodReply::error("bad_args", "no title", Json{{"key", "title"}}));
        }
        if (call.method == "throw") {
            // Thrown straight out of the handler rather than through a future; the channel has to
            // turn it into a failed reply.
            throw std::runtime_error("handler blew up");
        }
        if (call.method == "badReply") {
            // Binary data is not a plain channel value, so this call reaches the handler and fails
            // on the way back.
            return readyFuture(MethodReply::success(Json::binary({1})));
        }
        if (call.method == "hold") {
            return held.future();
        }
        return readyFuture(MethodReply::notImplemented());
    }
    // Being the last member, it is destroyed first, while the calls and the promise used by its
    // handler still exist.
    MethodChannel _channel;
};

// Call it once the future is ready. A failure of type E, or derived from it, gives its bare text;
// another standard exception gets the "wrong type: " prefix, so a comparison with the expected
// text also checks the type.
template <class E>
std::string failureOf(const Future<Json>& f) {
    try {
        f.value();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type: ") + e.what();
    }
    return "no failure";
}

TEST(MethodChannel, DeliversACopyLaterAndRepliesWithTheValue) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    EchoHost host(registry);
    MethodChannel caller(registry, "test/host");
    Json args = {{"title", "kibbo pet"}, {"x", 1.5}};
    auto reply = caller.invokeMethod("echo", args);
    EXPECT_TRUE(host.calls.empty()) << "the handler must not run inside invokeMethod";
    loop.flush();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].arguments, args);
    EXPECT_EQ(reply.value(), args);
}

TEST(MethodChannel, EachKindOfFailureReachesTheCallerWithItsType) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    EchoHost host(registry);
    MethodChannel caller(registry, "test/host");
    // All four calls wait in the same loop, so one flush also shows that a failing call does not
    // stop the ones behind it.
    auto refused = caller.invokeMethod("refuse");
    auto thrown = caller.invokeMethod("throw");
    auto unknown = caller.invokeMethod("frobnicate");
    auto badReply = caller.invokeMethod("badReply");
    loop.flush();

    try {
        refused.value();
        FAIL();
    } catch (const MethodCallError& e) {
        EXPECT_EQ(e.code(), "bad_args");
        EXPECT_EQ(e.message(), "no title");
        EXPECT_EQ(e.details(), (Json{{"key", "title"}}));
        EXPECT_STREQ(e.what(), "bad_args: no title");
    }
    // An exception that carries no code of its own arrives under the code "error", which what()
    // puts before the message.
    EXPECT_EQ(failureOf<MethodCallError>(thrown), "error: handler blew up");
    EXPECT_EQ(failureOf<MethodNotImplemented>(unknown),
              "frobnicate is not implemented on channel test/host");
    EXPECT_NE(failureOf<ChannelValueError>(badReply).find("binary"), std::string::npos);
}

TEST(MethodChannel, ArgumentsThatAreNotPlainAreRefusedBeforeSending) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    EchoHost host(registry);
    MethodChannel caller(registry, "test/host");
    auto reply = caller.invokeMethod("echo", Json{{"blob", Json::binary({1, 2})}});
    loop.flush();
    EXPECT_TRUE(host.calls.empty());
    // The text names the path of the offending value, with $ as the root of the arguments.
    EXPECT_NE(failureOf<ChannelValueError>(reply).find("$.blob: binary"), std::string::npos);
}

TEST(MethodChannel, ACallNobodyAnswersFails) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    MethodChannel caller(registry, "test/nobody");
    auto reply = caller.invokeMethod("echo");
    loop.flush();
    EXPECT_EQ(failureOf<ChannelUnavailable>(reply), "nobody answers on channel test/nobody");
}

TEST(MethodChannel, CallsWaitingWhenTheHostGoesAwayFail) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    auto host = std::make_unique<EchoHost>(registry);
    MethodChannel caller(registry, "test/host");
    auto reply = caller.invokeMethod("hold");
    loop.flush();
    // The call must be pending at this point, or removing the host would prove nothing about
    // waiting calls.
    ASSERT_FALSE(reply.isReady());
    // This copy shares its state with the host's promise and can still be completed after the host
    // is destroyed.
    Promise<MethodReply> late = host->held;
    host.reset();
    loop.flush();
    EXPECT_EQ(failureOf<ChannelUnavailable>(reply), "the handler of test/host went away");
    late.complete(MethodReply::success(1));  // a late answer changes nothing
    loop.flush();
    EXPECT_FALSE(registry.hasHandler("test/host"));
}

TEST(MethodChannel, AnswerMayCompleteFromAnotherThread) {
    ManualLoop loop;
    MethodChannelRegistry registry;
    EchoHost host(registry);
    MethodChannel caller(registry, "test/host");
    auto reply = caller.invokeMethod("hold");
    loop.flush();
    std::thread worker([p = host.held] { p.complete(MethodReply::success("done")); });
    // Joining first makes sure the answer is in before the flush that delivers it on this thread.
    worker.join();
    loop.flush();
    EXPECT_EQ(reply.value(), "done");
}

}  // namespace
}  // namespace kibbo
