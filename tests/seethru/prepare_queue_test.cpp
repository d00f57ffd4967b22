// PrepareQueue: merging by destination, first-in first-out, the -99 and -100 outcomes and
// destruction. The runner is a fake that can hold a job; posted tasks go to a mailbox that
// the test empties, as the main thread would.

#include "prepare_queue/prepare_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "prepare_queue/run_pet_matte_prepare.h"
#include "support/seethru_test_support.h"

namespace {

using seethru::prepare_queue::Outcome;
using seethru::prepare_queue::PrepareQueue;

// Records runs; a held destination waits until released. What a run returns or throws is
// set per destination.
class FakeRunner {
  public:
    // The run is logged before it blocks, so WaitForRuns returns while a held job is still in
    // progress. That lets a test submit more requests at a known moment.
    Outcome Run(const std::string& source, const std::string& destination, std::uint32_t edge) {
        std::unique_lock lock(_m);
        _runs.push_back(destination + "<" + source + ":" + std::to_string(edge));
        _changed.notify_all();
        // Waiting gives up _m, so Hold, Release and runs() stay usable from the test's thread
        // while a job is held here.
        _changed.wait(lock, [&] { return _held.count(destination) == 0; });
        if (destination == throwsStd) {
            throw std::runtime_error("boom");
        }
        if (destination == throwsOther) {
            throw 42;
        }
        // The code is the number of runs logged so far, so with one job at a time it tells which
        // run produced an answer: the second job to start answers 2.
        return Outcome{static_cast<std::int32_t>(_runs.size()), "run " + destination};
    }
    // Call this before submitting the destination; a run that has already passed its wait is no
    // longer held up.
    void Hold(const std::string& destination) {
        std::lock_guard lock(_m);
        _held.insert(destination);
    }
    void Release(const std::string& destination) {
        {
            std::lock_guard lock(_m);
            // Erasing by key removes every entry equal to it, so one Release undoes any number of
            // Holds of the same destination.
            _held.erase(destination);
        }
        _changed.notify_all();
    }
    void WaitForRuns(std::size_t count) {
        std::unique_lock lock(_m);
        _changed.wait(lock, [&] { return _runs.size() >= count; });
    }
    std::vector<std::string> runs() {
        std::lock_guard lock(_m);
        return _runs;
    }

    std::string throwsStd, throwsOther;  // set before use

  private:
    std::mutex _m;
    std::condition_variable _changed;
    std::vector<std::string> _runs;  // guarded by _m: "destination<source:edge"
    std::multiset<std::string> _held;
};

// Where posted tasks wait until the test runs them.
class Mailbox {
  public:
    void Post(PrepareQueue::Task task) {
        {
            std::lock_guard lock(_m);
            _tasks.push_back(std::move(task));
        }
        _changed.notify_all();
    }
    // Waits for `count` tasks in all and runs the ones not yet run.
    void RunUntil(std::size_t count) {
        std::vector<PrepareQueue::Task> tasks;
        {
            std::unique_lock lock(_m);
            // The count is cumulative over the mailbox's life. After RunUntil(1) has run one task,
            // RunUntil(2) waits for just one more, because _ran is already 1.
            _changed.wait(lock, [&] { return _tasks.size() + _ran >= count; });
            // The tasks are taken out under the lock but run after it is released, so a task may
            // itself call Post without deadlocking.
            tasks.swap(_tasks);
            _ran += tasks.size();
        }
        for (auto& task : tasks) {
            // Tasks run on the caller's thread, which is why the fixture's answers vector needs no
            // mutex.
            task();
        }
    }

  private:
    std::mutex _m;
    std::condition_variable _changed;
    std::vector<PrepareQueue::Task> _tasks;  // guarded by _m
    std::size_t _ran = 0;                    // guarded by _m
};

// The queue's lambdas and the callbacks capture this fixture, so a queue must not outlive it. Each
// test keeps its queue in a local variable, which is destroyed before the fixture's members.
class PrepareQueueTest : public testing::Test {
  protected:
    std::unique_ptr<PrepareQueue> MakeQueue() {
        return std::make_unique<PrepareQueue>(
            [this](const std::string& s, const std::string& d, std::uint32_t e) {
                return runner.Run(s, d, e);
            },
            [this](PrepareQueue::Task task) { mailbox.Post(std::move(task)); });
    }
    // A callback that records "name=code:message" (only ever on the test's thread).
    PrepareQueue::Callback Answer(std::string name) {
        return [this, name](Outcome outcome) {
            answers.push_back(name + "=" + std::to_string(outcome.code) + ":" + outcome.message);
        };
    }

