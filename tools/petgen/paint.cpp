/*
 * Supplies the shape builders and fills that characters and props are drawn with. Builders return
 * plain paths in the caller's coordinates, and the fill functions paint such paths, with the ink
 * as the last layer for closed shapes but the first for open strokes. The functions that paint
 * wrap their work in save and restore, so the caller's pen and brush survive.
 */
#include "paint.h"

#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace petgen {

void fillFlat(QPainter& p, const QPainterPath& shape, const QColor& colour, const Ink& ink) {
    p.save();
    p.setBrush(colour);
    // Qt draws a pen of width 0 as a hairline, so no outline has to mean no pen. Otherwise the
    // line is centred on the edge and half its width lies outside the shape.
    if (ink.width > 0) {
        p.setPen(QPen(ink.line, ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawPath(shape);
    p.restore();
}

void fillShaded(QPainter& p, const QPainterPath& shape, const QColor& base, const QColor& shade,
                const Ink& ink) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawPath(shape);

    const QRectF box = shape.boundingRect();
    const double radius = 0.95 * std::max(box.width(), box.height());
    // The light sits up and left of the middle. A box of 200 by 100 puts it at (76, 30) with
    // radius 190: clear up to about 85, full shade from about 161.
    QRadialGradient light(box.left() + 0.38 * box.width(), box.top() + 0.3 * box.height(), radius);
    // The same colour with alpha 0, so the ramp changes only in opacity and the base shows
    // through.
    QColor clear = shade;
    clear.setAlpha(0);
    light.setColorAt(0.0, clear);
    light.setColorAt(0.45, clear);
    light.setColorAt(0.85, shade);
    light.setColorAt(1.0, shade);
    p.setBrush(light);
    p.drawPath(shape);

    if (ink.width > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink.line, ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(shape);
    }
    p.restore();
}

QPainterPath ellipsePath(QPointF centre, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

QPainterPath tube(const QPainterPath& centre, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Merges overlapping parts of the stroke, so an outline drawn around the result has no lines
    // running through its inside.
    return stroker.createStroke(centre).simplified();
}

// The round caps reach half a width past `a` and `b`: points 100 apart with width 20 make a shape
// 120 long.
QPainterPath capsule(QPointF a, QPointF b, double width) {
    QPainterPath line(a);
    line.lineTo(b);
    return tube(line, width);
}

QPainterPath fluffyEllipse(QPointF centre, double rx, double ry, int bumps, double depth,
                           double fromDeg, double toDeg) {
    const auto at = [&](double deg, double scale) {
        const double r = deg * std::numbers::pi / 180.0;
        return QPointF(centre.x() + rx * scale * std::cos(r),
                       centre.y() + ry * scale * std::sin(r));
    };
    // The path starts at `toDeg`, runs the smooth way round to `fromDeg`, then follows the tufts
    // back to its start. Swapping the two loops would break the outline.
    QPainterPath path(at(toDeg, 1.0));
    // The smooth part runs from `toDeg` round to `fromDeg + 360`.
    const int smoothSteps = 48;
    const double smoothSpan = 360.0 - (toDeg - fromDeg);
    for (int i = 1; i <= smoothSteps; ++i) {
        const double a0 = toDeg + smoothSpan * (i - 0.5) / smoothSteps;
        const double a1 = toDeg + smoothSpan * i / smoothSteps;
        // Control points lie where the tangents of both ends meet, 1 / cos(half a step) out from
        // the rim. For a smooth span of 180 degrees a step is 3.75, and the factor about 1.0005.
        const double bulge = 1.0 / std::cos(std::numbers::pi * smoothSpan / smoothSteps / 360.0);
        path.quadTo(at(a0, bulge), at(a1, 1.0));
    }
    const double step = (toDeg - fromDeg) / bumps;
    for (int i = 0; i < bumps; ++i) {
        const double a0 = fromDeg + step * i;
        const double a1 = a0 + step;
        // The middle of a cubic reaches three quarters of the way to its control points, so the
        // factor 1.3 makes narrow tufts stand out by about `depth`: 0.1 gives nearly 0.0975.
        path.cubicTo(at(a0 + step * 0.05, 1.0 + depth * 1.3),
                     at(a1 - step * 0.05, 1.0 + depth * 1.3), at(a1, 1.0));
    }
    path.closeSubpath();
    return path;
}

QPainterPath smoothClosed(const QPolygonF& pts) {
    QPainterPath path;
    const int n = static_cast<int>(pts.size());
    // Fewer than three points enclose no area; the empty path draws nothing.
    if (n < 3) {
        return path;
    }
    path.moveTo(pts[0]);
    for (int i = 0; i < n; ++i) {
        // Adding n keeps the index from going negative at the first point.
        const QPointF p0 = pts[(i - 1 + n) % n];
        const QPointF p1 = pts[i];
        const QPointF p2 = pts[(i + 1) % n];
        const QPointF p3 = pts[(i + 2) % n];
        // The tangent at a point is half the distance between its neighbours, and a cubic's
        // control point lies a third of the tangent away, hence the sixth.
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    path.closeSubpath();
    return path;
}

void strokeInked(QPainter& p, const QPainterPath& centre, double width, const QColor& colour,
                 const Ink& ink) {
    p.save();
    p.setBrush(Qt::NoBrush);
    // The wider stroke goes first and the colour covers its middle: width 10 with ink 2 draws 14,
    // leaving 2 visible on each side.
    p.setPen(QPen(ink.line, width + 2 * ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(centre);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(centre);
    p.restore();
}

// Mixes alpha too. `t` is not clamped and must stay in 0 to 1, or channels can leave their range;
// 100 and 200 at 0.25 give 125.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()),
                  ch(a.alpha(), b.alpha()));
}

}  // namespace petgen
