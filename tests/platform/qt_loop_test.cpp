#include "platform/qt_loop.h"

#include "core/async/future.h"
#include "core/async/timeout.h"
#include "qt_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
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

// Each hop of a future chain is a post from the loop's own thread: a chain of a few hops
// runs in one turn of Qt's loop instead of waking it once per hop, and a long one still
// lets Qt's events in between.
TEST(QtLoop, AShortChainOfPostsRunsInOneTurnALongOneYields) {
    QtLoop loop;
    int ran = 0;
    std::function<void(int)> chain = [&](int left) {
        ++ran;
        if (left > 0) {
            loop.post([&chain, left] { chain(left - 1); });
        }
    };
    loop.post([&] { chain(2); });
    QCoreApplication::sendPostedEvents();  // one turn: what was posted before it
    EXPECT_EQ(ran, 3);

    ran = 0;
    loop.post([&] { chain(99); });
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(ran, 0);
    EXPECT_LT(ran, 100);
    ASSERT_TRUE(test::spinUntil([&] { return ran == 100; }));
}

// A timer's task that starts a future chain (a periodic poll) has the chain run with it,
// before Qt's events queued meanwhile, instead of waking the loop for it.
TEST(QtLoop, PostsFromATimersTaskRunInTheSameTurn) {
    QtLoop loop;
    std::vector<std::string> ran;
    QObject context;
    loop.startTimer(0ms, [&] {
        QMetaObject::invokeMethod(
            &context, [&] { ran.push_back("qt event"); }, Qt::QueuedConnection);
        loop.post([&] {
            ran.push_back("post");
            loop.post([&] { ran.push_back("its post"); });
        });
    });
    ASSERT_TRUE(test::spinUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"post", "its post", "qt event"}));
}

// A task that waits in a nested event loop (a modal dialog) still has its own posts run.
TEST(QtLoop, PostsFromANestedEventLoopWakeIt) {
    QtLoop loop;
    bool quit = false;
    std::optional<bool> quitInside;
    QEventLoop nested;
    loop.post([&] {
        loop.post([&] {
            loop.post([&] {
                quit = true;
                nested.quit();
            });
        });
        QTimer::singleShot(5000, &nested, &QEventLoop::quit);  // a hang fails, not blocks
        nested.exec();
        quitInside = quit;
    });
    ASSERT_TRUE(test::spinUntil([&] { return quitInside.has_value(); }));
    EXPECT_TRUE(*quitInside);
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
