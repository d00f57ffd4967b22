/*
 * Pins down how futures, promises and coroutines work together on a loop. A coroutine runs at once
 * up to its first co_await; after that, completing a promise only queues the continuation, and the
 * loop resumes it. Results and exceptions take the same route through a chain of awaits. The tests
 * therefore complete a promise, flush or advance the loop, and only then read value(), which
 * returns the result or throws the stored error.
 */
#include "core/async/manual_loop.h"
#include "core/async/timeout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kibbo {
namespace {
using namespace std::chrono_literals;

// A type of its own, so a test can tell that the exception arrives with its type intact and was
// not replaced on the way.
struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

Future<int> plusOne(Future<int> f) {
    co_return co_await f + 1;
}

// The log is a plain pointer kept across the suspension, so the vector must outlive the coroutine.
Future<int> plusOneRecording(Future<int> f, std::vector<std::string>* log) {
    log->push_back("started");
    int v = co_await f;
    log->push_back("resumed");
    co_return v + 1;
}

// Waits first, so the exception is thrown after a resumption and not during the call that starts
// the coroutine.
Future<int> throwAfter(Future<void> gate) {
    co_await gate;
    throw Boom();
}

// The error has to cross two plusOne() frames, neither of which catches it, before it reaches this
// handler.
Future<std::string> catchAtTheTop(Future<int> f) {
    try {
        co_await plusOne(plusOne(f));
        co_return "no error";
    } catch (const Boom& e) {
        co_return std::string("caught ") + e.what();
    }
}

Future<void> waitThenSet(Duration d, bool* done) {
    co_await delay(d);
    *done = true;
}

TEST(Future, StartsEagerlyAndResumesOnlyThroughTheLoop) {
    ManualLoop loop;
    std::vector<std::string> log;
    Promise<int> p;
    auto f = plusOneRecording(p.future(), &log);
    EXPECT_EQ(log, std::vector<std::string>{"started"});
    p.complete(1);
    EXPECT_EQ(log.size(), 1u) << "completion must not resume the awaiter inline";
    loop.flush();
    EXPECT_EQ(log, (std::vector<std::string>{"started", "resumed"}));
    EXPECT_EQ(f.value(), 2);
}

TEST(Future, AwaitingACompleteFutureStillGoesThroughTheLoop) {
    ManualLoop loop;
    auto f = plusOne(readyFuture(4));
    EXPECT_FALSE(f.isReady());
    loop.flush();
    EXPECT_EQ(f.value(), 5);
}

TEST(Future, ExceptionTravelsThroughSeveralAwaits) {
    ManualLoop loop;
    Promise<int> p;
    auto top = catchAtTheTop(p.future());
    p.fail(Boom());
    // One flush is enough for the whole chain, because it also runs the continuations that are
    // queued while it works.
    loop.flush();
    EXPECT_EQ(top.value(), "caught boom");

    Promise<void> gate;
    auto f = plusOne(throwAfter(gate.future()));
    gate.complete();
    loop.flush();
    EXPECT_TRUE(f.hasError());
    EXPECT_THROW(f.value(), Boom);
}

TEST(Future, EveryAwaiterGetsTheValueOrTheError) {
    ManualLoop loop;
    Promise<int> p;
    auto a = plusOne(p.future());
    auto b = plusOne(p.future());
    int callbackSaw = 0;
    // The callback is handed the completed future, not the bare value, so it could read an error
    // in the same way.
    p.future().whenComplete([&](Future<int> f) { callbackSaw = f.value(); });
    EXPECT_TRUE(p.complete(10));
    // The second call reports false and changes nothing: the awaiters still get 10 + 1 = 11.
    EXPECT_FALSE(p.complete(99)) << "a future completes once";
    loop.flush();
    EXPECT_EQ(a.value(), 11);
    EXPECT_EQ(b.value(), 11);
    EXPECT_EQ(callbackSaw, 10);
}

TEST(Future, DestroyingAPendingPromiseFailsItsAwaitersClearly) {
    ManualLoop loop;
    Future<int> waiter;
    {
        Promise<int> p;
        Promise<int> copy = p;  // copies share one future; the last one breaks it
        waiter = plusOne(p.future());
    }
    loop.flush();
    ASSERT_TRUE(waiter.isReady());
    try {
        // The error was raised for the promise's own future and reached this one through the
        // plusOne() coroutine that awaited it.
        waiter.value();
        FAIL() << "expected BrokenPromise";
    } catch (const BrokenPromise& e) {
        EXPECT_NE(std::string(e.what()).find("destroyed before"), std::string::npos);
    }
}

TEST(Future, VoidFuturesCompleteAndDelayWaitsExactly) {
    ManualLoop loop;
    bool done = false;
    auto f = waitThenSet(250ms, &done);
    loop.advance(249ms);
    EXPECT_FALSE(done);
    loop.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_NO_THROW(f.value());
}

TEST(Timeout, FailsAtExactlyTheLimitAndIgnoresTheLateCompletion) {
    ManualLoop loop;
    Promise<int> slow;
    auto limited = timeout(slow.future(), 55s);
    // A second awaiter on the same future shows that the time limit applies to `limited` alone:
    // the original goes on and yields 7 + 1 = 8.
    auto original = plusOne(slow.future());
    // One microsecond short of the limit, to catch a timer that fires early.
    loop.advance(55s - 1us);
    EXPECT_FALSE(limited.isReady());
    loop.advance(1us);
    ASSERT_TRUE(limited.isReady());
    EXPECT_THROW(limited.value(), TimeoutError);

    slow.complete(7);  // goes on regardless
    loop.flush();
    EXPECT_THROW(limited.value(), TimeoutError);
    EXPECT_EQ(original.value(), 8);
}

TEST(Timeout, PassesTheResultThroughWhenInTimeAndCancelsItsTimer) {
    ManualLoop loop;
    Promise<int> quick;
    auto limited = timeout(quick.future(), 1s);
    loop.advance(999ms);
    quick.complete(3);
    loop.flush();
    EXPECT_EQ(limited.value(), 3);
    // At 999 ms the limit is still 1 ms away, so its timer would be counted here if the result had
    // not cancelled it.
    EXPECT_EQ(loop.pendingTimers(), 0u);

    Promise<int> failing;
    auto limitedFailure = timeout(failing.future(), 1s);
    failing.fail(Boom());
    loop.flush();
    EXPECT_THROW(limitedFailure.value(), Boom);
}

TEST(Future, CompletionFromAnotherThreadResumesOnTheLoop) {
    ManualLoop loop;
    Promise<int> p;
    auto f = plusOne(p.future());
    // The copy of `p` in the lambda shares its future with the outer one. After join() the value
    // is set, yet `f` is not ready, because its continuation waits for the loop's own thread to
    // run it.
    std::thread worker([p] { p.complete(41); });
    worker.join();
    EXPECT_FALSE(f.isReady());
    loop.flush();
    EXPECT_EQ(f.value(), 42);
}

TEST(Future, ACoroutineSuspendedWhenItsLoopGoesAwayIsDestroyedNotLeaked) {
    auto counter = std::make_shared<int>(0);
    Future<void> f;
    {
        ManualLoop loop;
        // The coroutine holds a copy of `counter` in its frame while it waits on a
        // timer that never fires before the loop is destroyed.
        f = [](std::shared_ptr<int> c) -> Future<void> {
            // The counter is a parameter and not a capture because parameters are copied into the
            // coroutine frame. A capture would live in the temporary lambda, which is gone by the
            // time the coroutine could resume.
            co_await delay(1h);
            ++*c;
        }(counter);
        // One owner is the test, the other the suspended frame.
        EXPECT_EQ(counter.use_count(), 2);
    }
    EXPECT_EQ(counter.use_count(), 1) << "the frame was destroyed with the loop";
    EXPECT_EQ(*counter, 0);
    // The future outlives the loop and still gives a clear error instead of staying pending for
    // good.
    EXPECT_THROW(f.value(), BrokenPromise);
}

}  // namespace
}  // namespace kibbo