    FakeRunner runner;
    Mailbox mailbox;
    std::vector<std::string> answers;
};

TEST_F(PrepareQueueTest, RequestsForAQueuedDestinationShareOneRun) {
    auto queue = MakeQueue();
    // Holding x keeps the queue busy, so b is still waiting its turn when its second request
    // arrives. Without this, b could start or even finish between the two submissions.
    runner.Hold("x");
    queue->Submit("sx", "x", 1, Answer("x"));
    runner.WaitForRuns(1);
    queue->Submit("s1", "b", 10, Answer("first"));
    queue->Submit("s2", "b", 20, Answer("second"));  // source and edge ignored
    runner.Release("x");
    // Three answers come from two runs: one for x and one for each of the two requests for b.
    mailbox.RunUntil(3);
    EXPECT_EQ(runner.runs(), (std::vector<std::string>{"x<sx:1", "b<s1:10"}));
    EXPECT_EQ(answers, (std::vector<std::string>{"x=1:run x", "first=2:run b", "second=2:run b"}));
}

TEST_F(PrepareQueueTest, ARequestForTheRunningJobJoinsIt) {
    auto queue = MakeQueue();
    runner.Hold("a");
    queue->Submit("s", "a", 0, Answer("one"));
    // Once the run is logged, a is running and no longer merely queued, so the next request tests
    // joining a job in progress.
    runner.WaitForRuns(1);
    queue->Submit("other", "a", 5, Answer("two"));
    runner.Release("a");
    mailbox.RunUntil(2);
    EXPECT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{"one=1:run a", "two=1:run a"}));
}

TEST_F(PrepareQueueTest, AFinishedDestinationRunsAgain) {
    auto queue = MakeQueue();
    queue->Submit("s", "a", 0, Answer("one"));
    // Waiting for the first answer keeps the requests apart. Submitted sooner, the second could
    // join the first run and only one run would be logged.
    mailbox.RunUntil(1);
    queue->Submit("s", "a", 0, Answer("two"));
    mailbox.RunUntil(2);
    EXPECT_EQ(runner.runs().size(), 2u);
    EXPECT_EQ(answers, (std::vector<std::string>{"one=1:run a", "two=2:run a"}));
}

TEST_F(PrepareQueueTest, JobsRunInSubmissionOrderNotPathOrder) {
    auto queue = MakeQueue();
    runner.Hold("x");
    queue->Submit("s", "x", 0, Answer("x"));
    runner.WaitForRuns(1);
    queue->Submit("s", "b", 0, Answer("b"));
    // Submitted after b although it sorts before it, so an implementation that picked jobs by path
    // would run a first and fail the check.
    queue->Submit("s", "a", 0, Answer("a"));
    runner.Release("x");
    mailbox.RunUntil(3);
    EXPECT_EQ(runner.runs(), (std::vector<std::string>{"x<s:0", "b<s:0", "a<s:0"}));
}

TEST_F(PrepareQueueTest, DestructionFinishesTheRunningJobAndCancelsTheRestInPathOrder) {
    auto queue = MakeQueue();
    runner.Hold("x");
    queue->Submit("s", "x", 0, Answer("x"));
    runner.WaitForRuns(1);
    queue->Submit("s", "b", 0, Answer("b1"));
    queue->Submit("s", "a", 0, Answer("a"));
    queue->Submit("s", "b", 0, Answer("b2"));
    // The stop is requested while x is still held. If x were released first, the queue could start
    // another job before destruction began, and that job would run instead of being cancelled.
    queue->RequestStop();
    runner.Release("x");
    queue.reset();  // waits for x
    // The queue is already gone here, so the posted answers must be able to run without it.
    mailbox.RunUntil(4);
    EXPECT_EQ(runner.runs(), (std::vector<std::string>{"x<s:0"}));
    // Cancelled answers go by destination, a before b, although b was submitted first; b1 and b2
    // keep their submission order within b.
    EXPECT_EQ(answers, (std::vector<std::string>{"x=1:run x", "a=-100:cancelled",
                                                 "b1=-100:cancelled", "b2=-100:cancelled"}));
}

