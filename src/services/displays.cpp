/*
 * Finds the work area for a rectangle by its centre, falling back to the primary display, and
 * turns an exception from either display query into an empty result.
 */
#include "services/displays.h"

#include "core/log.h"

#include <exception>
#include <string>
#include <vector>

namespace kibbo {

namespace {

Rect workAreaOf(const Display& display) {
    Rect area = display.visibleFrame;
    // One bad side replaces both, so the size comes from a single frame; the position stays that
    // of visibleFrame.
    if (area.width <= 0 || area.height <= 0) {
        area.width = display.frame.width;
        area.height = display.frame.height;
    }
    return area;
}

}  // namespace

Future<std::optional<Rect>> displayWorkArea(Displays& displays, Rect rect) {
    try {
        const std::vector<Display> all = co_await displays.allDisplays();
        // A rectangle at left 100 with width 50 is judged by x = 125, even if most corners lie
        // elsewhere.
        const Point centre{rect.left() + rect.width / 2, rect.top() + rect.height / 2};
        for (const Display& display : all) {
            const Rect area = workAreaOf(display);
            if (area.contains(centre)) {
                co_return area;
            }
        }
        const Display primary = co_await displays.primaryDisplay();
        co_return workAreaOf(primary);
    } catch (const std::exception& e) {
        logLine("kibbo.displays", std::string("work area unavailable: ") + e.what());
    }
    co_return std::nullopt;
}

}  // namespace kibbo
