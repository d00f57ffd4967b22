#pragma once

#include "core/async/unique_function.h"

#include <chrono>
#include <cstdint>

namespace kibbo {

using Task = UniqueFunction<void()>;
using Duration = std::chrono::microseconds;
using WallTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

// Identifies a timer of one loop. 0 is never a valid id.
using TimerId = std::uint64_t;

// The event loop that every engine's behaviour runs on.
//
// Semantics, stated once for the whole async core:
// - Everything except post() is called on the loop's own thread.
// - post(task) is thread-safe. Tasks run on the loop's thread in the order they
//   were posted, each to completion, never inside the call that posted them.
// - Timers fire on the loop's thread. A one-shot timer fires once, `delay` after it
//   was started; a periodic timer fires every `period` after it was started until
//   cancelled. Timers due at the same instant fire in the order they were created.
//   Cancelling a timer that has fired (one-shot) or is unknown does nothing; a
//   cancelled timer never fires afterwards, even when it was already due.
// - now() is wall-clock time (local calendar work derives from it); steadyNow()
//   never goes backwards. On a ManualLoop both only move when the test says so.
// - Futures resume their awaiters through post() of the loop that was current on
//   the awaiting thread when it suspended (see future.h).
// - A task that is destroyed without running (its loop went away) destroys what it
//   owns; a suspended coroutine owned that way is destroyed, not resumed.
class Loop {
  public:
    virtual ~Loop() = default;

    virtual void post(Task task) = 0;
    virtual TimerId startTimer(Duration delay, Task task) = 0;
    virtual TimerId startPeriodic(Duration period, Task tick) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    virtual WallTime now() const = 0;
    virtual SteadyTime steadyNow() const = 0;

    // The loop installed on the calling thread. Fails with std::logic_error when
    // none is installed: a coroutine awaited on a thread without a loop is a bug.
    static Loop& current();
    static Loop* currentOrNull();

  protected:
    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
};

// Installs a loop as the current one of this thread for the scope's lifetime and
// restores the previous one afterwards. ManualLoop and QtLoop install themselves
// on the thread that constructs them.
class LoopScope {
  public:
    explicit LoopScope(Loop& loop);
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

  private:
    Loop* _previous;
};

}  // namespace kibbo