TEST_F(PrepareQueueTest, DestroyingAnIdleQueueReturns) {
    auto queue = MakeQueue();
    queue.reset();
    EXPECT_TRUE(runner.runs().empty());
}

TEST_F(PrepareQueueTest, ThrowingRunnersAnswerMinus99AndTheQueueGoesOn) {
    runner.throwsStd = "std";
    runner.throwsOther = "other";
    auto queue = MakeQueue();
    runner.Hold("x");
    queue->Submit("s", "x", 0, Answer("x"));
    runner.WaitForRuns(1);
    queue->Submit("s", "std", 0, Answer("std1"));
    queue->Submit("s", "std", 0, Answer("std2"));
    queue->Submit("s", "other", 0, Answer("other"));
    queue->Submit("s", "fine", 0, Answer("fine"));
    runner.Release("x");
    mailbox.RunUntil(5);
    // Both requests merged into the std job receive its failure. The last code is 4 because the
    // two throwing runs were logged before they threw: x, std, other, fine.
    EXPECT_EQ(answers,
              (std::vector<std::string>{"x=1:run x", "std1=-99:boom", "std2=-99:boom",
                                        "other=-99:unknown exception", "fine=4:run fine"}));
}

TEST_F(PrepareQueueTest, APostThatThrowsDoesNotStopTheOtherAnswers) {
    int posts = 0;
    std::vector<PrepareQueue::Task> tasks;
    std::mutex m;
    std::condition_variable changed;
    {
        PrepareQueue queue([this](const std::string& s, const std::string& d,
                                  std::uint32_t e) { return runner.Run(s, d, e); },
                           [&](PrepareQueue::Task task) {
                               std::lock_guard lock(m);
                               // The first post, carrying the answer named lost, throws before its
                               // task is stored; the later one must still arrive.
                               if (++posts == 1) {
                                   throw std::runtime_error("full");
                               }
                               tasks.push_back(std::move(task));
                               changed.notify_all();
                           });
        runner.Hold("a");
        queue.Submit("s", "a", 0, Answer("lost"));
        runner.WaitForRuns(1);
        queue.Submit("s", "a", 0, Answer("kept"));
        queue.Submit("s", "a", 0, nullptr);  // an empty callback is never called
        runner.Release("a");
        // Declared after the queue, this lock is released before the queue's destructor runs. Held
        // any longer, it could block a post that the destructor is waiting for.
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return !tasks.empty(); });
    }
    for (auto& task : tasks) {
        task();
    }
    // Three requests make only two posts, since the empty callback gets none.
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(answers, (std::vector<std::string>{"kept=1:run a"}));
}

TEST_F(PrepareQueueTest, WithoutPostAnswersAreDropped) {
    {
        PrepareQueue queue([this](const std::string& s, const std::string& d,
                                  std::uint32_t e) { return runner.Run(s, d, e); },
                           nullptr);
        queue.Submit("s", "a", 0, Answer("a"));
        // Leaving the scope before the job had started could cancel it; waiting here makes sure
        // that a real result is what gets dropped.
        runner.WaitForRuns(1);
    }
    EXPECT_TRUE(answers.empty());
}

// The product's runner: the pipeline's code and last-error text, or an empty message.
TEST(RunPetMattePrepare, FailureCarriesTheLastErrorText) {
    seethru_test::TempDir dir;
    // Neither call has a source file, yet this one reports the edge: 5000 is above 4096, and the
    // range is checked before the video is opened. With edge 0, which is in range, the missing
    // source is reported instead.
    const Outcome edge =
        seethru::prepare_queue::RunPetMattePrepare(dir / "in.mp4", dir / "out.kibmat", 5000);
    EXPECT_EQ(edge.code, -2);
    EXPECT_EQ(edge.message, "targetEdge out of range [0, 4096]");
    const Outcome missing =
        seethru::prepare_queue::RunPetMattePrepare(dir / "in.mp4", dir / "out.kibmat", 0);
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.message, "cannot open source video");
}

TEST(RunPetMattePrepare, SuccessHasAnEmptyMessage) {
    seethru_test::TempDir dir;
    // Unlike the failure test, this one needs a real source on disk before the run.
    seethru_test::MakeRawClip(dir / "in.avi", 8, 8, 2, seethru_test::GreenWithSquare(2, 2, 3));
    const Outcome done =
        seethru::prepare_queue::RunPetMattePrepare(dir / "in.avi", dir / "out.kibmat", 16);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.message, "");
}

}  // namespace
