/*
 * Polls the pointer on a timer and lets clicks through wherever the pixel under it is not opaque,
 * reporting enter and exit as the pointer moves on and off the opaque part. `_polling` keeps polls
 * from overlapping. Holds suspend polling and make the window take the mouse, and a poll already
 * waiting checks them again before it acts.
 */
#include "app/pet_window/click_through.h"

#include "core/error_text.h"
#include "core/log.h"

#include <exception>
#include <utility>

namespace kibbo {

ClickThrough::ClickThrough(Parts parts, Loop& loop) : _parts(std::move(parts)), _loop(loop) {}

void ClickThrough::start() {
    if (!_timer.isActive()) {
        _timer = Timer::periodic(
            kInterval, [this] { tick(); }, _loop);
    }
}

void ClickThrough::stop() {
    _timer.cancel();
    _set(false);
    _leave();
}

void ClickThrough::hold() {
    // Holds are counted: after two hold() calls, one release() still leaves polling suspended.
    ++_holds;
    _set(false);
}

void ClickThrough::release() {
    if (_holds > 0) {
        --_holds;
    }
}

void ClickThrough::tick() {
    if (_polling || _holds > 0) {
        return;
    }
    if (!_parts.enabled()) {
        _leave();
        return;
    }
    _polling = true;
    (void)_poll(_lifetime.token());
}

Future<void> ClickThrough::_poll(Lifetime::Token alive) {
    try {
        std::optional<CursorInWindow> cursor = co_await _parts.cursor();
        if (!alive) {
            co_return;
        }
        if (cursor && _holds == 0) {
            // A window of no size has no pixel under the pointer.
            const bool sized = cursor->width > 0 && cursor->height > 0;
            // The -1 fails the range test below, so the pixel counts as not opaque and is never
            // looked up.
            const double u = sized ? cursor->x / cursor->width : -1;
            const double v = sized ? cursor->y / cursor->height : -1;
            bool opaque = false;
            if (u >= 0 && u < 1 && v >= 0 && v < 1) {
                // A mirrored picture is looked up from the other side: u 0.25 reads the pixel at
                // 0.75.
                opaque = co_await _parts.opaqueAt(_parts.mirrored() ? 1 - u : u, v);
                if (!alive) {
                    co_return;
                }
            }
            // Asked again because a hold or a switch-off may have come during the pixel lookup.
            if (_holds == 0 && _parts.enabled()) {
                if (!opaque) {
                    _leave();
                } else if (!_inside) {
                    _inside = true;
                    _parts.onEnter();
                }
                _set(!opaque);
            }
        }
    } catch (...) {
        if (!alive) {
            co_return;
        }
        if (!_failureLogged) {
            _failureLogged = true;
            logLine("kibbo.pet_window",
                    "click-through poll failed: " + errorText(std::current_exception()));
        }
    }
    // Reached after a failure too; otherwise one failed poll would block all later ticks.
    _polling = false;
}

void ClickThrough::_set(bool ignore) {
    if (_ignoring == ignore) {
        return;
    }
    _ignoring = ignore;
    _parts.setIgnoresMouse(ignore);
}

void ClickThrough::_leave() {
    if (_inside) {
        _inside = false;
        _parts.onExit();
    }
}

}  // namespace kibbo
