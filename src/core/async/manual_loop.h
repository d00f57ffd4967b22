#pragma once

#include "core/async/loop.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kibbo {

// A loop on virtual time, for tests. The clocks only move inside advance() and
// runUntilIdle(); nothing ever sleeps.
//
// - flush() runs posted tasks (and the tasks they post) until none is left.
// - advance(d) flushes, then fires every timer due up to now + d in time order
//   (ties in creation order), moving the clocks to each timer's instant and
//   flushing after each one, and finally sets the clocks to now + d. A negative d,
//   or advance/runUntilIdle from inside a task of this loop, is refused with
//   std::logic_error / std::invalid_argument.
// - runUntilIdle(limit) flushes and then fires timers one after another, moving the
//   clocks, until no timer is due within `limit` of the instant it was called
//   (so a periodic timer cannot make it spin for ever); the clocks stay at the
//   last timer fired.
// - post() is thread-safe; tasks posted from other threads run at the next flush.
// The constructor installs the loop as the current loop of its thread.
class ManualLoop final : public Loop {
  public:
    // A Monday, 2026-01-05 09:00:00 UTC: a fixed start keeps every run the same.
    static constexpr std::int64_t kDefaultStartMs = 1767603600000;

    explicit ManualLoop(WallTime start = WallTime(std::chrono::milliseconds(kDefaultStartMs)));
    ~ManualLoop() override;

    void post(Task task) override;
    TimerId startTimer(Duration delay, Task task) override;
    TimerId startPeriodic(Duration period, Task tick) override;
    void cancelTimer(TimerId id) override;
    WallTime now() const override { return _wallStart + _elapsed; }
    SteadyTime steadyNow() const override { return SteadyTime(_elapsed); }

    void flush();
    void advance(Duration d);
    void runUntilIdle(Duration limit = std::chrono::hours(24));

    // Moves only the wall clock, as when the user changes the system time; the
    // steady clock and the timers stay where they are.
    void setWallClock(WallTime t);

    // Virtual time since the loop was made.
    Duration elapsed() const { return _elapsed; }
    std::size_t pendingTimers() const { return _timers.size(); }
    std::size_t pendingTasks() const;

  private:
    struct TimerEntry {
        TimerId id;
        Duration period;  // zero for one-shot
        // Shared so a periodic tick can run while it is already rescheduled.
        std::shared_ptr<Task> task;
    };
    using Key = std::pair<Duration, TimerId>;  // (due, creation order)

    bool _fireNextDueBy(Duration deadline);
    void _enter();
    void _drain();

    WallTime _wallStart;
    Duration _elapsed{0};
    bool _running = false;  // inside advance/runUntilIdle/flush: refuses nesting
    bool _closing = false;

    mutable std::mutex _postMutex;
    std::deque<Task> _posted;  // guarded by _postMutex; any thread may append

    // Loop thread only.
    TimerId _nextId = 1;
    std::map<Key, TimerEntry> _timers;
    std::map<TimerId, Key> _keyOf;

    LoopScope _scope;
};

}  // namespace kibbo
