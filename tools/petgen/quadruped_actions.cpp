/*
 * Turns an action name and a position `u` in its clip, from 0 to 1, into one drawn frame. Each
 * action starts from the breed's rest pose, adds its motion, has the animal drawn, and then paints
 * its props on top. Motion either runs in whole cycles over the clip or is faded in and out by an
 * envelope, so that the ends of a clip meet without a jump. No state is kept between frames, so
 * they can be drawn in any order.
 */
#include "quadruped_actions.h"

#include <cmath>

#include "motion.h"
#include "props.h"

namespace petgen {

namespace {

// The features every clip of a breed shares; stand frame 0 is exactly this pose.
QuadPose restPose(const QuadStyle& s) {
    QuadPose pose;
    if (s.breed == Breed::Shiba) {
        pose.mouth = 0.42;  // a shiba smiles with its mouth open
    }
    return pose;
}

// A blink centred at `at` lasting about a quarter second of a clip of `seconds`.
double blinkAt(double u, double at, double seconds) {
    // For a 4 second clip this is 0.0325 of `u` on each side. `seconds` has to match what
    // quadActionSeconds() returns for the action, or the blink runs too fast or too slow.
    const double half = 0.13 / seconds;
    return hump(u, at - half, at + half);
}

// Feet of a trot or gallop: each leg's phase in cycles, amplitude forward and lift.
void stepLegs(QuadPose& pose, double cycles, const std::array<double, 4>& offsets, double stride,
              double lift) {
    for (int i = 0; i < 4; ++i) {
        // A foot is in the air only while the sine is negative, the half cycle in which the cosine
        // climbs from -1 to 1. It therefore swings forward lifted and slides back on the ground.
        // At three quarters of a cycle it is level with its rest place and at full lift.
        const double psi = kTau * (cycles + offsets[i]);
        pose.footX[i] += stride * std::cos(psi);
        pose.footLift[i] += lift * std::max(0.0, -std::sin(psi));
    }
}

// Centre of the face at rest: the head point of restFrame() plus the 16 units by which the face is
// set forward, 145 + 16 = 161. It ignores the pose, so props placed from it don't shake with the
// head.
QPointF headCentre(const QuadStyle& s) {
    return s.breed == Breed::Ragdoll ? QPointF(161, -450) : QPointF(166, -460);
}

void stand(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    pose.breath = wave(u, 2);
    pose.headTilt = 3.0 * wave(u, 1);
    // The second term is the constant value of the first at u = 0; taking it away makes the offset
    // start at 0, as the rest pose needs.
    pose.headY = 3.0 * wave(u, 2, 0.25) - 3.0 * wave(u, 0, 0.25);
    pose.tail = s.breed == Breed::Ragdoll ? 12.0 * wave(u, 1) : 7.0 * wave(u, 2);
    // Two quick blinks. They cover 0.3875 to 0.4525 and 0.4675 to 0.5325, so they don't overlap
    // and the sum stays within 1.
    pose.blink = blinkAt(u, 0.42, 4.0) + blinkAt(u, 0.5, 4.0);
    pose.earsBack = 0.25 * hump(u, 0.74, 0.8);
    drawQuadruped(p, s, pose);
}

void walk(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double cycles = 2.0 * u;
    // Trot: diagonal pairs move together.
    stepLegs(pose, cycles, {0.0, 0.5, 0.5, 0.0}, 62.0, 42.0);
    // The body bobs twice per leg cycle, once for each diagonal pair. The head's extra 0.6 puts it
    // slightly out of step with the body.
    pose.y = -7.0 * std::cos(2.0 * kTau * cycles);
    pose.headY = -5.0 * std::cos(2.0 * kTau * cycles + 0.6);
    pose.headTilt = 2.5 * std::sin(kTau * cycles);
    pose.tail = 10.0 * std::sin(kTau * cycles);
    pose.breath = 0.5 * std::sin(2.0 * kTau * cycles);
    pose.blink = blinkAt(u, 0.62, 2.0);
    pose.lookX = 0.5;
    drawQuadruped(p, s, pose);
}

void sleep(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    // The shiba's rest pose has an open mouth, which has to be shut for sleep.
    pose.mouth = 0;
    pose.lie = 1.0;
    pose.blink = 1.0;
    pose.breath = 2.5 * wave(u, 1);
    pose.headY = 4.0 * wave(u, 1, -0.1);
    pose.headTilt = -6.0 + 1.5 * wave(u, 1, -0.1);
    pose.tail = 4.0 * wave(u, 1);
    pose.earsBack = 0.2;
    drawQuadruped(p, s, pose);
    // Adds roughly the shift that lying down gives the head, so the Zs rise from where it now
    // rests.
    const QPointF head = headCentre(s) + QPointF(10, 245);
    for (int k = 0; k < 3; ++k) {
        // The three Zs run a third of a cycle apart. Each one's size factor is 0 at both ends of
        // its path, so the jump back to the start is not seen.
        const double t = std::fmod(u + k / 3.0, 1.0);
        const QPointF at = head + QPointF(-60 - 90 * t + 18 * std::sin(kTau * t), -190 - 220 * t);
        drawSleepZ(p, at, 44 + 30 * t, std::sin(std::numbers::pi * t), s.ink);
    }
}

void feed(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double down = envelope(u, 0.2, 0.2);
    const double eating = hump(u, 0.2, 0.8);
    pose.headX = 55 * down;
    // The same sine drives the head and the mouth, so the mouth opens as the head dips into the
    // bowl.
    pose.headY = 185 * down + 10 * std::sin(kTau * 7 * u) * eating;
    pose.headTilt = 6 * down;
    pose.pitch = 5 * down;
    pose.happy = smooth(0.22, 0.3, u) * (1 - smooth(0.74, 0.82, u));
    pose.mouth = s.breed == Breed::Shiba ? restPose(s).mouth * (1 - eating) : 0.0;
    pose.mouth += 0.45 * std::max(0.0, std::sin(kTau * 7 * u)) * eating;
    pose.tongue = hump(u, 0.82, 0.92);
    pose.tail = (s.breed == Breed::Shiba ? 14.0 : 8.0) * std::sin(kTau * 5 * u) * down;
    pose.breath = wave(u, 2);
    drawQuadruped(p, s, pose);
    const double bowl = smooth(0.0, 0.1, u) * (1 - smooth(0.9, 1.0, u));
    // Drawn after the animal, so the bowl stands in front of the lowered head. The food goes down
    // from full to 0.3.
    drawBowl(p, 240, 0, 200, bowl, 1.0 - 0.7 * smooth(0.25, 0.75, u), s.ink);
    drawHeart(p, headCentre(s) + QPointF(150, -120 - 80 * smooth(0.78, 0.98, u)), 70,
              hump(u, 0.76, 0.99), s.ink);
}

void play(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double bow = envelope(u, 0.16, 0.2);
    pose.pitch = 9 * bow;
    pose.y = 0;
    pose.headTilt = -6 * bow;
    // The bow already tips the rump up; the cat's long tail must stay inside the frame.
    const bool cat = s.breed == Breed::Ragdoll;
    pose.tail = (cat ? 12 : 22) * std::sin(kTau * 6 * u) * bow;
    pose.tailLift = (cat ? -14 : 12) * bow;
    pose.lookX = 0.8 * bow;
    pose.lookY = 0.7 * bow;
    // Two bats at the ball.
    const double bat = hump(u, 0.24, 0.44) + hump(u, 0.48, 0.68);
    pose.pawRaise = 0.85 * bat;
    pose.pawX = 150;
    pose.pawY = 300;
    pose.mouth = restPose(s).mouth + 0.25 * bow;
    pose.happy = 0.0;
    pose.blink = blinkAt(u, 0.9, 3.5);
    drawQuadruped(p, s, pose);
    // The ball hops after each bat, then rolls away.
    const double hop = hump(u, 0.38, 0.5) + hump(u, 0.62, 0.74);
    const double away = smooth(0.74, 0.95, u);
    const double grow = smooth(0.0, 0.1, u) * (1 - smooth(0.93, 1.0, u));
    const QPointF ball(305 + 300 * away, -66 - 90 * hop);
    // Rolling 300 units on a radius of 60 is 5 radians, about 286 degrees, so a turn of 300 looks
    // like rolling and not sliding.
    drawYarnBall(p, ball, 60, 300 * away + 40 * hop, grow, s.ink);
}

void actCute(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double e = envelope(u, 0.18, 0.2);
    pose.headTilt = 13 * std::sin(kTau * 1.5 * u) * e;
    pose.happy = smooth(0.25, 0.33, u) * (1 - smooth(0.72, 0.8, u));
    pose.blush = e;
    pose.pawRaise = envelope(u, 0.22, 0.22);
    pose.pawX = 95;
    // The wave moves the target point all the time, but it shows only as far as the paw is raised.
    pose.pawY = 125 + 24 * std::sin(kTau * 4 * u);
    pose.squash = 0.025 * std::sin(kTau * 3 * u) * e;
    pose.mouth = restPose(s).mouth + 0.35 * hump(u, 0.32, 0.5);
    pose.tail = 18 * std::sin(kTau * 4 * u) * e;
    drawQuadruped(p, s, pose);
    const QPointF head = headCentre(s);
    for (int k = 0; k < 3; ++k) {
        // Hearts start at 0.26, 0.38 and 0.5; the last is gone by 0.92, before the clip ends.
        const double start = 0.26 + 0.12 * k;
        const double t = clamp01((u - start) / 0.42);
        const double grow = hump(u, start, start + 0.42);
        drawHeart(p, head + QPointF(-190 + 190 * k, -190 - 110 * t + 25 * (k % 2)), 62 - 6 * k,
                  grow, s.ink);
    }
}

void lickPaw(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double e = envelope(u, 0.2, 0.2);
    const double licking = hump(u, 0.24, 0.8);
    pose.pawRaise = e;
    pose.pawX = 70;
    pose.pawY = 150 + 14 * std::sin(kTau * 5 * u) * licking;
    pose.headTilt = -10 * e;
    pose.headY = 22 * e;
    pose.blink = smooth(0.2, 0.28, u) * (1 - smooth(0.78, 0.86, u));
    // In step with the paw's movement: the tongue is out while the paw is on the lower half of its
    // stroke.
    pose.tongue = std::max(0.0, std::sin(kTau * 5 * u)) * licking;
    pose.tail = 8 * wave(u, 2);
    pose.breath = wave(u, 2);
    drawQuadruped(p, s, pose);
}

void spin(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double air = hump(u, 0.26, 0.74);
    pose.squash =
        0.12 * hump(u, 0.04, 0.28) - 0.06 * hump(u, 0.26, 0.5) + 0.12 * hump(u, 0.72, 0.9);
    pose.y = -85 * air;
    // One full turn, kept inside the jump's span of 0.26 to 0.74 so that the feet are off the
    // ground while it turns.
    pose.turn = kTau * smooth(0.28, 0.72, u);
    for (auto& lift : pose.footLift) {
        lift = 28 * air;
    }
    pose.happy = smooth(0.25, 0.32, u) * (1 - smooth(0.84, 0.92, u));
    pose.mouth = restPose(s).mouth + 0.3 * air;
    pose.tail = 15 * air;
    drawQuadruped(p, s, pose);
    drawSwirl(p, QPointF(0, -300 - 85 * air), 360, 120, 1.5 * u, air, s.ink);
    const double land = hump(u, 0.74, 0.98);
    drawSparkle(p, QPointF(-300, -90), 40, land, QColor(0xff, 0xe0, 0x6a), s.ink);
    drawSparkle(p, QPointF(380, -140), 34, land, QColor(0xff, 0xe0, 0x6a), s.ink);
}

void run(QPainter& p, const QuadStyle& s, double u) {
    QuadPose pose = restPose(s);
    const double e = envelope(u, 0.16, 0.2);
    const double cycles = 7.0 * u;
    // Rotary gallop: the fronts land close together, then the backs.
    stepLegs(pose, cycles, {0.0, 0.12, 0.5, 0.62}, 85 * e, 60 * e);
    const double psi = kTau * cycles;
    pose.y = -30 * e * std::max(0.0, std::sin(psi + 0.8));
    pose.pitch = 4 * std::sin(psi) * e;
    pose.squash = -0.03 * std::sin(psi) * e;
    pose.earsBack = 0.8 * e;
    pose.mouth = restPose(s).mouth + 0.35 * e;
    pose.tail = 10 * std::sin(psi) * e;
    pose.lookX = 0.9 * e;
    pose.headY = 8 * std::sin(psi + 1.2) * e;
    drawQuadruped(p, s, pose);
    // Speed lines behind.
    for (int k = 0; k < 3; ++k) {
        const double y = -420 + 110 * k;
        const double len = (90 + 25 * std::sin(psi + k)) * e;
        // Near both ends of the clip the lines shrink to almost nothing and are left out, so no
        // stubs remain.
        if (len > 4) {
            QPainterPath line(QPointF(-250, y));
            line.lineTo(-250 - len, y);
            strokeInked(p, line, 14, QColor(0xff, 0xf6, 0xe6), Ink{s.ink.line, s.ink.width * 0.6});
        }
    }
}

}  // namespace

// Clip length in seconds. Feed, play, lick_paw and names not listed here get 3.5.
double quadActionSeconds(const QString& action) {
    if (action == "stand" || action == "sleep") {
        return 4.0;
    }
    if (action == "walk") {
        return 2.0;
    }
    if (action == "act_cute" || action == "spin" || action == "run") {
        return 3.0;
    }
    return 3.5;
}

// A name that matches no action is drawn as standing, so a frame is never left empty.
void drawQuadFrame(QPainter& p, const QuadStyle& style, const QString& action, double u) {
    if (action == "walk") {
        walk(p, style, u);
    } else if (action == "sleep") {
        sleep(p, style, u);
    } else if (action == "feed") {
        feed(p, style, u);
    } else if (action == "play") {
        play(p, style, u);
    } else if (action == "act_cute") {
        actCute(p, style, u);
    } else if (action == "lick_paw") {
        lickPaw(p, style, u);
    } else if (action == "spin") {
        spin(p, style, u);
    } else if (action == "run") {
        run(p, style, u);
    } else {
        stand(p, style, u);
    }
}

}  // namespace petgen
