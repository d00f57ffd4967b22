#pragma once
// Drawing helpers shared by every character: outlined, softly shaded cartoon shapes.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace petgen {

// The outline every shape gets; the characters' own dark line colour, never green.
struct Ink {
    QColor line;
    double width = 0.0;
};

// Flat base colour, a soft shade towards the lower right, then the outline on top.
void fillShaded(QPainter& p, const QPainterPath& shape, const QColor& base, const QColor& shade,
                const Ink& ink);

// Flat fill with an outline (ink width 0: no outline).
void fillFlat(QPainter& p, const QPainterPath& shape, const QColor& colour, const Ink& ink);

QPainterPath ellipsePath(QPointF centre, double rx, double ry);

// The region a round-capped stroke of `width` along `centre` covers, as one clean outline.
QPainterPath tube(const QPainterPath& centre, double width);
QPainterPath capsule(QPointF a, QPointF b, double width);

// An ellipse whose rim between two angles (degrees, counter-clockwise from +x, y down
// as on screen) is made of `bumps` round tufts standing out by `depth` of the radius.
QPainterPath fluffyEllipse(QPointF centre, double rx, double ry, int bumps, double depth,
                           double fromDeg, double toDeg);

// A smooth closed shape through the given points (Catmull-Rom turned into cubics).
QPainterPath smoothClosed(const QPolygonF& points);

// An open stroke drawn with the outline colour under the fill colour.
void strokeInked(QPainter& p, const QPainterPath& centre, double width, const QColor& colour,
                 const Ink& ink);

QColor mix(const QColor& a, const QColor& b, double t);

}  // namespace petgen
