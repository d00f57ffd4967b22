/*
 * Pins down two ways of passing news on: a stream's events wait in the loop until it is flushed or
 * advanced, while an observable calls its listeners before the notifying call returns. The stream
 * tests create a ManualLoop first, add events, then drive the loop by hand and look at what
 * arrived. In both cases a Subscription holds the listener, and cancelling it ends delivery.
 */
#include "core/async/manual_loop.h"
#include "core/async/stream.h"
#include "core/observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace kibbo {
namespace {
using namespace std::chrono_literals;

TEST(Stream, DeliversToEachListenerThroughTheLoopUntilItsSubscriptionEnds) {
    ManualLoop loop;
    Stream<int> stream;
    std::vector<int> a, b;
    auto subA = stream.listen([&](const int& v) { a.push_back(v); });
    auto subB = stream.listen([&](const int& v) { b.push_back(v); });
    stream.add(1);
    EXPECT_TRUE(a.empty());
    loop.flush();
    stream.add(2);
    // The 2 is already on its way here, so the subscription has to be checked at delivery and not
    // only in add: b stays {1} while a reaches {1, 2}.
    subB.cancel();  // before the delivery of 2 ran
    loop.flush();
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{1}));
    EXPECT_EQ(stream.listenerCount(), 1u);
}

TEST(Stream, FirstWhereTakesTheFirstMatchAndStopsListening) {
    ManualLoop loop;
    Stream<int> stream;
    auto even = stream.firstWhere([](const int& v) { return v % 2 == 0; }, 1s);
    stream.add(1);
    stream.add(4);
    stream.add(6);
    loop.flush();
    EXPECT_EQ(even.value(), 4);
    EXPECT_EQ(stream.listenerCount(), 0u);
    // A match must also drop the timer of the 1s timeout, or it would stay pending after the
    // result is known.
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(Stream, FirstWhereFailsWithTimeoutWhenNothingMatchesInTime) {
    ManualLoop loop;
    Stream<int> stream;
    auto big = stream.firstWhere([](const int& v) { return v > 100; }, 500ms);
    stream.add(5);
    loop.advance(500ms);
    EXPECT_THROW(big.value(), TimeoutError);
    EXPECT_EQ(stream.listenerCount(), 0u);
    stream.add(500);  // too late: nobody listens
    loop.flush();
}

class Counter : public Observable {
  public:
    void bump() {
        ++value;
        notifyListeners();
    }
    int value = 0;
};

TEST(Observable, NotifiesSynchronouslyAndSkipsListenersRemovedDuringANotification) {
    Counter model;
    std::vector<std::string> calls;
    Subscription second;
    auto first = model.addListener([&] {
        calls.push_back("first");
        // Runs while bump() is still going through the listeners, so "second" loses its turn and
        // "third" keeps its own.
        second.cancel();
    });
    second = model.addListener([&] { calls.push_back("second"); });
    auto third =
        model.addListener([&] { calls.push_back("third saw " + std::to_string(model.value)); });
    model.bump();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third saw 1"}));
    EXPECT_EQ(model.listenerCount(), 2u);
}

TEST(Observable, SubscriptionMayOutliveTheModel) {
    Subscription sub;
    {
        Counter model;
        sub = model.addListener([] {});
    }
    sub.cancel();  // must not touch the destroyed model
    EXPECT_FALSE(sub.isActive());
}

}  // namespace
}  // namespace kibbo
