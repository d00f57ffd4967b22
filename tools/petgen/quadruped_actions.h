#pragma once
// The cat's and the dog's actions: a pose and its props for every moment of a clip.

#include <QPainter>
#include <QString>

#include "quadruped.h"

namespace petgen {

// Clip length in seconds of an action of the four-legged pets.
double quadActionSeconds(const QString& action);

// Draws the frame at `u` of `action` (u in [0, 1): looping clips wrap, one-shots end at 1)
// in local units, ground at y = 0.
void drawQuadFrame(QPainter& p, const QuadStyle& style, const QString& action, double u);

}  // namespace petgen
