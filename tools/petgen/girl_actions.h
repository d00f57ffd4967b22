#pragma once
// The girl's actions: a pose and its props for every moment of a clip.

#include <QPainter>
#include <QString>

namespace petgen {

double girlActionSeconds(const QString& action);

// Draws the frame at `u` of `action` in local units, ground at y = 0, centred on x = 0.
void drawGirlFrame(QPainter& p, const QString& action, double u);

}  // namespace petgen
