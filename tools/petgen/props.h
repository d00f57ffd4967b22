#pragma once
// Small things the characters play with or show: bowls, balls, hearts, notes, sleep Zs.
// Every prop takes a `grow` in [0, 1] so it can pop in and out of a clip without a jump;
// props scale rather than fade, since a half-transparent colour over the green backdrop
// would key to a green-tinted ghost.

#include <QPainter>
#include <QPointF>

#include "paint.h"

namespace petgen {

void drawHeart(QPainter& p, QPointF centre, double size, double grow, const Ink& ink);
void drawSparkle(QPainter& p, QPointF centre, double size, double grow, const QColor& colour,
                 const Ink& ink);
void drawSleepZ(QPainter& p, QPointF centre, double size, double grow, const Ink& ink);
void drawNote(QPainter& p, QPointF centre, double size, double grow, double tiltDeg,
              const Ink& ink);
// A bowl of kibble standing on y = `groundY`; `fill` in [0, 1] is how much food is left.
void drawBowl(QPainter& p, double centreX, double groundY, double width, double grow, double fill,
              const Ink& ink);
void drawYarnBall(QPainter& p, QPointF centre, double radius, double rollDeg, double grow,
                  const Ink& ink);
// Round whoosh arcs around a point, for spins.
void drawSwirl(QPainter& p, QPointF centre, double rx, double ry, double phase, double grow,
               const Ink& ink);

}  // namespace petgen
