#pragma once

// Where the HUD panel goes beside the pet and which buttons it offers. Pure rules; the
// rectangles are in the desktop's logical coordinates (y downwards).

#include "domain/pet.h"
#include "facilities/geometry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// The panel's size; the HUD window has exactly this size.
inline constexpr Size kHudPanelSize{440, 250};

// The buttons of a character, in display order: for people (girl, boy, anime) their
// own actions in their order; for every other species "stand", "walk", "feed", "play"
// and then their actions that are not among these four, in their order. So an animal
// always shows the four basic buttons, whether or not it has those actions.
std::vector<std::string> hudButtonsFor(Species species, std::span<const std::string> actions);

// The panel's top-left corner for a pet window at `petRect` on `workArea`: above the
// pet, overlapping its frame by 24; below it with a gap of 6 when there is no room
// above, yet not below the work area's bottom; centred on the pet horizontally and
// kept inside the work area's width (at its left edge on an area narrower than the
// panel). The vertical position is not clamped any further.
Point hudPosition(Rect petRect, Rect workArea);

// The smallest rectangle that holds the pet window and the panel placed at
// hudPosition: where the pointer keeps a shown panel open.
Rect hudCoveredRect(Rect petRect, Rect workArea);

// The work area to place against when the display's is unknown: `rect` grown by the
// panel's width on every side.
Rect hudFallbackWorkArea(Rect rect);

// The button's label: "站立", "行走", "喂食", "玩耍" for the four basic keys, else the
// action's label (or the key itself).
std::string hudButtonLabel(std::string_view key);

// The Material icon name of a button, e.g. "pets" for "stand"; "auto_awesome" for a key
// without an icon of its own.
std::string_view hudIconFor(std::string_view key);

}  // namespace kibbo
