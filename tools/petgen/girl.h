#pragma once
// A chibi girl seen from the front. Local units, ground at y = 0, centred on x = 0.

#include <QPainter>
#include <QPointF>

namespace petgen {

// Every field is an offset from the rest pose: a default GirlPose is the rest pose.
struct GirlPose {
    double x = 0, y = 0;
    double lean = 0;    // degrees about the feet, clockwise positive
    double squash = 0;  // > 0 squashes, < 0 stretches
    double spin = 0;    // turn about the vertical axis, radians
    double breath = 0;  // -1 .. 1
    double look = 0;    // -1 .. 1: the face turns left or right (3/4 view)
    double headX = 0, headY = 0, headTilt = 0;
    double blink = 0;  // 0 open .. 1 shut
    double happy = 0;  // 0 .. 1 smiling shut eyes
    double mouth = 0;  // 0 .. 1 open
    double blush = 0;  // 0 .. 1 extra
    double brows = 0;  // up when positive
    double hair = 0;   // sway in degrees
    double skirt = 0;  // sway in degrees
    double kneel = 0;  // 0 standing .. 1 kneeling
    // Hands relative to their rest places; left and right as seen by the viewer.
    QPointF handL, handR;
    // Feet: forward along x and lift.
    double footLX = 0, footRX = 0, footLLift = 0, footRLift = 0;
};

void drawGirl(QPainter& p, const GirlPose& pose);

// Places on the rest figure, for props: the top of the head and the face centre.
QPointF girlHeadTop();
QPointF girlFace();

}  // namespace petgen
