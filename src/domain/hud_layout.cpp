/*
 * Decides which buttons the HUD panel shows, how they are named and drawn, and where the panel
 * sits beside the pet. The functions keep no state and depend only on their arguments and the
 * constant tables here. hudCoveredRect builds on hudPosition, so the area that keeps the panel
 * open follows any change in placement.
 */
#include "domain/hud_layout.h"

#include "domain/library_state.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kibbo {
namespace {

// Serves both as the display order of the basic buttons and as the filter that keeps them from
// appearing twice.
constexpr std::array<std::string_view, 4> kBasicButtons = {"stand", "walk", "feed", "play"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBasicLabels = {{
    {"stand", "站立"},
    {"walk", "行走"},
    {"feed", "喂食"},
    {"play", "玩耍"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kIcons = {{
    {"stand", "pets"},
    {"walk", "directions_walk"},
    {"feed", "rice_bowl"},
    {"play", "sports_baseball"},
    {"act_coy", "favorite"},
    {"dance", "music_note"},
    {"talk", "chat_bubble"},
    {"run", "directions_run"},
    {"sleep", "bedtime"},
    {"spin", "autorenew"},
    {"lick_paw", "clean_hands"},
    {"act_cute", "emoji_emotions"},
    {"pet_head", "front_hand"},
}};

// Above the pet the panel overlaps its frame by this much; below it keeps this gap.
constexpr double kOverlapAbove = 24;
constexpr double kGapBelow = 6;

}  // namespace

std::vector<std::string> hudButtonsFor(Species species, std::span<const std::string> actions) {
    if (groupOf(species) == Group::people) {
        return {actions.begin(), actions.end()};
    }
    std::vector<std::string> buttons(kBasicButtons.begin(), kBasicButtons.end());
    for (const std::string& key : actions) {
        // An animal with "walk" and "dance" gets the four basic buttons and then "dance". Repeats
        // among the other actions are not removed.
        if (std::find(kBasicButtons.begin(), kBasicButtons.end(), key) == kBasicButtons.end()) {
            buttons.push_back(key);
        }
    }
    return buttons;
}

Point hudPosition(Rect petRect, Rect workArea) {
    const double w = kHudPanelSize.width;
    const double h = kHudPanelSize.height;
    // The panel's bottom edge lands 24 inside the pet's frame. With the pet's top at 300, y is 300
    // + 24 - 250 = 74. At 200 it would be -26, which is above a work area starting at 0, so the
    // panel goes below.
    double y = petRect.top() + kOverlapAbove - h;
    if (workArea.top() > y) {
        y = std::min(petRect.bottom() + kGapBelow, workArea.bottom() - h);
    }
    const double centre = petRect.left() + petRect.width / 2;
    // Keeps the upper bound from falling under the lower one, which std::clamp does not allow. On
    // an area 400 wide starting at 0, the right limit would be -40 and becomes 0.
    const double maxX = std::max(workArea.left(), workArea.right() - w);
    const double x = std::clamp(centre - w / 2, workArea.left(), maxX);
    return {x, y};
}

// For a 200 by 200 pet at (300, 300) on a large area starting at 0, the panel sits at (180, 74),
// and the union is 440 wide and 426 high, from (180, 74) to (620, 500).
Rect hudCoveredRect(Rect petRect, Rect workArea) {
    const Point at = hudPosition(petRect, workArea);
    const double left = std::min(petRect.left(), at.x);
    const double top = std::min(petRect.top(), at.y);
    const double right = std::max(petRect.right(), at.x + kHudPanelSize.width);
    const double bottom = std::max(petRect.bottom(), at.y + kHudPanelSize.height);
    return {left, top, right - left, bottom - top};
}

// The width, 440, is also used vertically. It exceeds the panel's height of 250, so around the
// pet's own rectangle there is always room above.
Rect hudFallbackWorkArea(Rect rect) {
    const double grow = kHudPanelSize.width;
    return {rect.x - grow, rect.y - grow, rect.width + 2 * grow, rect.height + 2 * grow};
}

// The basic keys are looked up first, so their labels here win over whatever labelFor gives.
std::string hudButtonLabel(std::string_view key) {
    for (const auto& [basic, label] : kBasicLabels) {
        if (basic == key) {
            return std::string(label);
        }
    }
    return labelFor(key);
}

std::string_view hudIconFor(std::string_view key) {
    for (const auto& [action, icon] : kIcons) {
        if (action == key) {
            return icon;
        }
    }
    return "auto_awesome";
}

}  // namespace kibbo
