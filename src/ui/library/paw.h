#pragma once

// The paw that stands in for a picture that is missing or does not read.

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace kibbo::ui {

// A paw print of `size` across, centred on `centre`.
void drawPaw(QPainter& p, QPointF centre, qreal size, const QColor& colour);

}  // namespace kibbo::ui
