/*
 * Turns a view and a panel size into rectangles, working from the top down: each band starts where
 * the one above ends, so a changed header or stat height moves what lies below it. The buttons
 * share the height left above the bottom padding. On a 440 × 250 panel that area starts at 116 and
 * is 118 high. Nothing is kept between calls.
 */
#include "ui/hud_panel_layout.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace kibbo::ui {
namespace {

constexpr qreal kPadding = 16;
constexpr qreal kCorner = 20;
constexpr qreal kAvatar = 44;
constexpr qreal kClose = 28;
constexpr qreal kStatGap = 16;
constexpr qreal kStatLabelHeight = 16;
constexpr qreal kBarHeight = 6;
constexpr qreal kButtonGap = 8;
constexpr qreal kRowButtonHeight = 80;
constexpr int kGridColumns = 4;
constexpr qreal kCellAspect = 2.2;  // a grid cell's width over its height
constexpr std::size_t kMostInARow = 4;

// Whole logical pixels, so that edges stay sharp at ratio 1.
QRectF snapped(qreal left, qreal top, qreal right, qreal bottom) {
    // Rounding the edges instead of the width keeps the gaps even. Three stats on a 440 wide panel
    // span 16–141, 157–283 and 299–424: the widths are 125, 126 and 125, yet both gaps are 16.
    const qreal l = std::round(left);
    const qreal t = std::round(top);
    return {l, t, std::round(right) - l, std::round(bottom) - t};
}

}  // namespace

HudPanelLayout layoutHudPanel(const HudView& view, QSizeF size, qreal badgeWidth) {
    HudPanelLayout l;
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal inner = w - 2 * kPadding;
    l.panel = QRectF(0, 0, w, h);
    l.cornerRadius = kCorner;

    // Header: avatar, name over status, badge column, close button.
    const qreal top = kPadding;
    l.avatar = QRectF(kPadding, top, kAvatar, kAvatar);
    l.close = QRectF(w - 14 - kClose, 14, kClose, kClose);
    const qreal badgeRight = l.close.left() - 6;
    // The column grows leftwards from the close button, and the width is rounded up so that a
    // fractional text width still fits.
    const qreal badgeLeft = std::round(badgeRight - std::ceil(badgeWidth));
    l.badgeColumn = QRectF(badgeLeft, top, badgeRight - badgeLeft, kAvatar);
    const qreal textLeft = l.avatar.right() + 12;
    // A very wide badge column leaves the name and status with zero width, never a negative one.
    const qreal textWidth = std::max<qreal>(0, badgeLeft - 12 - textLeft);
    l.name = QRectF(textLeft, top, textWidth, 24);
    l.status = QRectF(textLeft, top + 25, textWidth, 19);

    // Stats, equal widths.
    struct Stat {
        const char* label;
        std::optional<std::int64_t> value;
        QColor colour;
    };
    const Stat stats[] = {{"亲密度", view.intimacy(), kIntimacyColour},
                          {"饱食度", view.satiety(), kSatietyColour},
                          {"健康度", view.health(), kHealthColour}};
    // Has to equal the number of stats the loop places, since the inner width is divided by it:
    // 408 gives 125.33 each for three and 196 for two.
    const int shown = view.satiety() ? 3 : 2;
    const qreal statTop = top + kAvatar + 14;
    const qreal statWidth = (inner - kStatGap * (shown - 1)) / shown;
    int column = 0;
    for (const Stat& s : stats) {
        if (!s.value) {
            continue;
        }
        const qreal left = kPadding + column * (statWidth + kStatGap);
        const qreal right = left + statWidth;
        HudStatLayout stat;
        stat.label = QString::fromUtf8(s.label);
        stat.value = *s.value;
        stat.colour = s.colour;
        stat.labelRect = snapped(left, statTop, right, statTop + kStatLabelHeight);
        const qreal barTop = statTop + kStatLabelHeight + 6;
        stat.barRect = snapped(left, barTop, right, barTop + kBarHeight);
        l.stats.push_back(stat);
        ++column;
    }

    // Buttons: one row of up to four, else a grid of four columns.
    const qreal areaTop = statTop + kStatLabelHeight + 6 + kBarHeight + 14;
    const qreal areaHeight = h - kPadding - areaTop;
    const std::vector<std::string>& keys = view.buttons();
    const std::size_t n = keys.size();
    // Leaving here also protects the arithmetic below: `n` is unsigned, so `n - 1` would wrap at
    // zero, and the row width divides by `n`.
    if (n == 0) {
        return l;
    }
    if (n <= kMostInARow) {
        const qreal bw = (inner - kButtonGap * (n - 1)) / n;
        const qreal bh = std::min(kRowButtonHeight, areaHeight);
        const qreal y = areaTop + (areaHeight - bh) / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const qreal x = kPadding + i * (bw + kButtonGap);
            l.buttons.push_back({keys[i], snapped(x, y, x + bw, y + bh)});
        }
        return l;
    }
    l.compactButtons = true;
    const std::size_t rows = (n + kGridColumns - 1) / kGridColumns;
    qreal cw = (inner - kButtonGap * (kGridColumns - 1)) / kGridColumns;
    qreal ch = cw / kCellAspect;
    // At 440 × 250 a cell starts as 96 × 43.6. Two rows need 95.3 of the 118 and fit; three need
    // 146.9, so cells shrink to 74.8 × 34 and the narrower grid is centred from x = 58.4.
    if (rows * ch + (rows - 1) * kButtonGap > areaHeight) {
        // Too many rows for the panel: smaller cells of the same shape.
        ch = (areaHeight - (rows - 1) * kButtonGap) / rows;
        cw = ch * kCellAspect;
    }
    const qreal gridWidth = kGridColumns * cw + (kGridColumns - 1) * kButtonGap;
    const qreal gridHeight = rows * ch + (rows - 1) * kButtonGap;
    const qreal x0 = kPadding + (inner - gridWidth) / 2;
    const qreal y0 = areaTop + (areaHeight - gridHeight) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const qreal x = x0 + (i % kGridColumns) * (cw + kButtonGap);
        const qreal y = y0 + (i / kGridColumns) * (ch + kButtonGap);
        l.buttons.push_back({keys[i], snapped(x, y, x + cw, y + ch)});
    }
    return l;
}

}  // namespace kibbo::ui
