#pragma once

// Where each part of the HUD panel goes, in the panel's logical pixels. Pure: the
// panel paints and places its buttons from it, and tests read it.

#include "domain/hud_view.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kibbo::ui {

// The three care values' own colours; a bar's track is its colour at 18 % opacity.
inline const QColor kIntimacyColour{0xF0, 0x62, 0x92};
inline const QColor kSatietyColour{0xFF, 0xA7, 0x26};
inline const QColor kHealthColour{0x66, 0xBB, 0x6A};
inline constexpr qreal kTrackOpacity = 0.18;
// A button that cannot be pressed.
inline constexpr qreal kDisabledOpacity = 0.35;

struct HudStatLayout {
    QString label;  // "亲密度", "饱食度", "健康度"
    std::int64_t value = 0;
    QColor colour;
    QRectF labelRect;  // the label on the left, the value ("72%") on the right
    QRectF barRect;    // the whole track; the fill is its left value/100
};

struct HudButtonLayout {
    std::string key;
    QRectF rect;
};

struct HudPanelLayout {
    QRectF panel;  // the rounded panel: the whole window
    qreal cornerRadius = 0;
    QRectF avatar;  // a circle
    QRectF name;
    QRectF status;
    QRectF badgeColumn;  // "陪伴 N 天" above "今日互动 N 次", right-aligned
    QRectF close;
    std::vector<HudStatLayout> stats;  // intimacy, satiety (when present), health
    bool compactButtons = false;       // a 4-column grid of compact buttons
    std::vector<HudButtonLayout> buttons;
};

// The layout of `view` on a panel of `size`; `badgeWidth` is the width the badge
// column's texts need.
HudPanelLayout layoutHudPanel(const HudView& view, QSizeF size, qreal badgeWidth);

}  // namespace kibbo::ui
