/*
 * Paints the tray icon, the logo tile and two banners with QPainter. The icon is drawn from its
 * own shapes, while the other pictures place characters from the given pet list through their
 * drawPosed functions. Sizes and positions are mostly fractions of the picture's size, so the same
 * layout works at other resolutions. Painting runs from back to front: background first, then
 * decorations, then the characters over them.
 */
#include "app_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "paint.h"
#include "props.h"

namespace petgen {

namespace {

// Looks a pet up by id and falls back to the first one when the id is absent, so the list must not
// be empty. The reference points into the caller's list.
const PetSpec& pet(const std::vector<PetSpec>& pets, const QString& id) {
    for (const auto& p : pets) {
        if (p.id == id) {
            return p;
        }
    }
    return pets.front();
}

// Draws a pet so that its feet stand on `groundY`, `height` pixels tall canvas.
void stand(QPainter& p, const PetSpec& who, double centreX, double groundY, double height,
           const QString& action = "stand", double u = 0.0) {
    // The box is a whole canvas scaled to `height`, and is raised so that the canvas ground line
    // falls on groundY. With a height of 480, k is 0.5 and the top of the box lies 449 pixels
    // above groundY.
    const double k = height / kCanvas;
    who.drawPosed(p, QRectF(centreX - height / 2, groundY - kGroundY * k, height, height), action,
                  u);
}

// Moves the origin to the print's centre and turns the axes there, so the pad and toes below keep
// their arrangement at any tilt. The saved state keeps this transform away from later drawing.
void pawPrint(QPainter& p, QPointF c, double size, double tiltDeg, const QColor& colour) {
    p.save();
    p.translate(c);
    p.rotate(tiltDeg);
    fillFlat(p, ellipsePath(QPointF(0, size * 0.25), size * 0.42, size * 0.34), colour, Ink{});
    // Toe centres in units of `size`, mirrored about x = 0. Negative y is up, so the inner pair
    // sits higher than the outer pair.
    const QPointF toes[] = {{-0.45, -0.2}, {-0.17, -0.45}, {0.17, -0.45}, {0.45, -0.2}};
    for (const QPointF& t : toes) {
        fillFlat(p, ellipsePath(t * size, size * 0.15, size * 0.19), colour, Ink{});
    }
    p.restore();
}

void cloud(QPainter& p, QPointF c, double size) {
    QPainterPath puff;
    puff.addEllipse(c + QPointF(-size * 0.5, 0), size * 0.45, size * 0.32);
    puff.addEllipse(c + QPointF(0, -size * 0.15), size * 0.55, size * 0.45);
    puff.addEllipse(c + QPointF(size * 0.55, 0), size * 0.42, size * 0.3);
    // The three puffs overlap. Qt's default odd-even rule would leave holes there, while the
    // winding rule keeps them filled.
    puff.setFillRule(Qt::WindingFill);
    // Merging the puffs into one outline means the translucent white is laid down once, so no
    // darker or denser overlaps show.
    fillFlat(p, puff.simplified(), QColor(255, 255, 255, 210), Ink{});
}

// Covers the whole picture, so it has to run before anything else is painted.
void backdrop(QPainter& p, int width, int height, const QColor& left, const QColor& right,
              const QColor& hill) {
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0.0, left);
    sky.setColorAt(1.0, right);
    p.fillRect(QRect(0, 0, width, height), sky);
    // White glow that fades to zero alpha at 0.9 of the height from its centre; past that radius
    // the sky is left unchanged.
    QRadialGradient sun(width * 0.72, height * 0.35, height * 0.9);
    sun.setColorAt(0.0, QColor(255, 255, 255, 150));
    sun.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, width, height), sun);
    // Two soft rolling hills along the bottom.
    QPainterPath back(QPointF(0, height));
    back.lineTo(0, height * 0.82);
    back.cubicTo(width * 0.3, height * 0.7, width * 0.55, height * 0.95, width, height * 0.72);
    back.lineTo(width, height);
    back.closeSubpath();
    fillFlat(p, back, mix(hill, Qt::white, 0.45), Ink{});
    QPainterPath front(QPointF(width * 0.35, height));
    front.cubicTo(width * 0.55, height * 0.78, width * 0.8, height * 0.8, width, height * 0.86);
    front.lineTo(width, height);
    front.closeSubpath();
    // Painted after the paler hill so that it overlaps it and reads as nearer.
    fillFlat(p, front, hill, Ink{});
}

}  // namespace

