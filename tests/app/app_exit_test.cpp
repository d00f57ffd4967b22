/*
 * Checks the quit sequence of AppExit: a first group of steps, then a second, then a destroy
 * callback, with a guard time that bounds the wait. The steps note their names in a journal and
 * finish at once, fail, or stay open until the test completes a promise. Turning a ManualLoop
 * between those moves shows what may start before what.
 */
#include "app/pet_window/app_exit.h"

#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// Steps that record when they start and finish; each can be held open or fail.
struct Steps {
    // The steps capture this, so each test declares its Steps before the AppExit that calls them.
    std::vector<std::string> journal;
    std::vector<Promise<void>> held;

    AppExit::Step done(std::string name) {
        return [this, name] {
            journal.push_back(name);
            return readyFuture();
        };
    }
    // The failure travels in the returned future; the step itself does not throw.
    AppExit::Step failing(std::string name) {
        return [this, name]() -> Future<void> {
            journal.push_back(name);
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error(name + " broke")));
        };
    }
    // Stays running until held[i] completes.
    AppExit::Step holding(std::string name) {
        // By index: a copy of the promise inside the step would keep it open for ever.
        std::size_t i = held.size();
        // Added when the step is built, not when it runs, so held[0] belongs to the first
        // holding() call even if the step has not started.
        held.emplace_back();
        return [this, name, i] {
            journal.push_back(name);
            return held[i].future();
        };
    }
    std::function<Future<void>()> destroy() {
        return [this] {
            journal.push_back("destroy");
            return readyFuture();
        };
    }
};

TEST(AppExit, GuardTextIsHoursMinutesSecondsMicroseconds) {
    EXPECT_EQ(guardText(2s), "0:00:02.000000");
    // 3723 s is 1 h, 2 min and 3 s. Hours are not padded, while the 5 µs fill six digits.
    EXPECT_EQ(guardText(3723s + 5us), "1:02:03.000005");
}

TEST(AppExit, SecondPhaseStartsOnlyAfterEveryFirstStepAndDestroyComesLast) {
    ManualLoop loop;
    Steps s;
    // Step b finishes at once while a stays open, so c starting early would show that the phase
    // waits for only one of them.
    AppExit exit({s.holding("a"), s.done("b")}, {s.done("c"), s.done("d")}, s.destroy(), 2s);
    auto quitting = exit.quit();
    loop.flush();
    EXPECT_EQ(s.journal, (std::vector<std::string>{"a", "b"})) << "first steps run concurrently";
    s.held[0].complete();
    loop.flush();
    EXPECT_EQ(s.journal, (std::vector<std::string>{"a", "b", "c", "d", "destroy"}));
    EXPECT_TRUE(quitting.isReady());
}

TEST(AppExit, QuittingTwiceRunsTheStepsOnceAndTheSecondCallReturnsAtOnce) {
    ManualLoop loop;
    Steps s;
    AppExit exit({s.holding("a")}, {s.done("b")}, s.destroy(), 2s);
    auto first = exit.quit();
    // The second future does not follow the first: its being ready says nothing about whether
    // quitting has finished.
    auto second = exit.quit();
    loop.flush();
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(first.isReady());
    s.held[0].complete();
    loop.flush();
    EXPECT_EQ(s.journal, (std::vector<std::string>{"a", "b", "destroy"}));
}

TEST(AppExit, AStepThatNeverEndsDelaysDestructionByExactlyTheGuard) {
    ManualLoop loop;
    LogCapture log;
    Steps s;
    AppExit exit({s.holding("stuck"), s.done("b")}, {s.done("c")}, s.destroy(), 2s);
    auto quitting = exit.quit();
    // One microsecond before the guard runs out, destruction must still be waiting.
    loop.advance(2s - 1us);
    EXPECT_FALSE(quitting.isReady());
    loop.advance(1us);
    EXPECT_TRUE(quitting.isReady());
    EXPECT_EQ(s.journal.back(), "destroy");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"kibbo.pet_window: quit: steps still running "
                                                    "after 0:00:02.000000, destroying anyway"});
}

TEST(AppExit, AFailingStepIsLoggedAndTheOthersContinue) {
    ManualLoop loop;
    LogCapture log;
    Steps s;
    // One failure in each phase: a must not hold back b or the second phase, and c must not hold
    // back d or destroy.
    AppExit exit({s.failing("a"), s.done("b")}, {s.failing("c"), s.done("d")}, s.destroy(), 2s);
    auto quitting = exit.quit();
    loop.runUntilIdle();
    // Would rethrow if a step's failure reached the caller.
    quitting.value();
    EXPECT_EQ(s.journal, (std::vector<std::string>{"a", "b", "c", "d", "destroy"}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"kibbo.pet_window: quit step failed: a broke",
                                        "kibbo.pet_window: quit step failed: c broke"}));
}

}  // namespace
}  // namespace kibbo
