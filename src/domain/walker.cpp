#include "domain/walker.h"

#include <algorithm>

namespace kibbo {

Walker Walker::start(double windowLeft, double windowRight, double areaLeft, double areaRight,
                     std::chrono::microseconds duration) {
    Walker w;
    w.minX = areaLeft;
    w.maxX = areaRight - (windowRight - windowLeft);
    if (w.maxX <= w.minX) {
        // No room to walk: pulling the window to an edge would only make it jump.
        w.x = windowLeft;
    } else if (windowLeft < w.minX) {
        w.x = w.minX;
    } else if (windowLeft > w.maxX) {
        w.x = w.maxX;
    } else {
        w.x = windowLeft;
    }
    // Room is measured from where the window stood, not where it was pulled to.
    w.facing = (windowLeft - areaLeft) > (w.maxX - windowLeft) ? Facing::left : Facing::right;
    w.remaining = duration;
    return w;
}

bool Walker::step(std::chrono::microseconds elapsed) {
    if (remaining.count() <= 0) {
        return false;
    }
    const auto used = std::min(elapsed, remaining);
    remaining -= used;
    if (maxX <= minX) {
        return remaining.count() > 0;
    }
    double distance = static_cast<double>(used.count()) * speed / 1'000'000.0;
    while (distance > 0) {
        const double room = facing == Facing::right ? maxX - x : x - minX;
        if (room >= distance) {
            x += facing == Facing::right ? distance : -distance;
            distance = 0;
        } else {
            x = facing == Facing::right ? maxX : minX;
            facing = facing == Facing::right ? Facing::left : Facing::right;
            distance -= room;
        }
    }
    return !done();
}

}  // namespace kibbo
