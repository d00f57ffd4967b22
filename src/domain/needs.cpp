/*
 * Supplies the texts for each need and finds the scheduled need that is open at a given moment.
 */
#include "domain/needs.h"

namespace kibbo {

std::string_view bubble(NeedKind kind) {
    return kind == NeedKind::food ? "我饿了，想吃饭~" : "口渴了，想喝水~";
}

std::string_view hudStatus(NeedKind kind) {
    return kind == NeedKind::food ? "想吃饭了" : "想喝水了";
}

std::string_view toString(NeedKind kind) {
    return kind == NeedKind::food ? "NeedKind.food" : "NeedKind.water";
}

std::optional<Need> openNeed(TimePoint now, std::optional<TimePoint> lastServed) {
    const LocalDate today = localDate(now);
    std::optional<Need> open;
    for (const NeedSlot& slot : kDailyNeeds) {
        const TimePoint start = localTimeOf(today, slot.hour, slot.minute);
        const bool inWindow = start <= now && now < start + kNeedOpenFor;
        // The window excludes its end: at 10:00 the 8:00 food slot is closed and water opens.
        // Serving exactly at `start` counts as served. Checking today's slots is enough, since the
        // last window ends at 23:00.
        if (inWindow && (!lastServed || *lastServed < start)) {
            open = Need{slot, start};
        }
    }
    return open;
}

}  // namespace kibbo
