/*
 * Draws the small objects that accompany a pose, each from a position, a size and a `grow` factor
 * that lets it appear and vanish. At zero or below nothing is drawn, and there is no upper limit,
 * so values above 1 enlarge the prop or, for the swirl, lengthen its arcs. Heart, sparkle, Z and
 * note multiply their measures by `grow` and keep the ink width, while bowl and yarn ball scale
 * the painter, so their outlines thin out as they shrink. Painter state is restored before
 * returning, and the shapes themselves come from the shared fill and stroke helpers.
 */
#include "props.h"

#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace petgen {

void drawHeart(QPainter& p, QPointF c, double size, double grow, const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    const double s = size * grow;
    QPainterPath heart(QPointF(c.x(), c.y() + 0.45 * s));
    // Starts at the bottom tip, climbs the left lobe to the notch and returns down the mirrored
    // right one. With `s` at 100 the tip is 45 below the centre and the notch 35 above it.
    heart.cubicTo(c.x() - 0.9 * s, c.y() - 0.15 * s, c.x() - 0.45 * s, c.y() - 0.85 * s, c.x(),
                  c.y() - 0.35 * s);
    heart.cubicTo(c.x() + 0.45 * s, c.y() - 0.85 * s, c.x() + 0.9 * s, c.y() - 0.15 * s, c.x(),
                  c.y() + 0.45 * s);
    p.save();
    fillShaded(p, heart, QColor(0xff, 0x6f, 0x91), QColor(0xd9, 0x3d, 0x6a, 200),
               Ink{ink.line, ink.width * 0.8});
    fillFlat(p, ellipsePath(QPointF(c.x() - 0.28 * s, c.y() - 0.28 * s), 0.1 * s, 0.07 * s),
             QColor(255, 255, 255, 200), Ink{});
    p.restore();
}

void drawSparkle(QPainter& p, QPointF c, double size, double grow, const QColor& colour,
                 const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    const double s = size * grow;
    QPainterPath star(QPointF(c.x(), c.y() - s));
    // Using the centre as control point pulls each side inwards: with `s` at 40 the side passes 10
    // right of and 10 above the centre, which gives the thin rays.
    star.quadTo(c, QPointF(c.x() + s, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + s));
    star.quadTo(c, QPointF(c.x() - s, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - s));
    p.save();
    fillFlat(p, star, colour, Ink{ink.line, ink.width * 0.6});
    p.restore();
}

void drawSleepZ(QPainter& p, QPointF c, double size, double grow, const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    const double s = size * grow;
    QPainterPath z(QPointF(c.x() - 0.4 * s, c.y() - 0.45 * s));
    z.lineTo(c.x() + 0.4 * s, c.y() - 0.45 * s);
    z.lineTo(c.x() - 0.4 * s, c.y() + 0.45 * s);
    z.lineTo(c.x() + 0.4 * s, c.y() + 0.45 * s);
    p.save();
    // The stroke thickness follows `s`, but the ink does not, so a small letter has a relatively
    // heavier outline.
    strokeInked(p, z, 0.2 * s, QColor(0x9f, 0xb8, 0xf0), Ink{ink.line, ink.width * 0.7});
    p.restore();
}

void drawNote(QPainter& p, QPointF c, double size, double grow, double tiltDeg, const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    const double s = size * grow;
    p.save();
    // Moving the origin first makes the note tilt about its own centre; a positive angle turns it
    // clockwise on screen.
    p.translate(c);
    p.rotate(tiltDeg);
    QPainterPath stem(QPointF(0.25 * s, 0.35 * s));
    stem.lineTo(0.25 * s, -0.6 * s);
    stem.quadTo(0.55 * s, -0.45 * s, 0.6 * s, -0.2 * s);
    const QColor colour(0xa8, 0x7b, 0xe8);
    strokeInked(p, stem, 0.1 * s, colour, Ink{ink.line, ink.width * 0.6});
    // The head is drawn after the stem, so it covers the stem's lower end.
    fillShaded(p, ellipsePath(QPointF(0.05 * s, 0.38 * s), 0.27 * s, 0.2 * s), colour,
               QColor(0x7a, 0x4f, 0xc0, 200), Ink{ink.line, ink.width * 0.6});
    p.restore();
}

