#pragma once

#include "app/pet_window/walk_control.h"
#include "app/pet_window/window_mover.h"
#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/async/timer.h"
#include "core/observable.h"
#include "domain/walker.h"
#include "facilities/geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kibbo {

// Walks the pet window sideways along its display's work area, one walk at a time,
// moving it every 33 ms. Listeners hear a walk start, every turn and its end (the
// view mirrors the clip while the walk heads against the clip's facing). Lives as
// long as the pet window's engine; loop thread only.
class WalkDriver : public WalkControl {
  public:
    static constexpr std::chrono::milliseconds kTick{33};
    // A stalled loop never makes the pet jump: a longer gap between ticks counts as this.
    static constexpr std::chrono::milliseconds kLongestStep{100};

    // The way the current pet's walk clip faces (right when there is no pet).
    using NaturalFacing = std::function<Facing()>;
    // The work area of the display that holds a frame, or null when unknown
    // (displayWorkArea over the displays facility).
    using WorkAreaOf = std::function<Future<std::optional<Rect>>(Rect frame)>;
    // Measures the time between ticks; the loop's steady clock unless a test says so.
    using Clock = std::function<SteadyTime()>;

    WalkDriver(WindowMover& mover, NaturalFacing naturalFacing, WorkAreaOf workAreaOf,
               Loop& loop = Loop::current(), Clock clock = nullptr);
    ~WalkDriver() override;

    // Walks for `duration`: true when the walk ran its full time; false when there was
    // no work area, or when stop() or a newer walk() came first (also while this one
    // was still reading the frame and the work area). The window keeps the top it had
    // when the walk began. A failure to read the frame fails the returned Future.
    Future<bool> walk(Duration duration) override;

    // Ends the active walk (its walk() yields false) and cancels one still starting.
    void stop() override;

    bool walking() const override { return _walker.has_value(); }
    // True while walking against the clip's natural facing.
    bool mirrored() const;
    // The direction of the active walk, or none.
    std::optional<Facing> facing() const;

  private:
    void _tick();
    void _finish(bool result);

    WindowMover& _mover;
    NaturalFacing _naturalFacing;
    WorkAreaOf _workAreaOf;
    Loop& _loop;
    Clock _clock;

    std::uint64_t _ticket = 0;  // bumped by every walk() and stop(); older walks see it moved
    std::optional<Walker> _walker;
    Timer _ticker;
    std::optional<Promise<bool>> _completion;
    SteadyTime _lastTick{};
    Facing _lastFacing = Facing::right;
    double _top = 0;
};

}  // namespace kibbo
