/*
 * Ties a loop timer to a move-only handle, so that cancelling, destroying or overwriting the
 * handle cancels the timer on its loop.
 */
#include "core/async/timer.h"

#include <utility>

namespace kibbo {

Timer Timer::oneShot(Duration delay, Task task, Loop& loop) {
    // Shared by the task and the handle, so moving the handle keeps the link. It is set before
    // task() runs, so isActive() is already false inside the task.
    auto fired = std::make_shared<bool>(false);
    TimerId id = loop.startTimer(delay, [fired, task = std::move(task)]() mutable {
        *fired = true;
        task();
    });
    return Timer(&loop, id, std::move(fired));
}

Timer Timer::periodic(Duration period, Task tick, Loop& loop) {
    TimerId id = loop.startPeriodic(period, std::move(tick));
    return Timer(&loop, id, nullptr);
}

Timer::Timer(Timer&& o) noexcept
    : _loop(std::exchange(o._loop, nullptr)),
      _id(std::exchange(o._id, 0)),
      _fired(std::move(o._fired)) {}

Timer& Timer::operator=(Timer&& o) noexcept {
    if (this != &o) {
        // The timer held so far would otherwise run on with no handle left to cancel it.
        cancel();
        _loop = std::exchange(o._loop, nullptr);
        _id = std::exchange(o._id, 0);
        _fired = std::move(o._fired);
    }
    return *this;
}

void Timer::cancel() {
    if (_loop != nullptr) {
        _loop->cancelTimer(_id);
        _loop = nullptr;
        _id = 0;
        _fired.reset();
    }
}

bool Timer::isActive() const {
    // A periodic timer has no flag, so it stays active until it is cancelled or moved from.
    return _loop != nullptr && !(_fired && *_fired);
}

}  // namespace kibbo
