#pragma once

#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/async/timer.h"
#include "core/lifetime.h"
#include "services/native_window.h"

#include <chrono>
#include <functional>
#include <optional>

namespace kibbo {

// Lets clicks on the transparent parts of the pet window through to what lies below:
// every 50 ms it asks where the pointer is in the window and whether the clip is opaque
// there, and makes the window ignore the mouse exactly while it is not. It tells the
// companion when the pointer enters and leaves the pet. Holds (the menu, a drag) make
// the window take every click until they are released.
//
// At most one poll is in flight; a poll that finds a hold or a disabled window after its
// waits changes nothing. "setIgnoresMouse" is sent only when the state changes. Lives as
// long as the pet window's view; loop thread only.
class ClickThrough {
  public:
    static constexpr std::chrono::milliseconds kInterval{50};

    struct Parts {
        // The pointer relative to the window, and the window's size; null when unknown.
        std::function<Future<std::optional<CursorInWindow>>()> cursor;
        std::function<void(bool ignore)> setIgnoresMouse;
        // Whether the playing clip is opaque at (u, v), fractions of the pet square;
        // false without a clip.
        std::function<Future<bool>(double u, double v)> opaqueAt;
        // The clip is drawn flipped left to right.
        std::function<bool()> mirrored;
        // The window is shown and the pet not hidden.
        std::function<bool()> enabled;
        std::function<void()> onEnter;
        std::function<void()> onExit;
    };

    explicit ClickThrough(Parts parts, Loop& loop = Loop::current());

    // Starts polling (again nothing when it runs).
    void start();
    // Stops polling, makes the window take clicks and ends a hover.
    void stop();
    // The window takes clicks until the matching release(); holds nest.
    void hold();
    // Ends one hold (never below none). The next poll sets the state for the pointer.
    void release();

    // One poll, as the timer runs it.
    void tick();

    bool inside() const { return _inside; }
    int holds() const { return _holds; }
    bool polling() const { return _polling; }

  private:
    Future<void> _poll(Lifetime::Token alive);
    void _set(bool ignore);
    void _leave();

    Parts _parts;
    Loop& _loop;
    Timer _timer;
    bool _polling = false;
    bool _inside = false;
    std::optional<bool> _ignoring;  // as last sent; none before the first
    int _holds = 0;
    bool _failureLogged = false;
    Lifetime _lifetime;
};

}  // namespace kibbo
