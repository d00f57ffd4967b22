#pragma once
// A chibi four-legged animal: body in profile facing +x, head turned to the viewer.
// Drawn in local units with the ground at y = 0 and the body centred near x = 0.

#include <QColor>
#include <QPainter>
#include <array>

#include "paint.h"

namespace petgen {

enum class Breed { Ragdoll, Shiba };

struct QuadStyle {
    Breed breed = Breed::Ragdoll;
    Ink ink;
    QColor coat, coatShade;    // body and head
    QColor belly, bellyShade;  // chest, muzzle, paws (cream)
    QColor point, pointShade;  // ragdoll mask, ears and tail; shiba back stripe
    QColor earInner;
    QColor iris, irisDeep, pupil;
    QColor nose;
    QColor tongue;
    QColor blush;
    double legLength = 150.0;
};

// Every field is an offset from the rest pose: a default QuadPose is the rest pose.
struct QuadPose {
    double x = 0, y = 0;  // whole animal
    double turn = 0;      // turn about the vertical axis, radians (spins)
    double squash = 0;    // > 0 squashes, < 0 stretches
    double pitch = 0;     // degrees, front end down when positive
    double lie = 0;       // 0 standing .. 1 lying on the ground
    double breath = 0;    // -1 .. 1
    double headX = 0, headY = 0, headTilt = 0;
    double blink = 0;  // 0 open .. 1 shut
    double happy = 0;  // 0 .. 1 closed smiling eyes
    double lookX = 0, lookY = 0;
    double mouth = 0;     // 0 .. 1 open
    double tongue = 0;    // 0 .. 1 out
    double earsBack = 0;  // 0 .. 1
    double blush = 0;     // extra blush 0 .. 1
    double tail = 0;      // degrees of sway
    double tailLift = 0;  // degrees, up when positive
    // Feet: near front, far front, near back, far back; forward (+x) and lift (up).
    std::array<double, 4> footX{}, footLift{};
    // Near front paw raised to the given point relative to the head centre, 0 .. 1.
    double pawRaise = 0;
    double pawX = 0, pawY = 0;
};

void drawQuadruped(QPainter& p, const QuadStyle& style, const QuadPose& pose);

QuadStyle ragdollStyle();
QuadStyle shibaStyle();

}  // namespace petgen
