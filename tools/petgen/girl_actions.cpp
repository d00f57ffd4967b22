/*
 * Turns a position u in the clip, from 0 to 1, into a GirlPose, paints the girl with it and adds
 * sleep letters, hearts or notes where the action has them. Stand, walk and sleep are built from
 * whole cycles so that the end meets the start. The coy, dance and talk actions scale most
 * movement by an envelope instead. drawGirlFrame picks the action by its key, and nothing carries
 * over from frame to frame, so frames can be drawn in any order.
 */
#include "girl_actions.h"

#include <cmath>

#include "girl.h"
#include "motion.h"
#include "props.h"

namespace petgen {

namespace {

const Ink kPropInk{QColor(0x4e, 0x2e, 0x2c), 7.0};

double blinkAt(double u, double at, double seconds) {
    // A blink spans 0.26 s whatever the clip length: in 4 s it is 0.0325 of u to each side.
    // `seconds` must therefore agree with girlActionSeconds for the same action.
    const double half = 0.13 / seconds;
    return hump(u, at - half, at + half);
}

// A wave that is periodic over the clip and 0 at u = 0 whatever its phase.
double settled(double u, double cycles, double phase) {
    return wave(u, cycles, phase) - wave(0.0, cycles, phase);
}

void stand(QPainter& p, double u) {
    GirlPose pose;
    pose.breath = wave(u, 2);
    pose.hair = 3.0 * wave(u, 1);
    pose.skirt = 2.0 * settled(u, 1, 0.15);
    pose.headTilt = 2.5 * wave(u, 1);
    pose.headY = 2.0 * settled(u, 2, 0.25);
    // A double blink at 1.2 s and 1.52 s. The first ends at u 0.3325 and the second starts at
    // 0.3475, so the two never add up.
    pose.blink = blinkAt(u, 0.3, 4.0) + blinkAt(u, 0.38, 4.0);
    pose.handL = QPointF(0, 4.0 * wave(u, 2));
    pose.handR = QPointF(0, 4.0 * wave(u, 2));
    drawGirl(p, pose);
}

void walk(QPainter& p, double u) {
    GirlPose pose;
    // Two full strides per clip. The terms below use whole multiples of this angle, which closes
    // the loop.
    const double psi = kTau * 2.0 * u;
    pose.look = 0.6;
    pose.lean = 3.0;
    pose.footLX = 30 * std::cos(psi);
    pose.footRX = 30 * std::cos(psi + std::numbers::pi);
    // The foot is lifted while the sine is negative, just when its x runs from -30 to 30. In the
    // other half it slides back along the ground. The right foot is half a stride behind.
    pose.footLLift = 34 * std::max(0.0, -std::sin(psi));
    pose.footRLift = 34 * std::max(0.0, std::sin(psi));
    // The body is lowest with the feet furthest apart and 9 higher when they pass each other.
    pose.y = -9 * (1 - std::cos(2 * psi)) / 2;
    // Each hand swings against the foot on its own side.
    pose.handL = QPointF(-26 * std::cos(psi), -6 * std::abs(std::cos(psi)));
    pose.handR = QPointF(26 * std::cos(psi), -6 * std::abs(std::cos(psi)));
    pose.hair = -6 - 3 * std::sin(2 * psi);
    pose.skirt = -4 + 3 * std::sin(2 * psi);
    pose.headY = 3 * std::sin(2 * psi + 0.7);
    pose.headTilt = 2 * std::sin(psi);
    pose.blink = blinkAt(u, 0.7, 2.0);
    pose.breath = std::sin(2 * psi);
    drawGirl(p, pose);
}

void sleep(QPainter& p, double u) {
    GirlPose pose;
    pose.kneel = 1.0;
    pose.blink = 1.0;
    pose.mouth = 0.12;
    pose.headTilt = 12 + 2.5 * wave(u, 1);
    pose.headY = 5 * wave(u, 1, 0.1);
    pose.breath = 2 * wave(u, 1);
    pose.hair = 4 + 2 * wave(u, 1);
    pose.handL = QPointF(70, -18 + 3 * wave(u, 1));
    pose.handR = QPointF(-70, -18 + 3 * wave(u, 1));
    pose.blush = 0.3;
    drawGirl(p, pose);
    // The head top is that of the standing figure; most of the 170 makes up for the 150 she sinks
    // when kneeling.
    const QPointF top = girlHeadTop() + QPointF(150, 170);
    for (int k = 0; k < 3; ++k) {
        // Three letters a third of a clip apart. The sine passed on below is 0 at both ends of t,
        // where a letter jumps back to its start.
        const double t = std::fmod(u + k / 3.0, 1.0);
        const QPointF at = top + QPointF(40 + 90 * t + 16 * std::sin(kTau * t), -40 - 200 * t);
        drawSleepZ(p, at, 44 + 30 * t, std::sin(std::numbers::pi * t), kPropInk);
    }
}

void actCoy(QPainter& p, double u) {
    GirlPose pose;
    const double e = envelope(u, 0.18, 0.2);
    const double sway = std::sin(kTau * 1.5 * u);
    // From their rest places the hands go to (78, -450) and (114, -432), so they meet beside the
    // chin on the right.
    pose.handL = QPointF(190, -200) * e + QPointF(0, 8 * sway * e);
    pose.handR = QPointF(2, -182) * e + QPointF(0, 8 * sway * e);
    pose.lean = 6 * sway * e;
    pose.headTilt = (9 + 5 * sway) * e;
    pose.happy = smooth(0.22, 0.3, u) * (1 - smooth(0.78, 0.86, u));
    pose.blush = e;
    pose.mouth = 0.25 * hump(u, 0.3, 0.55);
    pose.footLLift = 40 * hump(u, 0.3, 0.62);
    pose.footLX = 10 * hump(u, 0.3, 0.62);
    pose.look = 0.25 * e;
    pose.hair = 5 * sway * e;
    pose.skirt = 4 * sway * e;
    drawGirl(p, pose);
    for (int k = 0; k < 3; ++k) {
        const double start = 0.25 + 0.13 * k;
        // Hearts start at 0.25, 0.38 and 0.51, and the last ends at 0.93. The clamp holds each one
        // at its end places outside its own span.
        const double t = clamp01((u - start) / 0.42);
        const QPointF at = girlHeadTop() + QPointF(-170 + 170 * k, 90 - 120 * t + 25 * (k % 2));
        drawHeart(p, at, 60 - 5 * k, hump(u, start, start + 0.42), kPropInk);
    }
}

void dance(QPainter& p, double u) {
    GirlPose pose;
    const double e = envelope(u, 0.12, 0.14);
    // The positive half of a beat is the hop; the negative half squashes the body and lifts a
    // foot.
    const double beat = std::sin(kTau * 3.5 * u);
    // At u = 1 this stands at -1, not 0, so the terms using it rely on e to settle.
    const double swing = std::sin(kTau * 1.75 * u);
    pose.y = -38 * std::max(0.0, beat) * e;
    pose.squash = 0.04 * std::min(0.0, beat) * -1.0 * e;
    pose.lean = 8 * swing * e;
    // One whole turn, so she faces the viewer again from 0.62 on.
    pose.spin = kTau * smooth(0.44, 0.62, u);
    pose.handL = QPointF(-40 + 30 * swing, -300 - 40 * swing) * e;
    pose.handR = QPointF(40 + 30 * swing, -300 + 40 * swing) * e;
    pose.happy = smooth(0.12, 0.2, u) * (1 - smooth(0.86, 0.93, u));
    pose.mouth = 0.45 * e;
    pose.hair = -10 * swing * e;
    pose.skirt = -9 * swing * e;
    // The swing's sign picks the leading foot, which lifts up to 30 while the other gets 9.
    pose.footLLift = 30 * std::max(0.0, -beat) * e * (swing > 0 ? 1.0 : 0.3);
    pose.footRLift = 30 * std::max(0.0, -beat) * e * (swing > 0 ? 0.3 : 1.0);
    pose.headTilt = 6 * swing * e;
    drawGirl(p, pose);
    for (int k = 0; k < 4; ++k) {
        const double start = 0.12 + 0.16 * k;
        const double t = clamp01((u - start) / 0.36);
        const double side = (k % 2 == 0) ? -1.0 : 1.0;
        const QPointF at(side * (250 + 30 * t), -640 - 160 * t + 40 * k);
        drawNote(p, at, 80, hump(u, start, start + 0.36), side * 12 + 20 * std::sin(kTau * t),
                 kPropInk);
    }
}

void talk(QPainter& p, double u) {
    GirlPose pose;
    const double e = envelope(u, 0.14, 0.18);
    const double words = hump(u, 0.12, 0.84);
    // The absolute sine opens the mouth nine times; the slower factor varies how wide, up to 0.7.
    pose.mouth = words * (0.15 + 0.55 * std::abs(std::sin(kTau * 4.5 * u)) *
                                     (0.6 + 0.4 * std::sin(kTau * 1.3 * u)));
    pose.headTilt = 4 * std::sin(kTau * 1.5 * u) * e;
    pose.headY = 5 * std::sin(kTau * 3 * u) * e;
    pose.handR = QPointF(-52 + 14 * std::sin(kTau * 2 * u), -118 + 12 * std::sin(kTau * 3 * u)) * e;
    pose.handL = QPointF(22, 6) * e;
    pose.brows = 0.7 * hump(u, 0.3, 0.55);
    pose.blink = blinkAt(u, 0.62, 3.5);
    pose.look = 0.18 * std::sin(kTau * u) * e;
    pose.lean = 2 * std::sin(kTau * 1.5 * u) * e;
    pose.breath = wave(u, 2);
    drawGirl(p, pose);
}

}  // namespace

double girlActionSeconds(const QString& action) {
    if (action == "stand" || action == "sleep") {
        return 4.0;
    }
    if (action == "walk") {
        return 2.0;
    }
    return 3.5;
}

void drawGirlFrame(QPainter& p, const QString& action, double u) {
    if (action == "walk") {
        walk(p, u);
    } else if (action == "sleep") {
        sleep(p, u);
    } else if (action == "act_coy") {
        actCoy(p, u);
    } else if (action == "dance") {
        dance(p, u);
    } else if (action == "talk") {
        talk(p, u);
    } else {
        // Takes "stand" and any key not named above.
        stand(p, u);
    }
}

}  // namespace petgen
