/*
 * Paints a push button by hand in one of three looks fixed at construction. Pointer enter and
 * leave events only flip a hover flag and ask for a repaint; the paint handler reads it together
 * with Qt's own enabled and down states to choose opacity and background. The close look is
 * finished there, while the other two share a rounded background and then hand over to a helper
 * that centres icon and label as one group.
 */
#include "ui/hud_button.h"

#include "ui/hud_panel_layout.h"
#include "ui/hud_style.h"
#include "ui/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kibbo::ui {

using namespace hud_style;

HudButton::HudButton(Face face, QString key, QString label, std::string_view icon, QWidget* parent)
    : QAbstractButton(parent), _face(face), _glyph(materialIcon(icon)), _label(std::move(label)) {
    setObjectName(key);
    setAccessibleName(_label);
    // Only the compact face gets a tooltip, since its narrow label may be cut short. The text was
    // moved into _label above, so it must be read from there.
    setToolTip(face == Face::compact ? _label : QString());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void HudButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HudButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HudButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) {
        p.setOpacity(kDisabledOpacity);
    }
    // A disabled button never shows the hover fill, even with the pointer over it.
    const bool active = isEnabled() && _hovered;
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);

    if (_face == Face::close) {
        if (active || isDown()) {
            p.setBrush(isDown() ? kButtonHover : kCloseHover);
            p.drawEllipse(r);
        }
        p.setFont(materialIconFont(18));
        p.setPen(kMuted);
        p.drawText(r, Qt::AlignCenter, _glyph);
        return;
    }

    p.setBrush(isDown() ? kButtonDown : active ? kButtonHover : kButtonFill);
    const qreal radius = _face == Face::tall ? 14 : 10;
    p.drawRoundedRect(r, radius, radius);
    if (_face == Face::tall) {
        _paintTall(p, r);
    } else {
        _paintCompact(p, r);
    }
}

void HudButton::_paintTall(QPainter& p, const QRectF& r) {
    constexpr qreal kIcon = 22;
    constexpr qreal kGap = 6;
    const QFont labelFont = textFont(13, QFont::Medium);
    const qreal labelHeight = QFontMetricsF(labelFont).height();
    // Icon, gap and label are centred as one block: at height 72 with a label 16 high, (72 - 22 -
    // 6 - 16) / 2 puts the icon 14 below the top.
    const qreal top = r.top() + std::round((r.height() - kIcon - kGap - labelHeight) / 2);
    p.setFont(materialIconFont(kIcon));
    p.setPen(kAccent);
    p.drawText(QRectF(r.left(), top, r.width(), kIcon), Qt::AlignCenter, _glyph);
    p.setFont(labelFont);
    p.setPen(kInk);
    const QRectF labelRect(r.left() + 4, top + kIcon + kGap, r.width() - 8, labelHeight);
    const QString text =
        QFontMetricsF(labelFont).elidedText(_label, Qt::ElideRight, labelRect.width());
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, text);
}

void HudButton::_paintCompact(QPainter& p, const QRectF& r) {
    constexpr qreal kIcon = 18;
    constexpr qreal kGap = 4;
    constexpr qreal kInset = 6;
    const QFont labelFont = textFont(12, QFont::Medium);
    const QFontMetricsF metrics(labelFont);
    // What is left for text inside both insets: a width of 100 gives 66. A text filling it starts
    // at the inset, 6; one 30 wide starts at 24, keeping the group centred.
    const qreal room = r.width() - 2 * kInset - kIcon - kGap;
    const QString text = metrics.elidedText(_label, Qt::ElideRight, room);
    const qreal textWidth = std::min(room, metrics.horizontalAdvance(text));
    const qreal left = r.left() + std::round((r.width() - kIcon - kGap - textWidth) / 2);
    const qreal iconTop = r.top() + std::round((r.height() - kIcon) / 2);
    p.setFont(materialIconFont(kIcon));
    p.setPen(kAccent);
    p.drawText(QRectF(left, iconTop, kIcon, kIcon), Qt::AlignCenter, _glyph);
    p.setFont(labelFont);
    p.setPen(kInk);
    p.drawText(QRectF(left + kIcon + kGap, r.top(), textWidth + 1, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace kibbo::ui
