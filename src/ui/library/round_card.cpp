/*
 * Paints a rounded card from the theme and turns a left click released inside it into a call of
 * the given callback.
 */
#include "ui/library/round_card.h"

#include "ui/library/library_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kibbo::ui {

RoundCard::RoundCard(QWidget* parent, std::function<void()> onTap)
    : QWidget(parent), _onTap(std::move(onTap)) {
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
}

void RoundCard::setEdge(const QColor& colour, qreal width) {
    _edge = colour;
    _edgeWidth = width;
    update();
}

void RoundCard::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path, so half its width is taken off each side to keep it
    // inside the widget.
    const qreal inset = _edgeWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 18, 18);
    p.fillPath(shape, t.surface);
    p.setPen(QPen(_edge.value_or(t.border), _edgeWidth));
    p.drawPath(shape);
}

void RoundCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the card still ends here, hence the position check.
    if (_onTap && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        _onTap();
    }
}

}  // namespace kibbo::ui
