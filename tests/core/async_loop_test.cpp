/*
 * Fixes the rules of ManualLoop, on which the other loop-driven tests rest: tasks and timers run
 * only inside flush(), advance() or runUntilIdle(), in a fixed order and on virtual time. Timers
 * are started either on the loop directly, with an id to cancel by, or through Timer handles,
 * which name no loop and still end up on the one the test created. Time moves to each due timer in
 * turn, and tasks posted by one timer run before the next fires.
 */
#include "core/async/manual_loop.h"
#include "core/async/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kibbo {
namespace {
using namespace std::chrono_literals;

TEST(ManualLoop, PostedTasksRunInOrderAndNeverInsidePost) {
    ManualLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        // Queued behind the running task, so 2 is recorded before 3; the same flush still picks it
        // up.
        loop.post([&] { order.push_back(3); });
        order.push_back(2);
    });
    EXPECT_TRUE(order.empty());
    loop.flush();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualLoop, AdvanceFiresDueTimersInTimeOrderWithTiesInCreationOrder) {
    ManualLoop loop;
    std::vector<std::string> fired;
    auto at = [&](Duration d, std::string name) {
        loop.startTimer(d, [&fired, &loop, name] {
            // Records the virtual time seen inside the callback. Durations count microseconds, so
            // 10 ms is 10000 and gives "a@10".
            fired.push_back(name + "@" + std::to_string(loop.elapsed().count() / 1000));
            loop.post([&fired, name] { fired.push_back(name + ".posted"); });
        });
    };
    at(30ms, "c");
    at(10ms, "a");
    at(30ms, "d");
    at(20ms, "b");
    // Due 1 ms after the first advance ends, so it must stay out of the first comparison.
    at(31ms, "late");
    loop.advance(30ms);
    // Tasks a timer posts run before the next timer fires.
    EXPECT_EQ(fired, (std::vector<std::string>{"a@10", "a.posted", "b@20", "b.posted", "c@30",
                                               "c.posted", "d@30", "d.posted"}));
    EXPECT_EQ(loop.elapsed(), 30ms);
    loop.advance(1ms);
    EXPECT_EQ(fired.back(), "late.posted");
}

TEST(ManualLoop, ATimerCancelledByAnEarlierTaskOfTheSameAdvanceNeverFires) {
    ManualLoop loop;
    bool secondFired = false;
    TimerId second = 0;
    // `second` is captured by reference and gets its id on the next line, before any timer runs.
    // Both timers are due at 5 ms, and the posted task cancels the second one in the gap between
    // them.
    loop.startTimer(5ms, [&] { loop.post([&] { loop.cancelTimer(second); }); });
    second = loop.startTimer(5ms, [&] { secondFired = true; });
    loop.advance(10ms);
    EXPECT_FALSE(secondFired);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ManualLoop, PeriodicTimerTicksEveryPeriodUntilCancelledEvenFromItsOwnTick) {
    ManualLoop loop;
    std::vector<long> ticks;
    // Declared before it is assigned, so the callback can refer to the handle and cancel it from
    // within a tick.
    Timer timer;
    timer = Timer::periodic(60s, [&] {
        ticks.push_back(std::chrono::duration_cast<std::chrono::seconds>(loop.elapsed()).count());
        if (ticks.size() == 3) {
            timer.cancel();
        }
    });
    loop.advance(59s);
    EXPECT_TRUE(ticks.empty());
    // Reaches 659 s, time enough for ten ticks, so only the cancel at the third keeps the list at
    // 60, 120 and 180.
    loop.advance(10min);
    EXPECT_EQ(ticks, (std::vector<long>{60, 120, 180}));
    EXPECT_FALSE(timer.isActive());
}

TEST(ManualLoop, TimerHandleCancelsOnDestructionAndReportsWhetherItFired) {
    ManualLoop loop;
    int fired = 0;
    {
        // This handle leaves its scope before its second is up, so only `kept` adds to the count.
        Timer t = Timer::oneShot(1s, [&] { ++fired; });
        EXPECT_TRUE(t.isActive());
    }
    Timer kept = Timer::oneShot(1s, [&] { ++fired; });
    loop.advance(2s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(kept.isActive());
}

TEST(ManualLoop, RefusesNegativeAndNestedAdvance) {
    ManualLoop loop;
    EXPECT_THROW(loop.advance(-1ms), std::invalid_argument);
    bool refused = false;
    // The inner advance() is called from a task that flush() is running, which is what makes it
    // nested.
    loop.post([&] {
        try {
            loop.advance(1ms);
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    loop.flush();
    EXPECT_TRUE(refused);
}

TEST(ManualLoop, RunUntilIdleStopsAtItsBoundWithAPeriodicTimerRunning) {
    ManualLoop loop;
    int ticks = 0;
    Timer t = Timer::periodic(1s, [&] { ++ticks; });
    // A periodic timer always leaves another tick to come, so the bound ends the run. The tick due
    // exactly at 10 s still counts.
    loop.runUntilIdle(10s);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(loop.elapsed(), 10s);
}

TEST(ManualLoop, RunUntilIdleFiresOneShotTimersAndStopsWhenNoneIsLeft) {
    ManualLoop loop;
    std::vector<int> fired;
    loop.startTimer(3h, [&] { fired.push_back(2); });
    // Starts a timer from within a timer: it fires at 2 s, ahead of the one at 3 h, although it
    // was created last. Time then stops at 3 h, the last timer, and goes no further.
    loop.startTimer(1s, [&] { loop.startTimer(1s, [&] { fired.push_back(1); }); });
    loop.runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.elapsed(), 3h);
}

TEST(ManualLoop, PostFromAnotherThreadRunsAtTheNextFlush) {
    ManualLoop loop;
    std::vector<int> got;
    // Only post() runs on the other thread. The vector is touched by the tasks alone, which run in
    // the flush after join(), so it needs no lock.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&got, i] { got.push_back(i); });
        }
    });
    worker.join();
    loop.flush();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i], i);
    }
}

TEST(ManualLoop, WallClockMovesWithVirtualTimeAndCanBeSetApart) {
    ManualLoop loop;
    auto start = loop.now();
    auto steadyStart = loop.steadyNow();
    loop.advance(90s);
    EXPECT_EQ(loop.now() - start, 90s);
    // Moves only the wall clock. Code that measures a span with steadyNow() still sees 90 s.
    loop.setWallClock(start - 1h);  // the user set the clock back
    EXPECT_EQ(loop.now(), start - 1h);
    EXPECT_EQ(loop.steadyNow() - steadyStart, 90s);
}

}  // namespace
}  // namespace kibbo
