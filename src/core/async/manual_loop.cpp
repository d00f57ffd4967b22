/*
 * An event loop whose time stands still until a caller moves it. Posted tasks wait in a
 * mutex-guarded queue, and timers sit in a map ordered by due time and then id. The driving calls
 * first drain the queue, then fire due timers one by one, draining again after each, so work
 * posted by one timer finishes before the next fires. Only the queue is locked; timers and elapsed
 * time belong to the loop's thread.
 */
#include "core/async/manual_loop.h"

#include <stdexcept>

namespace kibbo {
namespace {
// A task that keeps posting itself would otherwise make flush() spin for ever.
constexpr std::size_t kFlushBound = 1'000'000;

// Clears the flag also when a task throws, so the loop can be driven again afterwards.
class RunningGuard {
  public:
    explicit RunningGuard(bool& flag) : _flag(flag) { _flag = true; }
    ~RunningGuard() { _flag = false; }

  private:
    bool& _flag;
};
}  // namespace

ManualLoop::ManualLoop(WallTime start) : _wallStart(start), _scope(*this) {}

ManualLoop::~ManualLoop() {
    // Tasks and timers destroyed here may destroy suspended coroutines, whose
    // destructors may post or cancel again: take everything out first and let
    // those late calls find an empty, closing loop.
    _closing = true;
    std::deque<Task> posted;
    {
        std::lock_guard lock(_postMutex);
        posted.swap(_posted);
    }
    auto timers = std::move(_timers);
    _timers.clear();
    _keyOf.clear();
    posted.clear();
    timers.clear();
    std::lock_guard lock(_postMutex);
    _posted.clear();
}

void ManualLoop::post(Task task) {
    std::unique_lock lock(_postMutex);
    if (_closing) {
        lock.unlock();
        return;  // `task` is destroyed here, outside the lock
    }
    _posted.push_back(std::move(task));
}

std::size_t ManualLoop::pendingTasks() const {
    std::lock_guard lock(_postMutex);
    return _posted.size();
}

TimerId ManualLoop::startTimer(Duration delay, Task task) {
    if (delay < Duration::zero()) {
        delay = Duration::zero();
    }
    TimerId id = _nextId++;
    if (_closing) {
        return id;
    }
    // Ids only grow, so of two timers due at the same instant the one created first sorts first.
    Key key{_elapsed + delay, id};
    _timers.emplace(key, TimerEntry{id, Duration::zero(), std::make_shared<Task>(std::move(task))});
    _keyOf.emplace(id, key);
    return id;
}

TimerId ManualLoop::startPeriodic(Duration period, Task tick) {
    // With a zero period the timer would be due again at the same instant, and advance() would
    // never get past it.
    if (period <= Duration::zero()) {
        throw std::invalid_argument("periodic timer needs a positive period");
    }
    TimerId id = _nextId++;
    if (_closing) {
        return id;
    }
    Key key{_elapsed + period, id};
    _timers.emplace(key, TimerEntry{id, period, std::make_shared<Task>(std::move(tick))});
    _keyOf.emplace(id, key);
    return id;
}

void ManualLoop::cancelTimer(TimerId id) {
    auto it = _keyOf.find(id);
    if (it == _keyOf.end()) {
        return;
    }
    auto node = _timers.extract(it->second);
    _keyOf.erase(it);
    // node (and its task) is destroyed on return, after the maps are consistent.
}

void ManualLoop::_enter() {
    if (_running) {
        throw std::logic_error(
            "ManualLoop: advance/runUntilIdle/flush called from inside the loop");
    }
}

void ManualLoop::flush() {
    // Must come before the guard, which sets the very flag that _enter() tests.
    _enter();
    RunningGuard guard(_running);
    _drain();
}

void ManualLoop::_drain() {
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(_postMutex);
            if (_posted.empty()) {
                return;
            }
            // The task is moved out and the lock released before it runs, because post() takes the
            // same mutex.
            task = std::move(_posted.front());
            _posted.pop_front();
        }
        if (++ran > kFlushBound) {
            throw std::runtime_error("ManualLoop: posted tasks keep coming; giving up");
        }
        task();
    }
}

// Fires at most one timer and sets the time to its due moment, not to the deadline. With a 10 ms
// periodic timer started at 0, advance(25 ms) fires it at 10 and 20, finds 30 too late and leaves
// the time at 25.
bool ManualLoop::_fireNextDueBy(Duration deadline) {
    if (_timers.empty() || _timers.begin()->first.first > deadline) {
        return false;
    }
    auto node = _timers.extract(_timers.begin());
    TimerEntry entry = std::move(node.mapped());
    Duration due = node.key().first;
    _keyOf.erase(entry.id);
    _elapsed = due;
    // This second owner keeps the task alive while it runs, even if it cancels its own timer and
    // so destroys the map's entry.
    std::shared_ptr<Task> task = entry.task;
    if (entry.period > Duration::zero()) {
        // Rescheduled before it runs, so that the tick may cancel its own timer.
        Key next{due + entry.period, entry.id};
        _timers.emplace(next, std::move(entry));
        _keyOf.emplace(next.second, next);
    }
    (*task)();
    _drain();
    return true;
}

void ManualLoop::advance(Duration d) {
    if (d < Duration::zero()) {
        throw std::invalid_argument("ManualLoop: cannot advance by a negative duration");
    }
    _enter();
    RunningGuard guard(_running);
    Duration target = _elapsed + d;
    // Tasks already waiting run at the old time, so timers they start count from there and may
    // still fall due within this advance.
    _drain();
    while (_fireNextDueBy(target)) {
    }
    _elapsed = target;
    _drain();
}

// Unlike advance(), this leaves the time at the last timer fired instead of moving it to the
// limit. A periodic timer that is not cancelled keeps firing until the limit.
void ManualLoop::runUntilIdle(Duration limit) {
    _enter();
    RunningGuard guard(_running);
    Duration deadline = _elapsed + limit;
    _drain();
    while (_fireNextDueBy(deadline)) {
    }
}

void ManualLoop::setWallClock(WallTime t) {
    // Shifts the start so that start plus elapsed time equals t. Timers are keyed by elapsed time,
    // so their due moments do not move.
    _wallStart = t - _elapsed;
}

}  // namespace kibbo