QImage renderTrayIcon(int edge) {
    // Painted in premultiplied form, which suits QPainter's blending, and converted to straight
    // alpha on return.
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on an 18 by 18 grid. An edge of 36 gives a scale of 2, which
    // also doubles the pen width.
    const double s = edge / 18.0;
    p.scale(s, s);
    // A round cat head with two ears: warm orange with a dark rim, so it reads on light
    // and dark panels alike.
    QPainterPath head;
    // The outline mirrors about x = 9: matching points add up to 18, as with the ear tips at 2.6
    // and 15.4. Change both sides together to keep the head even.
    head.moveTo(2.2, 7.0);
    head.lineTo(2.6, 1.6);
    head.lineTo(6.6, 4.2);
    head.quadTo(9.0, 3.5, 11.4, 4.2);
    head.lineTo(15.4, 1.6);
    head.lineTo(15.8, 7.0);
    head.cubicTo(17.2, 11.5, 14.2, 16.4, 9.0, 16.4);
    head.cubicTo(3.8, 16.4, 0.8, 11.5, 2.2, 7.0);
    head.closeSubpath();
    p.setPen(QPen(QColor(0x3a, 0x24, 0x1c), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(0, 2, 0, 16);
    fill.setColorAt(0.0, QColor(0xff, 0xb8, 0x5c));
    fill.setColorAt(1.0, QColor(0xf0, 0x7a, 0x2c));
    p.setBrush(fill);
    p.drawPath(head);
    // The rim pen is switched off here, otherwise the eyes, muzzle and nose would get the thick
    // outline too.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x24, 0x1c));
    p.drawEllipse(QPointF(6.3, 10.0), 1.25, 1.45);
    p.drawEllipse(QPointF(11.7, 10.0), 1.25, 1.45);
    p.setBrush(QColor(0xff, 0xf3, 0xe6));
    p.drawEllipse(QPointF(9.0, 12.9), 2.3, 1.5);
    // The nose comes after the pale muzzle because the two overlap.
    p.setBrush(QColor(0xd9, 0x4f, 0x6a));
    p.drawEllipse(QPointF(9.0, 12.3), 0.8, 0.6);
    // The painter has to finish with the image before its pixels are converted.
    p.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

QImage renderLogoTile(const std::vector<PetSpec>& pets, int edge) {
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, edge, edge), edge * 0.22, edge * 0.22);
    QLinearGradient warm(0, 0, edge, edge);
    warm.setColorAt(0.0, QColor(0xff, 0xc9, 0x7a));
    warm.setColorAt(1.0, QColor(0xf2, 0x78, 0x36));
    p.fillPath(tile, warm);
    QRadialGradient glow(edge * 0.5, edge * 0.45, edge * 0.55);
    glow.setColorAt(0.0, QColor(255, 255, 255, 110));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(tile, glow);
    // Set once the background is filled, so that the character alone is cut by the rounded corners
    // and the tile's edges.
    p.setClipPath(tile);
    // The ragdoll's head a little below the middle, its body running off the bottom.
    const double k = 0.7 * edge / 512.0;
    // For an edge of 512, k is 0.7 and the box is 672 pixels high, larger than the tile itself.
    const double height = kCanvas * k;
    const QPointF headOnCanvas(301.0, 412.0);
    // Solves for the box corner that puts the head point at 50% across and 54% down. At an edge of
    // 512, left is 256 - 210.7 = 45.3 and top is 276.5 - 288.4 = -11.9, which puts the ground line
    // near 617, below the tile.
    const double left = edge * 0.5 - headOnCanvas.x() * k;
    const double top = edge * 0.54 - headOnCanvas.y() * k;
    pet(pets, "builtin-ragdoll").drawPosed(p, QRectF(left, top, height, height), "stand", 0.0);
    p.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

QImage renderPetsBanner(const std::vector<PetSpec>& pets, int width, int height) {
    QImage out(width, height, QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // RGB32 has no transparency and a new QImage starts with undefined pixels, so this full fill
    // also serves as the clearing step.
    backdrop(p, width, height, QColor(0xff, 0xf6, 0xea), QColor(0xff, 0xd2, 0xab),
             QColor(0xf6, 0xc9, 0x9a));
    cloud(p, QPointF(width * 0.56, height * 0.2), height * 0.16);
    cloud(p, QPointF(width * 0.9, height * 0.14), height * 0.12);
    const QColor print(0xf0, 0xa8, 0x70, 110);
    pawPrint(p, QPointF(width * 0.47, height * 0.62), height * 0.07, -20, print);
    pawPrint(p, QPointF(width * 0.52, height * 0.45), height * 0.06, -10, print);
    pawPrint(p, QPointF(width * 0.96, height * 0.5), height * 0.06, 15, print);
    const Ink ink{QColor(0x4a, 0x31, 0x28), 5.0};
    drawHeart(p, QPointF(width * 0.74, height * 0.16), height * 0.07, 1.0, ink);
    drawSparkle(p, QPointF(width * 0.62, height * 0.42), height * 0.035, 1.0,
                QColor(0xff, 0xe0, 0x6a), ink);
    drawSparkle(p, QPointF(width * 0.97, height * 0.3), height * 0.03, 1.0,
                QColor(0xff, 0xe0, 0x6a), ink);
    // The two pets are drawn last and stand over the decorations; the second one covers the first
    // wherever they meet.
    stand(p, pet(pets, "builtin-ragdoll"), width * 0.6, height * 0.95, height * 0.95);
    stand(p, pet(pets, "builtin-shiba"), width * 0.85, height * 0.97, height * 0.98);
    p.end();
    return out;
}

QImage renderPeopleBanner(const std::vector<PetSpec>& pets, int width, int height) {
    QImage out(width, height, QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    backdrop(p, width, height, QColor(0xff, 0xf1, 0xf6), QColor(0xe4, 0xd6, 0xff),
             QColor(0xf4, 0xc2, 0xdb));
    cloud(p, QPointF(width * 0.58, height * 0.22), height * 0.15);
    cloud(p, QPointF(width * 0.95, height * 0.16), height * 0.11);
    const Ink ink{QColor(0x4e, 0x2e, 0x2c), 5.0};
    const QColor star(0xff, 0xe0, 0x6a);
    drawSparkle(p, QPointF(width * 0.64, height * 0.5), height * 0.04, 1.0, star, ink);
    drawSparkle(p, QPointF(width * 0.93, height * 0.45), height * 0.035, 1.0, star, ink);
    drawSparkle(p, QPointF(width * 0.7, height * 0.12), height * 0.025, 1.0, star, ink);
    drawHeart(p, QPointF(width * 0.9, height * 0.72), height * 0.07, 1.0, ink);
    drawNote(p, QPointF(width * 0.66, height * 0.28), height * 0.12, 1.0, -10, ink);
    // The ground line is put below the picture on purpose, cropping the figure at the bottom. With
    // a height of 536 the box is 670 high, the feet stand at about 643 and the top of the box is
    // near 17. The pose is 37% of the way through the dance.
    stand(p, pet(pets, "builtin-vemira"), width * 0.8, height * 1.2, height * 1.25, "dance", 0.37);
    p.end();
    return out;
}

}  // namespace petgen
