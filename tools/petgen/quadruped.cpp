/*
 * Paints one posed animal as layered flat shapes. A table of rest points is built for the breed,
 * shifted by the lying amount, then tilted and offset by the pose, and the parts are painted from
 * back to front, so the order of the draw calls decides what covers what. Hips, head and chest are
 * tilted as points, while body and haunch are tilted through the painter; this keeps the feet
 * where the pose puts them and lets the head turn by its own tilt alone. The breed picks the
 * sizes, the markings and the shape of the tail.
 */
#include "quadruped.h"

#include <QTransform>
#include <cmath>

#include "motion.h"

namespace petgen {

namespace {

// Rest geometry, facing +x, ground at y = 0.
struct Frame {
    // Centre of the body ellipse. As in all these points y grows downwards, so anything above the
    // ground is negative.
    QPointF body;
    double bodyRx, bodyRy;
    std::array<QPointF, 4> hip;  // near front, far front, near back, far back
    std::array<QPointF, 4> foot;
    QPointF head;
    double headRx, headRy;
    QPointF tailRoot;
    QPointF haunch;
    // Centre of the chest patch that covers the join between body and head.
    QPointF ruff;
};

// The ruff is derived from the head, (145 - 25, -450 + 175) = (120, -275) for the ragdoll, so
// moving the rest head takes the chest along. The clip code keeps its own copy of the head
// position in headCentre(), which has to follow a change made here.
Frame restFrame(const QuadStyle& s) {
    Frame f;
    const bool cat = s.breed == Breed::Ragdoll;
    f.body = cat ? QPointF(-40, -240) : QPointF(-35, -250);
    f.bodyRx = cat ? 205 : 195;
    f.bodyRy = cat ? 125 : 112;
    f.hip = {QPointF(95, -185), QPointF(130, -195), QPointF(-150, -185), QPointF(-115, -195)};
    f.foot = {QPointF(100, 0), QPointF(140, 0), QPointF(-150, 0), QPointF(-110, 0)};
    f.head = cat ? QPointF(145, -450) : QPointF(150, -460);
    f.headRx = cat ? 168 : 158;
    f.headRy = cat ? 148 : 140;
    f.tailRoot = cat ? QPointF(-225, -285) : QPointF(-200, -320);
    f.haunch = QPointF(-140, -215);
    f.ruff = QPointF(f.head.x() - 25, f.head.y() + 175);
    return f;
}

// QTransform applies the last call first: the pivot goes to the origin, the turn happens there,
// and the pivot goes back. With y pointing down a positive angle is clockwise on screen, so (1, 0)
// turned by 90 about the origin lands on (0, 1), below it.
QPointF rotateAbout(QPointF pt, QPointF pivot, double deg) {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.rotate(deg);
    t.translate(-pivot.x(), -pivot.y());
    return t.map(pt);
}

// Pulls the far legs' colours towards the line colour, so they read as lying behind the near ones.
QColor farSide(const QColor& c, const Ink& ink) {
    return mix(c, ink.line, 0.18);
}

// Draws one leg as a straight column from hip to foot, so a pose bends nothing and only moves the
// two ends. The same routine serves the raised paw, which is why the foot may be anywhere and not
// just on the ground.
void drawLeg(QPainter& p, const QuadStyle& s, QPointF hip, QPointF foot, bool far) {
    const double w = s.breed == Breed::Ragdoll ? 64 : 58;
    const QColor leg = far ? farSide(s.coat, s.ink) : s.coat;
    const QColor legShade = far ? farSide(s.coatShade, s.ink) : s.coatShade;
    const QColor paw = far ? farSide(s.belly, s.ink) : s.belly;
    const QColor pawShade = far ? farSide(s.bellyShade, s.ink) : s.bellyShade;
    // The column stops 0.35 w above the foot point and the paw ellipse covers its end. For the
    // ragdoll, w = 64 puts the paw centre 21 above the foot with a half height of 24, so the paw
    // reaches about 3 below the foot point.
    const QPainterPath column = capsule(hip, foot + QPointF(0, -w * 0.35), w);
    QPainterPath pawShape = ellipsePath(foot + QPointF(8, -w * 0.33), w * 0.62, w * 0.38);
    fillShaded(p, column, leg, legShade, s.ink);
    // Mitts and socks: the lower leg in the cream colour.
    p.save();
    // The sock is wider than the leg and runs on past the foot; the clip trims it to the column,
    // leaving a straight cuff across the leg.
    p.setClipPath(column);
    const QPointF dir = foot - hip;
    const double len = std::hypot(dir.x(), dir.y());
    // A foot exactly on its hip has no direction, so straight down stands in and the division by
    // zero is avoided.
    const QPointF unit = len > 0 ? dir / len : QPointF(0, 1);
    QPainterPath sock = capsule(foot - unit * (w * 0.9), foot + unit * w, w * 1.2);
    fillFlat(p, sock, paw, Ink{});
    p.restore();
    p.save();
    p.setBrush(Qt::NoBrush);
    // The sock has painted over the inner half of the column's outline, so the outline is drawn
    // again once the clip is gone.
    p.setPen(QPen(s.ink.line, s.ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(column);
    p.restore();
    fillShaded(p, pawShape, paw, pawShade, s.ink);
    // Toe lines.
    p.save();
    p.setPen(QPen(s.ink.line, s.ink.width * 0.55, Qt::SolidLine, Qt::RoundCap));
    const QPointF pc = foot + QPointF(8, -w * 0.33);
    p.drawLine(pc + QPointF(w * 0.18, -w * 0.05), pc + QPointF(w * 0.2, w * 0.25));
    p.drawLine(pc + QPointF(w * 0.42, -w * 0.08), pc + QPointF(w * 0.44, w * 0.2));
    p.restore();
}

// Returns the centre line that drawTail() thickens. Control points further along the tail take a
// larger share of the sway, so the root stays put and the tip swings most. The root already
// includes the drop for lying down.
QPainterPath tailCentre(const QuadStyle& s, const Frame& f, const QuadPose& pose) {
    const QPointF r = f.tailRoot;
    QPainterPath path(r);
    if (s.breed == Breed::Ragdoll) {
        const double sway = pose.tail;
        const double lift = pose.tailLift;
        const double lie = pose.lie;
        // Standing: up and back in an S; lying: along the ground round the front.
        const QPointF c1 = rotateAbout(r + QPointF(-95, -40), r, -sway * 0.3 - lift * 0.5);
        const QPointF c2 = rotateAbout(r + QPointF(-115, -240), r, -sway * 0.8 - lift);
        const QPointF end =
            rotateAbout(r + QPointF(-40, -330 + 20 * std::sin(sway / 15.0)), r, -sway - lift);
        const QPointF l1 = r + QPointF(-120, 70);
        const QPointF l2 = r + QPointF(-60, 135);
        const QPointF lEnd = r + QPointF(200 + sway * 2.0, 130);
        // Every control point slides from its standing to its lying place by `lie`. Fully lying,
        // the root is at (-225, -177) and the tip at (-25 + 2 * sway, -47), so a sway of 4 puts
        // the tip at x = -17, low in front of the body.
        path.cubicTo(QPointF(lerp(c1.x(), l1.x(), lie), lerp(c1.y(), l1.y(), lie)),
                     QPointF(lerp(c2.x(), l2.x(), lie), lerp(c2.y(), l2.y(), lie)),
                     QPointF(lerp(end.x(), lEnd.x(), lie), lerp(end.y(), lEnd.y(), lie)));
    } else {
        // A shiba's tail curls in a ring over the back.
        const double sway = pose.tail;
        // There is no lying shape here: the curl keeps its form and comes down with its root.
        const QPointF a = rotateAbout(r + QPointF(-75, -150), r, -sway * 0.4);
        const QPointF b = rotateAbout(r + QPointF(95, -190), r, -sway * 0.8);
        const QPointF end = rotateAbout(r + QPointF(75, -70), r, -sway);
        path.cubicTo(a, b, end);
    }
    return path;
}

void drawTail(QPainter& p, const QuadStyle& s, const Frame& f, const QuadPose& pose) {
    const QPainterPath centre = tailCentre(s, f, pose);
    if (s.breed == Breed::Ragdoll) {
        const QPainterPath shape = tube(centre, 82);
        fillShaded(p, shape, s.point, s.pointShade, s.ink);
    } else {
        const QPainterPath shape = tube(centre, 64);
        fillShaded(p, shape, s.coat, s.coatShade, Ink{});
        p.save();
        // The cream stripe follows the centre line moved by (10, 16) and may stick out of the
        // tail, so it is clipped to the shape. The outline waits until after the restore, because
        // the clip would cut off its outer half.
        p.setClipPath(shape);
        p.setPen(QPen(s.belly, 30, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(centre.translated(10, 16));
        p.restore();
        fillFlat(p, shape, Qt::transparent, s.ink);
    }
}

// `side` is -1 for the left ear and 1 for the right; it mirrors the offsets and also the swing,
// since a clockwise turn is outwards only on the right. Fully laid back, the tip turns by 55
// degrees about the middle of the base.
void drawEar(QPainter& p, const QuadStyle& s, QPointF head, double side, const QuadPose& pose) {
    const bool cat = s.breed == Breed::Ragdoll;
    const double back = pose.earsBack;
    QPointF baseOut = head + QPointF(side * (cat ? 152 : 140), cat ? -55 : -70);
    QPointF baseIn = head + QPointF(side * (cat ? 40 : 35), cat ? -140 : -135);
    QPointF tip = head + QPointF(side * (cat ? 128 : 118), cat ? -218 : -225);
    // Ears laid back swing their tips outwards and down.
    tip = rotateAbout(tip, (baseOut + baseIn) / 2, side * back * 55.0);
    QPainterPath ear(baseOut);
    ear.quadTo(baseOut + (tip - baseOut) * 0.6 + QPointF(side * 14, 0), tip);
    ear.quadTo(baseIn + (tip - baseIn) * 0.55 + QPointF(-side * 6, -10), baseIn);
    ear.closeSubpath();
    const QColor outer = cat ? s.point : s.coat;
    const QColor outerShade = cat ? s.pointShade : s.coatShade;
    fillShaded(p, ear, outer, outerShade, s.ink);
    const QPointF mid = (baseOut + baseIn) / 2;
    // The pink inside is the ear shrunk towards the middle of its base, to 60% of the width and
    // 78% of the height. It is built from the tip after the swing, so it follows a laid-back ear.
    QPainterPath inner(mid + (baseOut - mid) * 0.6);
    const QPointF innerTip = mid + (tip - mid) * 0.78;
    inner.quadTo(mid + (innerTip - mid) * 0.5 + (baseOut - mid) * 0.35, innerTip);
    inner.quadTo(mid + (innerTip - mid) * 0.5 + (baseIn - mid) * 0.35, mid + (baseIn - mid) * 0.6);
    inner.closeSubpath();
    fillFlat(p, inner, s.earInner, Ink{});
}

void drawEye(QPainter& p, const QuadStyle& s, QPointF c, double rx, double ry,
             const QuadPose& pose) {
    // Blink and smile each close the eye and combine as a product, so half of both leaves 0.5 *
    // 0.5 = 0.25, still open. Below 0.18 the eye would be a sliver and a single lid line replaces
    // it; on a tie the smiling arch wins.
    const double open = (1.0 - pose.blink) * (1.0 - pose.happy);
    const double lineW = s.ink.width * 1.1;
    if (open < 0.18) {
        // Shut: a smiling arch when happy, a sleepy curve otherwise.
        QPainterPath lid;
        if (pose.happy >= pose.blink) {
            lid.moveTo(c + QPointF(-rx * 0.95, ry * 0.25));
            lid.quadTo(c + QPointF(0, -ry * 1.05), c + QPointF(rx * 0.95, ry * 0.25));
        } else {
            lid.moveTo(c + QPointF(-rx * 0.95, -ry * 0.05));
            lid.quadTo(c + QPointF(0, ry * 0.75), c + QPointF(rx * 0.95, -ry * 0.05));
        }
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.ink.line, lineW, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(lid);
        p.restore();
        return;
    }
    const double h = ry * open;
    // The centre sinks as the height shrinks, so the lower edge stays still and only the upper lid
    // comes down. With ry = 42 and open = 0.5, h is 21 and the eye spans from c.y to c.y + 42.
    const QPointF centre = c + QPointF(0, ry - h);
    const QPainterPath eye = ellipsePath(centre, rx, h);
    QRadialGradient iris(centre + QPointF(0, h * 0.5), rx * 1.4);
    iris.setColorAt(0.0, s.iris);
    iris.setColorAt(1.0, s.irisDeep);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawPath(eye);
    // Pupil and highlights keep their full size while the eye closes; the clip lets the lid cover
    // them instead of squashing them.
    p.setClipPath(eye);
    const QPointF look(pose.lookX * rx * 0.25, pose.lookY * ry * 0.2);
    p.setBrush(s.pupil);
    p.drawEllipse(centre + look + QPointF(0, h * 0.05),
                  rx * (s.breed == Breed::Ragdoll ? 0.5 : 0.62), ry * 0.72);
    p.setBrush(Qt::white);
    p.drawEllipse(centre + look + QPointF(-rx * 0.28, -ry * 0.32), rx * 0.3, ry * 0.26);
    p.drawEllipse(centre + look + QPointF(rx * 0.32, ry * 0.3), rx * 0.14, ry * 0.12);
    p.restore();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.ink.line, s.ink.width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(eye);
    p.restore();
}

// Draws the opening first and the muzzle lines over its upper edge. Openings up to 0.02 count as
// shut.
void drawMouth(QPainter& p, const QuadStyle& s, QPointF nose, const QuadPose& pose) {
    const double w = 26;
    p.save();
    if (pose.mouth > 0.02) {
        const double h = 46 * pose.mouth;
        QPainterPath open(nose + QPointF(-w * 1.1, 14));
        open.quadTo(nose + QPointF(0, 22), nose + QPointF(w * 1.1, 14));
        // A cubic with both controls at the same depth gets three quarters of the way there, so
        // 1.3 * h gives a depth of about 0.98 * h. Fully open, h = 46 and the mouth ends some 59
        // below the nose point.
        open.cubicTo(nose + QPointF(w * 1.0, 14 + h * 1.3), nose + QPointF(-w * 1.0, 14 + h * 1.3),
                     nose + QPointF(-w * 1.1, 14));
        fillFlat(p, open, QColor(0x8c, 0x3b, 0x45), s.ink);
        p.setClipPath(open);
        fillFlat(p, ellipsePath(nose + QPointF(0, 14 + h * 1.05), w * 0.75, h * 0.45), s.tongue,
                 Ink{});
        // The muzzle lines below reach outside the opening, so the clip has to be off before they
        // are drawn.
        p.setClipping(false);
    }
    QPainterPath w2(nose + QPointF(0, 4));
    w2.lineTo(nose + QPointF(0, 16));
    w2.moveTo(nose + QPointF(-w, 14));
    w2.quadTo(nose + QPointF(-w * 0.5, 30), nose + QPointF(0, 16));
    w2.quadTo(nose + QPointF(w * 0.5, 30), nose + QPointF(w, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.ink.line, s.ink.width * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(w2);
    // The tongue that pokes out belongs to a shut mouth; an open one has already drawn its own
    // inside.
    if (pose.tongue > 0.02 && pose.mouth <= 0.02) {
        const double t = pose.tongue;
        QPainterPath tongue(nose + QPointF(-15, 20));
        tongue.cubicTo(nose + QPointF(-17, 20 + 40 * t), nose + QPointF(17, 20 + 40 * t),
                       nose + QPointF(15, 20));
        tongue.closeSubpath();
        fillFlat(p, tongue, s.tongue, Ink{s.ink.line, s.ink.width * 0.7});
    }
    p.restore();
}

// Everything is placed around the untilted `head` point while the painter turns about it, so ears,
// face and whiskers tilt as one piece. The ears come first so that the skull hides their bases.
void drawHead(QPainter& p, const QuadStyle& s, const Frame& f, QPointF head, const QuadPose& pose) {
    const bool cat = s.breed == Breed::Ragdoll;
    p.save();
    p.translate(head);
    p.rotate(pose.headTilt);
    p.translate(-head);
    drawEar(p, s, head, -1.0, pose);
    drawEar(p, s, head, 1.0, pose);
    const QPainterPath skull = cat ? fluffyEllipse(head, f.headRx, f.headRy, 9, 0.07, 15, 165)
                                   : fluffyEllipse(head, f.headRx, f.headRy, 5, 0.04, 25, 155);
    // Fill, then markings clipped to the skull, then the outline: drawn earlier, the outline would
    // be partly covered by the markings.
    fillShaded(p, skull, s.coat, s.coatShade, Ink{});
    const double turn = 16.0;  // the face looks a little towards the way the body faces
    const QPointF face = head + QPointF(turn, 0);
    p.save();
    p.setClipPath(skull);
    if (cat) {
        // Seal-point mask round the eyes and nose.
        QRadialGradient mask(face + QPointF(0, 30), 150);
        // The outer stop keeps the mask colour and drops only its alpha, so the mask fades into
        // the coat. It holds full strength out to 0.45 * 150 = 67.5 units from its centre.
        QColor edge = s.point;
        edge.setAlpha(0);
        QColor core = s.point;
        core.setAlpha(235);
        mask.setColorAt(0.0, core);
        mask.setColorAt(0.45, core);
        mask.setColorAt(1.0, edge);
        p.setPen(Qt::NoPen);
        p.setBrush(mask);
        p.drawEllipse(face + QPointF(0, 30), 150, 118);
        // The pale blaze between the eyes.
        QPainterPath blaze(face + QPointF(-28, -150));
        blaze.quadTo(face + QPointF(0, -20), face + QPointF(0, 20));
        blaze.quadTo(face + QPointF(0, -20), face + QPointF(28, -150));
        blaze.closeSubpath();
        p.setBrush(mix(s.coat, s.point, 0.25));
        p.drawPath(blaze);
        // White chin.
        p.setBrush(s.belly);
        p.drawEllipse(face + QPointF(0, 140), 70, 55);
    } else {
        // Urajiro: cream muzzle, cheeks and eyebrow dots.
        p.setPen(Qt::NoPen);
        p.setBrush(s.belly);
        p.drawEllipse(face + QPointF(0, 78), 92, 68);
        p.drawEllipse(face + QPointF(-105, 85), 75, 62);
        p.drawEllipse(face + QPointF(105, 85), 75, 62);
        p.drawEllipse(face + QPointF(-62, -52), 17, 12);
        p.drawEllipse(face + QPointF(62, -52), 17, 12);
    }
    p.restore();
    fillFlat(p, skull, Qt::transparent, s.ink);

    // Cheeks.
    QColor blush = s.blush;
    // A resting cheek has an alpha of 0.55 and `blush` adds up to 0.45, so 0.5 gives 0.775. The
    // clamp keeps a larger value inside the range setAlphaF() accepts.
    blush.setAlphaF(std::clamp(0.55 + 0.45 * pose.blush, 0.0, 1.0));
    fillFlat(p, ellipsePath(face + QPointF(-108, 52), 30, 17), blush, Ink{});
    fillFlat(p, ellipsePath(face + QPointF(108, 52), 30, 17), blush, Ink{});

    const double eyeRx = cat ? 36 : 30;
    const double eyeRy = cat ? 42 : 37;
    const double eyeGap = cat ? 66 : 60;
    drawEye(p, s, face + QPointF(-eyeGap, -2), eyeRx, eyeRy, pose);
    drawEye(p, s, face + QPointF(eyeGap, -2), eyeRx, eyeRy, pose);

    const QPointF nose = face + QPointF(0, cat ? 52 : 40);
    QPainterPath noseShape(nose + QPointF(-17, -10));
    noseShape.quadTo(nose + QPointF(0, -16), nose + QPointF(17, -10));
    noseShape.quadTo(nose + QPointF(14, 4), nose + QPointF(0, 8));
    noseShape.quadTo(nose + QPointF(-14, 4), nose + QPointF(-17, -10));
    if (!cat) {
        noseShape = ellipsePath(nose + QPointF(0, -4), 22, 15);
    }
    fillFlat(p, noseShape, s.nose, Ink{s.ink.line, s.ink.width * 0.7});
    fillFlat(p, ellipsePath(nose + QPointF(-6, -7), 6, 3.5), QColor(255, 255, 255, 170), Ink{});
    drawMouth(p, s, nose, pose);

    if (cat) {
        p.save();
        p.setPen(QPen(mix(s.belly, s.ink.line, 0.35), 3.5, Qt::SolidLine, Qt::RoundCap));
        for (int side = -1; side <= 1; side += 2) {
            for (int i = 0; i < 3; ++i) {
                // The far ends are spaced 22 apart and the near ends 10, so the whiskers fan out:
                // the top one rises from 18 to 2 and the bottom one falls from 38 to 46.
                const QPointF from = nose + QPointF(side * 42, 18 + i * 10);
                const QPointF to = nose + QPointF(side * 160, 2 + i * 22);
                p.drawLine(from, to);
            }
        }
        p.restore();
    }
    p.restore();
}

}  // namespace

// Works on its own copy of the rest frame and leaves the painter's state as it found it. The lying
// shifts have to come first, since the pivot and all tilted points are taken from the shifted
// frame.
void drawQuadruped(QPainter& p, const QuadStyle& s, const QuadPose& pose) {
    Frame f = restFrame(s);
    const bool cat = s.breed == Breed::Ragdoll;
    const double lie = pose.lie;

    // Lying down lowers the body onto the ground, folds the legs and rests the head.
    const double drop = lie * (cat ? 108 : 128);
    f.body += QPointF(0, drop);
    for (auto& h : f.hip) {
        h += QPointF(0, drop);
    }
    f.haunch += QPointF(10 * lie, drop);
    f.tailRoot += QPointF(0, drop);
    f.head += QPointF(10 * lie, (cat ? 240 : 245) * lie);
    f.ruff += QPointF(20 * lie, drop);
    f.foot[0] += QPointF(120 * lie, 0);
    f.foot[1] += QPointF(120 * lie, 0);
    f.foot[2] += QPointF(40 * lie, 0);
    f.foot[3] += QPointF(40 * lie, 0);

    // Breathing swells the chest.
    const double breathe = 1.0 + 0.018 * pose.breath;

    // Pitch tilts the body about the back hips; the feet stay where the pose puts them.
    const QPointF pivot = f.hip[2];
    const auto pitched = [&](QPointF pt) { return rotateAbout(pt, pivot, pose.pitch); };

    p.save();
    p.translate(pose.x, pose.y);
    // The last transform set is the first applied. Squash scales about the origin, so the ground
    // line stays at y = 0; the turn then narrows the figure about x = -20, and the pose offset
    // moves the result. A squash of 0.12 makes it 1.06 wide and 0.88 high.
    p.translate(-20, 0);
    p.scale(turnWidth(pose.turn), 1.0);
    p.translate(20, 0);
    p.scale(1.0 + 0.5 * pose.squash, 1.0 - pose.squash);

    std::array<QPointF, 4> feet;
    for (int i = 0; i < 4; ++i) {
        // Lift is positive upwards in the pose, hence the minus sign.
        feet[i] = f.foot[i] + QPointF(pose.footX[i], -pose.footLift[i]);
    }
    std::array<QPointF, 4> hips;
    for (int i = 0; i < 4; ++i) {
        hips[i] = pitched(f.hip[i]);
    }
    // The head's offset is added after the tilt, so headX and headY run along the screen axes
    // whatever the pitch.
    const QPointF head = pitched(f.head) + QPointF(pose.headX, pose.headY);

    // A standing ragdoll's tail hangs behind the whole animal, a lying one wraps round in front of
    // the body. The test after the body is the exact opposite of this one, so the tail is drawn
    // once, and it changes layer as `lie` passes 0.5.
    if (!(lie > 0.5) && cat) {
        drawTail(p, s, f, pose);
    }
    drawLeg(p, s, hips[3], feet[3], true);
    drawLeg(p, s, hips[1], feet[1], true);

    p.save();
    p.translate(pivot);
    p.rotate(pose.pitch);
    p.translate(-pivot);
    const QPainterPath body =
        cat ? fluffyEllipse(f.body, f.bodyRx * breathe, f.bodyRy * breathe, 8, 0.06, 35, 150)
            : ellipsePath(f.body, f.bodyRx * breathe, f.bodyRy * breathe);
    fillShaded(p, body, s.coat, s.coatShade, Ink{});
    p.save();
    p.setClipPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(s.belly);
    if (cat) {
        // A soft pale underside.
        p.setBrush(mix(s.belly, s.coat, 0.3));
        p.drawEllipse(f.body + QPointF(40, 95), 170, 60);
    } else {
        p.drawEllipse(f.body + QPointF(70, 100), 170, 62);
    }
    p.restore();
    fillFlat(p, body, Qt::transparent, s.ink);
    p.restore();

    if (lie > 0.5 && cat) {
        drawTail(p, s, f, pose);
    }
    drawLeg(p, s, hips[2], feet[2], false);
    p.save();
    p.translate(pivot);
    p.rotate(pose.pitch);
    p.translate(-pivot);
    const QPainterPath haunch = ellipsePath(f.haunch, 78, 88);
    QColor haunchShade = s.coatShade;
    haunchShade.setAlphaF(haunchShade.alphaF() * 0.5);
    // Half the usual shade and no outline yet, so the haunch blends into the body instead of
    // looking like a separate disc.
    fillShaded(p, haunch, s.coat, haunchShade, Ink{});
    QPainterPath thigh;
    const QRectF thighBox(f.haunch.x() - 78, f.haunch.y() - 88, 156, 176);
    // Inked all round except where the leg comes out underneath.
    thigh.arcMoveTo(thighBox, -35);
    thigh.arcTo(thighBox, -35, 270);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.ink.line, s.ink.width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(thigh);
    p.restore();
    // The shiba's curl lies over its back, so it is drawn after body and haunch.
    if (!cat) {
        drawTail(p, s, f, pose);
    }

    // The raised paw comes forward from the chest to a point near the face.
    const QPointF target = head + QPointF(pose.pawX, pose.pawY);
    const double raise = smooth(0.0, 1.0, pose.pawRaise);
    // At no raise the foot and hip are the standing ones, so the leg leaves the ground without a
    // jump. The upper end moves from the hip to the chest along with the paw.
    const QPointF pawFoot(lerp(feet[0].x(), target.x(), raise),
                          lerp(feet[0].y(), target.y(), raise));
    // Any raise at all moves the leg in front of chest and head, since the paw has to pass over
    // the face.
    const bool pawFront = pose.pawRaise > 0.0;
    const QPointF pawHip(lerp(hips[0].x(), pitched(f.ruff).x() + 40, raise),
                         lerp(hips[0].y(), pitched(f.ruff).y() + 40, raise));
    if (!pawFront) {
        drawLeg(p, s, hips[0], feet[0], false);
    }

    // The chest takes 30% of the head's offset, so a head lowered by 185 pulls it down by 55.5 and
    // no gap opens at the neck.
    const QPointF ruff = pitched(f.ruff) + QPointF(pose.headX, pose.headY) * 0.3;
    const QPainterPath chest =
        cat ? fluffyEllipse(ruff, 112, 92, 7, 0.09, 20, 200) : ellipsePath(ruff, 95, 88);
    fillShaded(p, chest, s.belly, s.bellyShade, s.ink);

    drawHead(p, s, f, head, pose);
    if (pawFront) {
        drawLeg(p, s, pawHip, pawFoot, false);
    }
    p.restore();
}

// Shade colours are partly transparent, unlike the base colours. The haunch halves the coat
// shade's alpha again, from 170 to about 85 of 255.
QuadStyle ragdollStyle() {
    QuadStyle s;
    s.breed = Breed::Ragdoll;
    s.ink = Ink{QColor(0x4a, 0x31, 0x28), 7.0};
    s.coat = QColor(0xf7, 0xee, 0xe2);
    s.coatShade = QColor(0xcf, 0xb8, 0x9f, 170);
    s.belly = QColor(0xff, 0xfc, 0xf7);
    s.bellyShade = QColor(0xdd, 0xcf, 0xbf, 150);
    s.point = QColor(0x86, 0x66, 0x55);
    s.pointShade = QColor(0x5a, 0x3f, 0x33, 200);
    s.earInner = QColor(0xf4, 0xb6, 0xb8);
    s.iris = QColor(0x8c, 0xc8, 0xff);
    s.irisDeep = QColor(0x2f, 0x6c, 0xc8);
    s.pupil = QColor(0x1d, 0x25, 0x44);
    s.nose = QColor(0xf2, 0x8e, 0x9c);
    s.tongue = QColor(0xf5, 0x7d, 0x90);
    s.blush = QColor(0xff, 0x9a, 0xae);
    return s;
}

QuadStyle shibaStyle() {
    QuadStyle s;
    s.breed = Breed::Shiba;
    s.ink = Ink{QColor(0x4a, 0x2c, 0x1e), 7.0};
    s.coat = QColor(0xec, 0x8f, 0x43);
    s.coatShade = QColor(0xb8, 0x58, 0x1a, 170);
    s.belly = QColor(0xff, 0xf5, 0xe6);
    s.bellyShade = QColor(0xe6, 0xd0, 0xb2, 150);
    // Copied from the coat, so these two lines have to stay below the coat colours.
    s.point = s.coat;
    s.pointShade = s.coatShade;
    s.earInner = QColor(0xff, 0xe9, 0xd2);
    s.iris = QColor(0x5a, 0x3a, 0x2a);
    s.irisDeep = QColor(0x24, 0x16, 0x10);
    s.pupil = QColor(0x14, 0x0c, 0x09);
    s.nose = QColor(0x2e, 0x1f, 0x1a);
    s.tongue = QColor(0xf5, 0x7d, 0x90);
    s.blush = QColor(0xff, 0x94, 0x8a);
    return s;
}

}  // namespace petgen
