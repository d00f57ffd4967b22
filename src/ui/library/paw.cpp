#include "ui/library/paw.h"

namespace kibbo::ui {

void drawPaw(QPainter& p, QPointF centre, qreal size, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre + QPointF(0, size * 0.18), size * 0.30, size * 0.25);
    const QPointF toes[] = {{-0.33, -0.16}, {-0.12, -0.36}, {0.12, -0.36}, {0.33, -0.16}};
    for (QPointF toe : toes) {
        p.drawEllipse(centre + toe * size, size * 0.11, size * 0.13);
    }
    p.restore();
}

}  // namespace kibbo::ui
