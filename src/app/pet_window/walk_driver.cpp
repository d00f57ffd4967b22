/*
 * A walk reads the window's frame and work area, builds a Walker from them and then lets a
 * periodic timer move the window until the Walker reports its end. Every ending of an active walk
 * goes through _finish(), which settles the Future that walk() is waiting on. Because those reads
 * suspend, a ticket number tells a resumed walk() whether it is still the latest request.
 */
#include "app/pet_window/walk_driver.h"

#include <algorithm>
#include <utility>

namespace kibbo {

WalkDriver::WalkDriver(WindowMover& mover, NaturalFacing naturalFacing, WorkAreaOf workAreaOf,
                       Loop& loop, Clock clock)
    : _mover(mover),
      _naturalFacing(std::move(naturalFacing)),
      _workAreaOf(std::move(workAreaOf)),
      _loop(loop),
      _clock(std::move(clock)) {
    if (!_clock) {
        _clock = [&loop] { return loop.steadyNow(); };
    }
}

WalkDriver::~WalkDriver() {
    // The timer callback holds a bare this, so it must not outlive the driver. A walk still active
    // here fails with BrokenPromise when _completion is destroyed.
    _ticker.cancel();
}

Future<bool> WalkDriver::walk(Duration duration) {
    const std::uint64_t ticket = ++_ticket;
    _finish(false);

    const Rect frame = co_await _mover.bounds();
    const std::optional<Rect> area = co_await _workAreaOf(frame);
    // If walk A took ticket 1 and walk B took 2 while A was suspended, A sees 2 here and yields
    // false without touching B's state.
    if (_ticket != ticket || !area) {
        co_return false;
    }

    _walker = Walker::start(frame.left(), frame.right(), area->left(), area->right(), duration);
    _completion.emplace();
    Future<bool> done = _completion->future();
    _lastTick = _clock();
    _lastFacing = _walker->facing;
    _top = frame.top();
    notifyListeners();
    // A listener may already have stopped or replaced this walk.
    if (_ticket == ticket && _walker) {
        _ticker = Timer::periodic(
            kTick, [this] { _tick(); }, _loop);
    }
    co_return co_await done;
}

void WalkDriver::stop() {
    ++_ticket;
    _finish(false);
}

bool WalkDriver::mirrored() const {
    return _walker && _walker->facing != _naturalFacing();
}

std::optional<Facing> WalkDriver::facing() const {
    return _walker ? std::optional<Facing>(_walker->facing) : std::nullopt;
}

void WalkDriver::_tick() {
    if (!_walker) {
        return;
    }
    const SteadyTime now = _clock();
    // A gap of 250 ms moves the pet as far as 100 ms would, and a negative gap counts as zero.
    const auto elapsed = std::clamp(std::chrono::duration_cast<Duration>(now - _lastTick),
                                    Duration::zero(), Duration(kLongestStep));
    const bool going = _walker->step(elapsed);
    _lastTick = now;
    _mover.moveTo({_walker->x, _top});
    if (_walker->facing != _lastFacing) {
        _lastFacing = _walker->facing;
        notifyListeners();
    }
    // A listener may have stopped the walk during the notification above; _finish() then finds no
    // walker and does nothing.
    if (!going) {
        _finish(true);
    }
}

void WalkDriver::_finish(bool result) {
    _ticker.cancel();
    if (!_walker) {
        return;
    }
    // Walker and promise are taken out before listeners run, so they see walking() as false and a
    // nested stop() cannot settle this walk twice.
    _walker.reset();
    std::optional<Promise<bool>> completion = std::exchange(_completion, std::nullopt);
    notifyListeners();
    if (completion) {
        completion->complete(result);
    }
}

}  // namespace kibbo
