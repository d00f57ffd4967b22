/*
 * Paints a paw and a name, centred as a pair on a plain background; both are placed from one
 * centre point, so they move together when the window is resized.
 */
#include "ui/placeholder_views.h"

#include <QPainter>
#include <QPainterPath>

namespace kibbo::ui {
namespace {

const QColor kAccent(0xF0, 0x93, 0x4E);  // warm orange
const QColor kInk(0x3B, 0x2F, 0x2A);

// Scales with `size`: at 120 the pad has radii 36 and 30 and lies 21.6 px below the centre. Leaves
// the painter without a pen.
void drawPaw(QPainter& p, QPointF centre, qreal size, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre + QPointF(0, size * 0.18), size * 0.30, size * 0.25);
    const QPointF toes[] = {{-0.33, -0.16}, {-0.12, -0.36}, {0.12, -0.36}, {0.33, -0.16}};
    for (QPointF t : toes) {
        p.drawEllipse(centre + t * size, size * 0.11, size * 0.13);
    }
}

}  // namespace

LibraryPlaceholderView::LibraryPlaceholderView() {
    setObjectName("libraryPlaceholder");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFB, 0xF7, 0xF2));
    setPalette(pal);
}

void LibraryPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPointF centre(width() / 2.0, height() / 2.0 - 40);
    drawPaw(p, centre, 120, kAccent);
    // drawPaw switched the pen off, and text is drawn with the pen, so it has to be set again.
    p.setPen(kInk);
    QFont f = font();
    f.setPointSizeF(28);
    f.setBold(true);
    p.setFont(f);
    // The pad ends 51.6 px below the centre, so text starting at 70 leaves about 18 px between
    // them.
    p.drawText(QRectF(0, centre.y() + 70, width(), 60), Qt::AlignHCenter | Qt::AlignTop, "Tovali");
}

}  // namespace kibbo::ui
