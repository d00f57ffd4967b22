/*
 * Paints the girl from a GirlPose as filled, inked outlines laid over each other from back to
 * front. drawGirl sets the transform for the whole figure, derives the face, neck and waist points
 * from the pose, and calls the helpers in painting order: back hair, legs, skirt, torso, neck,
 * head, arms. Changing that order changes what covers what. Units are local with y growing
 * downwards and the ground at 0, so points on the body have negative y. Nothing is kept between
 * calls.
 */
#include "girl.h"

#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>

#include "motion.h"
#include "paint.h"

namespace petgen {

namespace {

const Ink kInk{QColor(0x4e, 0x2e, 0x2c), 7.0};
// A fourth number is alpha: the shade colours are partly see-through, so what lies below them
// still shows.
const QColor kSkin(0xff, 0xe8, 0xdb), kSkinShade(0xf0, 0xb9, 0xa3, 170);
const QColor kHair(0x8e, 0x55, 0x40), kHairShade(0x5a, 0x30, 0x24, 190),
    kHairShine(0xc0, 0x86, 0x6b);
const QColor kDress(0x9d, 0xc9, 0xf6), kDressShade(0x5e, 0x90, 0xd4, 170);
const QColor kWhite(0xff, 0xfb, 0xf6), kWhiteShade(0xd9, 0xd2, 0xe3, 150);
const QColor kBow(0xff, 0x86, 0xab), kBowShade(0xd6, 0x4d, 0x7e, 180);
const QColor kShoe(0xa6, 0x4f, 0x3f), kShoeShade(0x6e, 0x2e, 0x24, 190);
const QColor kIris(0xb3, 0x8a, 0xf0), kIrisDeep(0x4d, 0x2d, 0x92), kPupil(0x29, 0x17, 0x45);
const QColor kBlush(0xff, 0x96, 0xa8);
const QColor kMouth(0xa8, 0x3e, 0x52), kTongue(0xff, 0x8c, 0x9e);

// Centre of the face, 548 above the ground. The outlines of the head and hair are given relative
// to it.
const QPointF kFace(0, -548);
// How far face, neck, waist and shoulders sink at kneel 1; values between scale it.
const double kKneelDrop = 150.0;

QPolygonF offset(const QPolygonF& pts, QPointF by) {
    QPolygonF out = pts;
    out.translate(by);
    return out;
}

QPainterPath facePath(QPointF c, double look) {
    const QPolygonF pts{{-150, -40}, {-142, 40}, {-98, 108},  {0, 136},  {98, 108},
                        {142, 40},   {150, -40}, {118, -122}, {0, -152}, {-118, -122}};
    QPolygonF moved;
    for (const QPointF& pt : pts) {
        // The chin leads when the face turns.
        moved << c + pt + QPointF(look * (pt.y() > 0 ? 10 : 4), 0);
    }
    return smoothClosed(moved);
}

QPainterPath hairBackPath(QPointF c, double sway, double look) {
    QPolygonF pts{{-180, -60}, {-176, -150}, {-100, -210}, {0, -226},  {100, -210}, {176, -150},
                  {182, -60},  {192, 80},    {204, 220},   {172, 305}, {110, 335},  {0, 322},
                  {-110, 335}, {-172, 305},  {-204, 220},  {-192, 80}};
    QPolygonF moved;
    for (const QPointF& pt : pts) {
        // 0 at face height and above, 1 at the lowest tips. Squaring it makes the hair bend
        // instead of shear: sway 4 moves the tips by 8.8 but a point at y 80 by only 0.5.
        const double lower = std::max(0.0, pt.y() / 335.0);
        moved << c + pt + QPointF(sway * 2.2 * lower * lower - look * 10, 0);
    }
    return smoothClosed(moved);
}

QPainterPath bangsPath(QPointF c, double look) {
    const QPolygonF pts{{-174, -20}, {-170, -130}, {-102, -204}, {0, -222},  {102, -204},
                        {170, -130}, {174, -20},   {150, -62},   {126, -96}, {96, -52},
                        {62, -104},  {26, -68},    {-8, -112},   {-46, -66}, {-84, -104},
                        {-114, -56}, {-142, -92}};
    return smoothClosed(offset(pts, c + QPointF(look * 14, 0)));
}

// `side` is -1 or 1 and mirrors the shape. The sway is added without it, so both locks swing the
// same way, and the upper points take no sway so that the lock stays fixed to the head.
QPainterPath sideLock(QPointF c, double side, double sway) {
    const QPolygonF pts{{side * 128, -92},
                        {side * 178, -50},
                        {side * 190, 70},
                        {side * 182 + sway, 178},
                        {side * 150 + sway * 1.4, 236},
                        {side * 148 + sway, 150},
                        {side * 132, 40}};
    return smoothClosed(offset(pts, c));
}

// `side` is -1 for the left eye and 1 for the right; it puts the lashes on the outer corner.
void drawEye(QPainter& p, QPointF c, double rx, double ry, double side, const GirlPose& pose) {
    // Blink and happy each close the eye on their own, and together they multiply: 0.5 and 0.5
    // leave it 0.25 open. Below 0.18 a single lid line replaces the eyeball.
    const double open = (1.0 - pose.blink) * (1.0 - pose.happy);
    if (open < 0.18) {
        QPainterPath lid;
        // The stronger of the two picks the shape: an upward arch for a smile, a sagging curve for
        // a blink. A tie goes to the smile.
        if (pose.happy >= pose.blink) {
            lid.moveTo(c + QPointF(-rx, ry * 0.3));
            lid.quadTo(c + QPointF(0, -ry * 0.9), c + QPointF(rx, ry * 0.3));
        } else {
            lid.moveTo(c + QPointF(-rx, ry * 0.1));
            lid.quadTo(c + QPointF(0, ry * 0.8), c + QPointF(rx, ry * 0.1));
            // Lashes on the outer corner.
            lid.moveTo(c + QPointF(side * rx * 0.95, ry * 0.15));
            lid.lineTo(c + QPointF(side * rx * 1.25, ry * 0.35));
        }
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk.line, kInk.width * 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(lid);
        p.restore();
        return;
    }
    const double h = ry * open;
    // The centre sinks as the eye closes, so the lower edge stays put and only the upper lid comes
    // down. With ry 47 and half open, h is 23.5, the top edge is at c.y and the bottom still at
    // c.y + 47.
    const QPointF centre = c + QPointF(0, ry - h);
    const QPainterPath eye = ellipsePath(centre, rx, h);
    p.save();
    fillFlat(p, eye, kWhite, Ink{});
    // Iris and pupil keep their full size while the eye closes, and this clip cuts them off as a
    // lid would.
    p.setClipPath(eye);
    const QPointF irisCentre = centre + QPointF(pose.look * rx * 0.2, h * 0.12);
    QLinearGradient iris(irisCentre + QPointF(0, -ry), irisCentre + QPointF(0, ry));
    iris.setColorAt(0.0, kIrisDeep);
    iris.setColorAt(1.0, kIris);
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(irisCentre, rx * 0.86, ry * 0.95);
    p.setBrush(kPupil);
    p.drawEllipse(irisCentre + QPointF(0, ry * 0.05), rx * 0.42, ry * 0.5);
    p.setBrush(Qt::white);
    // The highlights are not mirrored by `side`, so the light falls from the same direction in
    // both eyes.
    p.drawEllipse(irisCentre + QPointF(-rx * 0.3, -ry * 0.38), rx * 0.3, ry * 0.26);
    p.drawEllipse(irisCentre + QPointF(rx * 0.3, ry * 0.42), rx * 0.14, ry * 0.1);
    p.restore();
    // Upper lash line, thicker, with a flick at the outer corner.
    QPainterPath lash;
    const QRectF box(centre.x() - rx, centre.y() - h, 2 * rx, 2 * h);
    // Angles run counter-clockwise from the right, so starting at 180 and sweeping -180 follows
    // the upper edge from left to right.
    lash.arcMoveTo(box, 180);
    lash.arcTo(box, 180, -180);
    lash.moveTo(centre + QPointF(side * rx * 0.92, -h * 0.35));
    lash.lineTo(centre + QPointF(side * rx * 1.28, -h * 0.62));
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk.line, kInk.width * 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(lash);
    p.setPen(QPen(kInk.line, kInk.width * 0.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, rx, h);
    p.restore();
}

void drawFace(QPainter& p, QPointF c, const GirlPose& pose) {
    const QPointF f = c + QPointF(pose.look * 28, 0);
    QColor blush = kBlush;
    // Half opaque at rest and full at blush 1. The clamp keeps a pose outside that range within
    // what setAlphaF accepts.
    blush.setAlphaF(std::clamp(0.5 + 0.5 * pose.blush, 0.0, 1.0));
    fillFlat(p, ellipsePath(f + QPointF(-98, 62), 34 + 6 * pose.blush, 18), blush, Ink{});
    fillFlat(p, ellipsePath(f + QPointF(98, 62), 34 + 6 * pose.blush, 18), blush, Ink{});
    // The far eye narrows a little when the face turns.
    const double rxL = 38 * (1.0 - 0.12 * std::max(0.0, pose.look));
    // At look 1 the left eye's half-width is 38 * 0.88 = 33.44 and the right stays 38; at look -1
    // they swap.
    const double rxR = 38 * (1.0 - 0.12 * std::max(0.0, -pose.look));
    drawEye(p, f + QPointF(-60, 6), rxL, 47, -1.0, pose);
    drawEye(p, f + QPointF(60, 6), rxR, 47, 1.0, pose);
    // Brows.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kHairShade, 6, Qt::SolidLine, Qt::RoundCap));
    // Negative because y grows downwards: brows 0.7 raises them by 8.4.
    const double lift = -12 * pose.brows;
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath brow(f + QPointF(side * 38, -62 + lift));
        brow.quadTo(f + QPointF(side * 62, -72 + lift), f + QPointF(side * 84, -62 + lift));
        p.drawPath(brow);
    }
    p.restore();
    // Nose: a small dot of shade.
    fillFlat(p, ellipsePath(f + QPointF(0, 48), 5, 3.5), kSkinShade, Ink{});
    // Mouth.
    const QPointF m = f + QPointF(0, 82);
    // Below this the opening would be under one unit high, so a closed smile line is drawn
    // instead.
    if (pose.mouth > 0.03) {
        const double h = 30 * pose.mouth;
        QPainterPath open(m + QPointF(-22, -4));
        open.quadTo(m + QPointF(0, 2), m + QPointF(22, -4));
        // The curve does not reach its control points: with mouth 1, h is 30 and the lowest point
        // lies 26 below m.
        open.cubicTo(m + QPointF(20, h * 1.2), m + QPointF(-20, h * 1.2), m + QPointF(-22, -4));
        fillFlat(p, open, kMouth, Ink{kInk.line, kInk.width * 0.7});
        p.save();
        // Keeps the tongue, whose ellipse is lower than the mouth's edge, inside the opening.
        p.setClipPath(open);
        fillFlat(p, ellipsePath(m + QPointF(0, h * 0.95), 14, h * 0.45), kTongue, Ink{});
        p.restore();
    } else {
        QPainterPath smile(m + QPointF(-16, -4));
        smile.quadTo(m + QPointF(0, 10), m + QPointF(16, -4));
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk.line, kInk.width * 0.8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(smile);
        p.restore();
    }
}

void drawBow(QPainter& p, QPointF at) {
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath loop(at);
        loop.cubicTo(at + QPointF(side * 30, -58), at + QPointF(side * 82, -40),
                     at + QPointF(side * 70, 6));
        loop.cubicTo(at + QPointF(side * 62, 40), at + QPointF(side * 24, 26), at);
        fillShaded(p, loop, kBow, kBowShade, kInk);
    }
    // The knot comes last to cover the point where both loops start and end.
    fillShaded(p, ellipsePath(at, 18, 16), kBow, kBowShade, kInk);
}

// The curve passes only halfway to its control point, so the offset of 16 pushes the elbow out by
// 8. The sleeve is painted after the arm to hide its upper end.
void drawArm(QPainter& p, QPointF shoulder, QPointF hand, double side) {
    // A soft bend outwards at the elbow.
    const QPointF mid = (shoulder + hand) / 2 + QPointF(side * 16, 0);
    QPainterPath arm(shoulder);
    arm.quadTo(mid, hand);
    fillShaded(p, tube(arm, 36), kSkin, kSkinShade, kInk);
    fillShaded(p, ellipsePath(hand, 25, 24), kSkin, kSkinShade, kInk);
    fillShaded(p, ellipsePath(shoulder + QPointF(side * 4, 6), 40, 33), kDress, kDressShade, kInk);
}

// `foot` is the point on the ground; the ankle sits 20 above it. `toe` slides only the shoe, which
// shows where the foot points.
void drawLeg(QPainter& p, QPointF hip, QPointF foot, double toe) {
    fillShaded(p, capsule(hip, foot + QPointF(0, -20), 46), kSkin, kSkinShade, kInk);
    // Knee socks.
    const QPainterPath sock = capsule(foot + QPointF(0, -100), foot + QPointF(0, -20), 48);
    fillShaded(p, sock, kWhite, kWhiteShade, kInk);
    QPainterPath shoe = ellipsePath(foot + QPointF(toe, -20), 44, 26);
    fillShaded(p, shoe, kShoe, kShoeShade, kInk);
    fillFlat(p, ellipsePath(foot + QPointF(toe - 12, -30), 12, 5), QColor(255, 255, 255, 150),
             Ink{});
}

// `hemY` is a height in figure units, not relative to the waist. Sway moves the hem while the
// waist stays, and spread widens each side.
void drawSkirt(QPainter& p, QPointF waist, double sway, double spread, double hemY) {
    const double hw = 150 + spread;
    const QPointF hemL(waist.x() - hw + sway, hemY);
    const QPointF hemR(waist.x() + hw + sway, hemY);
    QPainterPath skirt(waist + QPointF(-58, 0));
    skirt.lineTo(waist + QPointF(58, 0));
    skirt.cubicTo(waist + QPointF(80, 40), hemR + QPointF(-10, -40), hemR);
    // Scalloped hem, right to left.
    const int scallops = 6;
    for (int i = 0; i < scallops; ++i) {
        // Each scallop starts where the previous one ended. Multiplying by the width first keeps i
        // / scallops from being an integer division. An unspread hem of 300 gives six scallops of
        // 50.
        const double x0 = hemR.x() - (hemR.x() - hemL.x()) * i / scallops;
        const double x1 = hemR.x() - (hemR.x() - hemL.x()) * (i + 1) / scallops;
        skirt.quadTo(QPointF((x0 + x1) / 2, hemY + 26), QPointF(x1, hemY));
    }
    skirt.cubicTo(hemL + QPointF(10, -40), waist + QPointF(-80, 40), waist + QPointF(-58, 0));
    skirt.closeSubpath();
    fillShaded(p, skirt, kDress, kDressShade, kInk);
    // Lace band along the hem and two soft pleat lines.
    p.save();
    // The lace runs past both ends of the hem and below it; the clip trims it to the skirt.
    p.setClipPath(skirt);
    p.setPen(QPen(kWhite, 18, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath lace(hemL + QPointF(-10, -4));
    for (int i = 0; i < scallops; ++i) {
        const double x0 = hemL.x() + (hemR.x() - hemL.x()) * i / scallops;
        const double x1 = hemL.x() + (hemR.x() - hemL.x()) * (i + 1) / scallops;
        lace.quadTo(QPointF((x0 + x1) / 2, hemY + 18), QPointF(x1, hemY - 4));
    }
    p.drawPath(lace);
    p.setPen(QPen(kDressShade, 5, Qt::SolidLine, Qt::RoundCap));
    // The pleats stop 30 above the hem, so they take only 0.8 of its sway.
    p.drawLine(waist + QPointF(-28, 30), QPointF(waist.x() - 60 + sway * 0.8, hemY - 30));
    p.drawLine(waist + QPointF(28, 30), QPointF(waist.x() + 60 + sway * 0.8, hemY - 30));
    p.restore();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk.line, kInk.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The outline is drawn again because the lace and pleats painted over its inner half.
    p.drawPath(skirt);
    p.restore();
}

void drawTorso(QPainter& p, QPointF neck, double breath, bool back) {
    // Breath 1 widens the shoulders from 66 to 67.32. The waist points at 58 are not scaled, so
    // they keep matching the top of the skirt.
    const double b = 1.0 + 0.02 * breath;
    QPainterPath torso(neck + QPointF(-66 * b, 8));
    torso.quadTo(neck + QPointF(0, -8), neck + QPointF(66 * b, 8));
    torso.cubicTo(neck + QPointF(78 * b, 50), neck + QPointF(62, 90), neck + QPointF(58, 112));
    torso.lineTo(neck + QPointF(-58, 112));
    torso.cubicTo(neck + QPointF(-62, 90), neck + QPointF(-78 * b, 50), neck + QPointF(-66 * b, 8));
    torso.closeSubpath();
    fillShaded(p, torso, kDress, kDressShade, kInk);
    if (back) {
        return;
    }
    // Sailor collar and a bow.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath flap(neck + QPointF(0, 2));
        flap.lineTo(neck + QPointF(side * 60 * b, 6));
        flap.quadTo(neck + QPointF(side * 66, 44), neck + QPointF(side * 26, 52));
        flap.quadTo(neck + QPointF(side * 10, 40), neck + QPointF(0, 30));
        flap.closeSubpath();
        fillShaded(p, flap, kWhite, kWhiteShade, kInk);
    }
    drawBow(p, neck + QPointF(0, 40));
}

}  // namespace

// Fixed at (0, -778). Like girlFace it knows no pose, so a prop that should follow a kneel or head
// shift has to add that itself.
QPointF girlHeadTop() {
    return kFace + QPointF(0, -230);
}
QPointF girlFace() {
    return kFace;
}

void drawGirl(QPainter& p, const GirlPose& pose) {
    p.save();
    // The painter applies the last transform first: the figure is squashed, turned, leaned and
    // then moved. The first three work about the origin between the feet, so the ground contact
    // stays put.
    p.translate(pose.x, pose.y);
    p.rotate(pose.lean);
    const double turn = turnWidth(pose.spin);
    p.scale(turn, 1.0);
    // Height lost is half given back as width: squash 0.04 gives 1.02 wide and 0.96 high.
    p.scale(1.0 + 0.5 * pose.squash, 1.0 - pose.squash);
    // A negative width mirrors the figure, and from then on it is painted as seen from behind.
    const bool back = turn < 0;

    const double drop = kKneelDrop * pose.kneel;
    const QPointF face = kFace + QPointF(pose.headX, pose.headY + drop);
    const QPointF neck(0, -402 + drop);
    const QPointF waist(0, -292 + drop);

    p.save();
    // Tilts about a point 120 below the face centre, just above the chin. The front of the head
    // repeats the same three steps later, and both must match or the back hair would come apart
    // from the head.
    p.translate(face + QPointF(0, 120));
    p.rotate(pose.headTilt);
    p.translate(-(face + QPointF(0, 120)));
    fillShaded(p, hairBackPath(face, pose.hair, pose.look), kHair, kHairShade, kInk);
    p.restore();

    // Legs and soles are not blended; they swap at kneel 0.5.
    if (pose.kneel < 0.5) {
        // Both shoes turn towards the look. At look 0.6 the toe shifts are 4 and 14, at -0.6 they
        // are -14 and -4; at rest they point outwards by 8.
        drawLeg(p, QPointF(-38, -190), QPointF(-40 + pose.footLX, -pose.footLLift),
                -8 + 10 * std::abs(pose.look) * (pose.look > 0 ? 2 : -1));
        drawLeg(p, QPointF(38, -190), QPointF(40 + pose.footRX, -pose.footRLift),
                8 + 10 * std::abs(pose.look) * (pose.look > 0 ? 1 : -2));
    } else {
        // Kneeling: only the shoe soles peek out behind the skirt.
        fillShaded(p, ellipsePath(QPointF(-175, -24), 46, 24), kShoe, kShoeShade, kInk);
        fillShaded(p, ellipsePath(QPointF(175, -24), 46, 24), kShoe, kShoeShade, kInk);
    }
    // Standing, the hem is at -168. At kneel 1 it is at -10, just above the ground, and covers the
    // inner part of the soles painted before it.
    const double hemY = -168 + drop + 8 * pose.kneel;
    drawSkirt(p, waist, pose.skirt, 55 * pose.kneel, hemY);
    drawTorso(p, neck, pose.breath, back);

    // Neck, then the head with everything on it.
    fillShaded(p, capsule(neck + QPointF(0, -40), neck + QPointF(0, 4), 46), kSkin, kSkinShade,
               kInk);
    p.save();
    p.translate(face + QPointF(0, 120));
    p.rotate(pose.headTilt);
    p.translate(-(face + QPointF(0, 120)));
    const QPainterPath head = facePath(face, back ? 0.0 : pose.look);
    fillShaded(p, head, kSkin, kSkinShade, kInk);
    if (back) {
        // Large enough to cover the whole face outline, so only hair shows from behind.
        fillShaded(p, ellipsePath(face + QPointF(0, -40), 176, 186), kHair, kHairShade, kInk);
    } else {
        drawFace(p, face, pose);
        // The bangs follow the face so that they overlap the brows and forehead.
        const QPainterPath bangs = bangsPath(face, pose.look);
        fillShaded(p, bangs, kHair, kHairShade, kInk);
        // A band of shine across the crown.
        p.save();
        p.setClipPath(bangs);
        QPainterPath shine;
        const QRectF band(face.x() - 120, face.y() - 185, 240, 150);
        shine.arcMoveTo(band, 160);
        shine.arcTo(band, 160, -140);
        p.setPen(QPen(kHairShine, 14, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shine);
        p.restore();
    }
    // The locks lie over the cheeks and are drawn in both views.
    fillShaded(p, sideLock(face, -1, pose.hair), kHair, kHairShade, kInk);
    fillShaded(p, sideLock(face, 1, pose.hair), kHair, kHairShade, kInk);
    // A curl on top.
    QPainterPath curl(face + QPointF(6, -222));
    curl.cubicTo(face + QPointF(20, -290), face + QPointF(70, -280), face + QPointF(44, -250));
    strokeInked(p, curl, 14, kHair, kInk);
    // The back view is mirrored, so the negated x keeps the bow on the viewer's right.
    drawBow(p, face + QPointF(back ? -118 : 118, -168));
    p.restore();

    const QPointF shoulderL(-76, -382 + drop), shoulderR(76, -382 + drop);
    const QPointF restL(-112, -250 + drop), restR(112, -250 + drop);
    // Arms come last so that raised hands lie in front of the face. They sink with the kneel but
    // do not follow the head.
    drawArm(p, shoulderL, restL + pose.handL, -1.0);
    drawArm(p, shoulderR, restR + pose.handR, 1.0);
    p.restore();
}

}  // namespace petgen
