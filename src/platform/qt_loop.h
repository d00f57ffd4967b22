#pragma once

// The Loop of the running application, on Qt's event loop of the thread that creates
// it (the main thread). Installs itself as that thread's current loop.

#include "core/async/loop.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace kibbo {

class QtLoop final : public Loop {
  public:
    QtLoop();
    ~QtLoop() override;

    // Thread-safe: appends to a queue guarded by _mutex and, when the queue was empty,
    // posts one wake-up event; the loop's thread then runs every queued task in order,
    // and what those post, for a few rounds, in the same turn.
    void post(Task task) override;
    TimerId startTimer(Duration delay, Task task) override;
    TimerId startPeriodic(Duration period, Task tick) override;
    void cancelTimer(TimerId id) override;
    WallTime now() const override;
    SteadyTime steadyNow() const override;

    std::size_t pendingTimers() const { return _timers.size(); }

  private:
    class Receiver;
    TimerId _start(Duration delay, Task task, bool periodic);
    void _runPosted();
    // Runs `first` (when given), then the queued tasks and what they post, a few rounds.
    void _runBatch(Task* first);
    // Posts a wake-up for tasks left queued without one.
    void _wakeIfLeft();

    std::mutex _mutex;
    std::deque<Task> _posted;   // guarded by _mutex
    bool _wakePending = false;  // guarded by _mutex
    bool _closing = false;      // guarded by _mutex
    // While a batch (or a timer's task) runs, this thread's own posts at the batch's event-loop
    // level are run by the same turn (a few rounds at most) instead of waking the loop once per
    // hop.
    int _drainLevel = -1;  // guarded by _mutex; -1: no batch running

    // Loop thread only.
    struct Entry {
        QTimer* timer;
        std::shared_ptr<Task> task;
    };
    TimerId _nextId = 1;
    std::map<TimerId, Entry> _timers;
    std::unique_ptr<QObject> _receiver;  // receives the wake-ups; parent of the timers

    LoopScope _scope;
};

}  // namespace kibbo
