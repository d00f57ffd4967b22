#include "platform/qt_loop.h"

#include "core/async/future.h"
#include "core/async/timeout.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

Future<int> addAfter(Future<int> f, int more) {
    co_return co_await f + more;
}

TEST(QtLoop, InstallsItselfAndRunsPostsInOrderNeverInline) {
    QtLoop loop;
    EXPECT_EQ(Loop::currentOrNull(), &loop);
    std::vector<int> ran;
    loop.post([&] {
        ran.push_back(1);
        loop.post([&] { ran.push_back(3); });
    });
    loop.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(test::spinUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(QtLoop, APostFromAnotherThreadWakesTheLoop) {
    QtLoop loop;
    std::atomic<bool> ran = false;
    std::thread worker([&] { loop.post([&] { ran = true; }); });
    worker.join();
    EXPECT_TRUE(test::spinUntil([&] { return ran.load(); }));
}

TEST(QtLoop, CoroutinesResumeThroughIt) {
    QtLoop loop;
    Promise<int> p;
    auto f = addAfter(p.future(), 1);
    std::thread worker([p] { p.complete(41); });
    worker.join();
    ASSERT_TRUE(test::spinUntil([&] { return f.isReady(); }));
    EXPECT_EQ(f.value(), 42);
}

TEST(QtLoop, TimersFireInOrderAndACancelledOneNever) {
    QtLoop loop;
    std::vector<std::string> fired;
    loop.startTimer(20ms, [&] { fired.push_back("late"); });
    TimerId cancelled = loop.startTimer(1ms, [&] { fired.push_back("cancelled"); });
    loop.startTimer(1ms, [&] { fired.push_back("early"); });
    loop.cancelTimer(cancelled);
    loop.cancelTimer(9999);  // unknown: nothing
    ASSERT_TRUE(test::spinUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(QtLoop, APeriodicTimerTicksUntilCancelledFromItsOwnTick) {
    QtLoop loop;
    int ticks = 0;
    TimerId id = 0;
    id = loop.startPeriodic(1ms, [&] {
        if (++ticks == 3) {
            loop.cancelTimer(id);
        }
    });
    ASSERT_TRUE(test::spinUntil([&] { return ticks >= 3; }));
    test::spinUntil([] { return false; }, 30);
    EXPECT_EQ(ticks, 3);
    EXPECT_THROW(loop.startPeriodic(0ms, [] {}), std::invalid_argument);
}

TEST(QtLoop, TimeoutFailsOnTheRealClock) {
    QtLoop loop;
    Promise<int> never;
    auto limited = timeout(never.future(), 5ms);
    ASSERT_TRUE(test::spinUntil([&] { return limited.isReady(); }));
    EXPECT_THROW(limited.value(), TimeoutError);
}

TEST(QtLoop, TasksLeftAtDestructionAreDroppedNotRun) {
    bool ran = false;
    {
        QtLoop loop;
        loop.post([&] { ran = true; });
        loop.startTimer(1ms, [&] { ran = true; });
    }
    test::spinEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kibbo