void drawBowl(QPainter& p, double x, double groundY, double width, double grow, double fill,
              const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    p.save();
    // With the origin on the ground, scaling makes the bowl rise from where it stands instead of
    // swelling about its middle.
    p.translate(x, groundY);
    p.scale(grow, grow);
    const double w = width / 2.0;
    const double h = width * 0.34;
    // Kibble heaped above the rim, lower as it is eaten.
    if (fill > 0.0) {
        const QColor kibble(0xb0, 0x6a, 0x3a);
        const QColor kibbleShade(0x8a, 0x4c, 0x26);
        // y points down, so the heap's top is negative. For a width of 100 the rim is at -34 and
        // the top at -50 when full, or -42 when half full.
        const double top = -h - 0.16 * width * fill;
        for (int i = 0; i < 7; ++i) {
            const double fx = -0.62 * w + 0.2 * w * i;
            // The sine depends only on the index, so the pieces look scattered yet keep their
            // places from frame to frame. The squared term lowers the outer ones, which rounds the
            // heap.
            const double fy = top + 0.06 * width * std::abs(std::sin(i * 1.7)) +
                              0.1 * width * std::pow(std::abs(fx) / w, 2.0);
            fillShaded(p, ellipsePath(QPointF(fx, fy), 0.085 * width, 0.06 * width), kibble,
                       kibbleShade, Ink{ink.line, ink.width * 0.6});
        }
    }
    // The body comes after the kibble and hides what reaches below the rim, and the lighter mouth
    // ellipse then goes over both.
    QPainterPath bowl(QPointF(-w, -h));
    bowl.lineTo(w, -h);
    bowl.cubicTo(w * 0.95, -h * 0.2, w * 0.75, 0, w * 0.6, 0);
    bowl.lineTo(-w * 0.6, 0);
    bowl.cubicTo(-w * 0.75, 0, -w * 0.95, -h * 0.2, -w, -h);
    bowl.closeSubpath();
    fillShaded(p, bowl, QColor(0xff, 0x8f, 0xa8), QColor(0xd8, 0x55, 0x7a, 220), ink);
    fillFlat(p, ellipsePath(QPointF(0, -h), w, h * 0.18), QColor(0xff, 0xc2, 0xcf), ink);
    // A paw print on the side.
    const QColor print(255, 255, 255, 220);
    fillFlat(p, ellipsePath(QPointF(0, -h * 0.42), w * 0.12, h * 0.13), print, Ink{});
    // Three toes; the outer two sit slightly lower than the middle one.
    for (int i = -1; i <= 1; ++i) {
        fillFlat(p,
                 ellipsePath(QPointF(i * w * 0.12, -h * 0.66 + std::abs(i) * h * 0.05), w * 0.045,
                             h * 0.06),
                 print, Ink{});
    }
    p.restore();
}

void drawYarnBall(QPainter& p, QPointF c, double r, double rollDeg, double grow, const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    p.save();
    p.translate(c);
    p.scale(grow, grow);
    // A second level of state holds the rotation, so that it can be dropped before the loose end
    // is drawn.
    p.save();
    p.rotate(rollDeg);
    const QPainterPath ball = ellipsePath(QPointF(0, 0), r, r);
    // No ink yet: the strands would run over the outline, so it is drawn after them.
    fillShaded(p, ball, QColor(0xff, 0x9e, 0xc4), QColor(0xd0, 0x5c, 0x95, 220), Ink{});
    p.save();
    // The strand ellipses reach 1.1 radii and need cutting to the ball. The clip is removed before
    // the outline, or the outer half of that line would be lost.
    p.setClipPath(ball);
    p.setPen(QPen(QColor(0xc8, 0x4d, 0x88), ink.width * 0.55, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = -2; i <= 2; ++i) {
        p.drawEllipse(QPointF(i * r * 0.28, 0), r * 0.35, r * 1.1);
    }
    p.drawEllipse(QPointF(0, r * 0.2), r * 1.1, r * 0.45);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink.line, ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(ball);
    p.restore();
    // A loose end of yarn trailing on the ground; it does not roll with the ball.
    QPainterPath tail(QPointF(r * 0.7, r * 0.7));
    tail.cubicTo(r * 1.2, r * 1.1, r * 1.5, r * 0.6, r * 1.8, r * 0.95);
    strokeInked(p, tail, ink.width * 0.9, QColor(0xff, 0x9e, 0xc4), Ink{ink.line, ink.width * 0.5});
    p.restore();
}

void drawSwirl(QPainter& p, QPointF c, double rx, double ry, double phase, double grow,
               const Ink& ink) {
    if (grow <= 0.0) {
        return;
    }
    p.save();
    for (int i = 0; i < 3; ++i) {
        // One unit of `phase` is a full turn, counter-clockwise. The three arcs stand 120 degrees
        // apart, so the picture already repeats after a third of a unit.
        const double start = phase * 360.0 + i * 120.0;
        QPainterPath arc;
        const QRectF box(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
        // Moves to the start of the arc; without it arcTo would join the arc to the path's origin
        // with a straight line.
        arc.arcMoveTo(box, start);
        // Here `grow` sets the length, not the size: at 0.5 an arc spans 27.5 degrees on the full
        // ellipse.
        arc.arcTo(box, start, 55.0 * grow);
        strokeInked(p, arc, ink.width * 1.1, QColor(0xff, 0xf4, 0xd6),
                    Ink{ink.line, ink.width * 0.5});
    }
    p.restore();
}

}  // namespace petgen
