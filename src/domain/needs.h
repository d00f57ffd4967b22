#pragma once

#include "domain/pet_stats.h"

#include <array>
#include <optional>
#include <string_view>

namespace kibbo {

enum class NeedKind { food, water };

// What the character says when the need is open, e.g. "我饿了，想吃饭~".
std::string_view bubble(NeedKind kind);
// The HUD's status line while the need is open, e.g. "想吃饭了".
std::string_view hudStatus(NeedKind kind);
// "NeedKind.food", "NeedKind.water".
std::string_view toString(NeedKind kind);

// One entry of the daily schedule: a local wall-clock start and what is needed.
struct NeedSlot {
    int hour;
    int minute;
    NeedKind kind;
    bool operator==(const NeedSlot&) const = default;
};

// Every slot stays open for kNeedOpenFor after its start; the windows do not overlap.
inline constexpr std::array<NeedSlot, 6> kDailyNeeds{{
    {8, 0, NeedKind::food},
    {10, 0, NeedKind::water},
    {12, 0, NeedKind::food},
    {15, 0, NeedKind::water},
    {18, 30, NeedKind::food},
    {21, 0, NeedKind::water},
}};
inline constexpr std::chrono::hours kNeedOpenFor{2};

// A slot as it opened on one day. The slots differ in their start, so comparing
// the slot's values tells the schedule entries apart.
struct Need {
    NeedSlot slot;
    TimePoint start;  // the slot's start on that day, local time
    bool operator==(const Need&) const = default;
};

// The need open at `now`: a slot whose window [start, start + 2 h) holds now and
// that was not served since it opened (a feeding before the window does not count).
std::optional<Need> openNeed(TimePoint now, std::optional<TimePoint> lastServed);

}  // namespace kibbo
