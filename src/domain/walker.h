#pragma once

#include <chrono>

namespace kibbo {

// The direction a walk clip faces, and the direction a walk travels.
enum class Facing { left, right };

// One walk of the pet window along a work area: pure simulation, no clock, no window.
// Positions are the window's left edge; the window may stand anywhere between
// minX and maxX, and turns around when it reaches either.
struct Walker {
    static constexpr double kSpeed = 90;  // pixels per second

    double minX = 0;  // the work area's left edge
    double maxX = 0;  // the work area's right edge minus the window width
    double speed = kSpeed;
    double x = 0;
    Facing facing = Facing::right;
    std::chrono::microseconds remaining{0};

    // A walk of `duration` for a window whose frame spans [windowLeft, windowRight)
    // on a work area spanning [areaLeft, areaRight). A window partly outside the
    // area starts at the nearest allowed position, one at least as wide as the area
    // where it stands; it heads towards the side with more room, right on a tie.
    static Walker start(double windowLeft, double windowRight, double areaLeft, double areaRight,
                        std::chrono::microseconds duration);

    bool done() const { return remaining.count() <= 0; }

    // Advances by `elapsed` (at most the time remaining). A window at least as wide
    // as the area does not move, yet the time still runs. True while the walk goes on.
    bool step(std::chrono::microseconds elapsed);
};

}  // namespace kibbo
