/*
 * Builds a pet's package directory from its specification: the JSON description, two still
 * pictures, one clip per action and the voices. writePackage leads, and the order matters: the
 * rest frames are checked before the old directory is removed, so a pet that fails the check
 * leaves the existing package untouched. Errors travel back as text, an empty string meaning
 * success, and the first one stops the work. Cover and card both draw the pose "stand" at time 0
 * through the pet's own drawPosed and differ only in framing and backdrop.
 */
#include "package_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "paint.h"
#include "props.h"
#include "voices.h"

namespace petgen {

namespace {

// QJsonObject keeps its keys sorted, so the order of these assignments does not show in the file;
// the arrays do keep the order of the specification.
QByteArray petJson(const PetSpec& pet) {
    QJsonObject o;
    o["schema"] = 1;
    o["id"] = pet.id;
    o["name"] = pet.name;
    o["species"] = pet.species;
    o["origin"] = "builtin";
    o["blurb"] = pet.blurb;
    o["cover"] = "cover.png";
    o["card"] = "card.jpg";
    o["tags"] = QJsonArray::fromStringList(pet.tags);
    QJsonArray actions;
    // The same keys name the clips in writePackage, so a key "walk" here stands for walk.mp4
    // beside the JSON.
    for (const auto& a : pet.actions) {
        actions.append(a.key);
    }
    o["actions"] = actions;
    o["walkFacing"] = pet.facesLeft ? "left" : "right";
    QJsonArray voices;
    for (const auto& v : pet.voices) {
        voices.append(QJsonObject{{"id", v.id}, {"name", v.name}});
    }
    o["voices"] = voices;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// One-shot clips must begin and end on the first frame of "stand", so that the return to
// standing never jumps. Compares the drawn frames exactly.
QString checkRestFrames(const PetSpec& pet) {
    // Points into `pet.actions`, which stays unchanged for the whole check.
    const ActionSpec* stand = nullptr;
    for (const auto& a : pet.actions) {
        if (a.key == "stand") {
            stand = &a;
        }
    }
    if (stand == nullptr) {
        return pet.id + " has no stand";
    }
    const QImage rest = renderFrame(pet, *stand, 0);
    for (const auto& a : pet.actions) {
        // Looping clips are exempt: they need not pass through the rest pose.
        if (a.loop) {
            continue;
        }
        // QImage compares size and pixels, so one differing pixel is enough to refuse the pet.
        if (renderFrame(pet, a, 0) != rest) {
            return QString("%1 %2 does not start in the stand pose").arg(pet.id, a.key);
        }
        if (renderFrame(pet, a, a.frames() - 1) != rest) {
            return QString("%1 %2 does not end in the stand pose").arg(pet.id, a.key);
        }
    }
    return {};
}

// Finds the smallest rectangle around the visible pixels; needs a 32-bit format with alpha.
QRect alphaBox(const QImage& image) {
    // Inverted limits: the first visible pixel replaces all four, and `right` stays -1 if there is
    // none, which the return turns into an empty rectangle.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent pixels are ignored, so a faint edge does not widen the frame.
            if (qAlpha(row[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners are inclusive: left 10 and right 19 make a width of 10.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The backdrop of a card: a vertical gradient from `top` to `bottom` and the light behind the
// character.
struct CardLook {
    QColor top, bottom, glow;
};

// A species other than cat or dog gets the last, pink to lilac look.
CardLook cardLook(const PetSpec& pet) {
    if (pet.species == "cat") {
        return {QColor(0xe8, 0xf1, 0xff), QColor(0xc9, 0xdc, 0xfb), QColor(255, 255, 255, 170)};
    }
    if (pet.species == "dog") {
        return {QColor(0xff, 0xf1, 0xe0), QColor(0xff, 0xd4, 0xad), QColor(255, 255, 255, 170)};
    }
    return {QColor(0xff, 0xee, 0xf6), QColor(0xe6, 0xd6, 0xff), QColor(255, 255, 255, 170)};
}

}  // namespace

// Draws the pose on a large transparent canvas, measures what was drawn and scales a square around
// it to `edge`.
QImage renderCover(const PetSpec& pet, int edge) {
    const int big = 1024;
    QImage canvas(big, big, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends this painter before alphaBox reads the pixels.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        pet.drawPosed(p, QRectF(0, 0, big, big), "stand", 0.0);
    }
    const QRect box = alphaBox(canvas);
    // Adds 8 percent to the longer side, shared by both ends: a figure 500 pixels high gets a
    // square of 540, with 20 above and below.
    const int side = static_cast<int>(std::max(box.width(), box.height()) * 1.08);
    const QRect square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, edge, edge), canvas, square);
    p.end();
    // Painting used premultiplied alpha; the result is returned with straight alpha.
    return out.convertToFormat(QImage::Format_ARGB32);
}

QImage renderCard(const PetSpec& pet, int height) {
    // A height of 640 gives a width of 736.
    const int width = static_cast<int>(std::lround(height * 1.15));
    QImage out(width, height, QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const CardLook look = cardLook(pet);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, look.top);
    sky.setColorAt(1.0, look.bottom);
    p.fillRect(out.rect(), sky);
    // Soft light behind the character and a few bokeh dots.
    QRadialGradient halo(width / 2.0, height * 0.45, height * 0.5);
    halo.setColorAt(0.0, look.glow);
    // Past its radius a gradient repeats its last colour; with alpha 0 that leaves the sky there
    // untouched.
    halo.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(out.rect(), halo);
    const double h = height;
    const QPointF dots[] = {{0.1, 0.15}, {0.88, 0.2}, {0.2, 0.7}, {0.93, 0.62}, {0.72, 0.1}};
    // Dots grow with the index, from 0.03 to 0.078 of the height, so about 19 to 50 pixels at 640.
    // The bound must match the length of `dots`.
    for (int i = 0; i < 5; ++i) {
        fillFlat(p,
                 ellipsePath(QPointF(dots[i].x() * width, dots[i].y() * h), h * (0.03 + 0.012 * i),
                             h * (0.03 + 0.012 * i)),
                 QColor(255, 255, 255, 120), Ink{});
    }
    const Ink soft{QColor(0x4a, 0x31, 0x28), 3.0};
    drawSparkle(p, QPointF(width * 0.14, h * 0.3), h * 0.04, 1.0, QColor(0xff, 0xe2, 0x7a), soft);
    drawSparkle(p, QPointF(width * 0.86, h * 0.42), h * 0.03, 1.0, QColor(0xff, 0xe2, 0x7a), soft);
    if (pet.species == "girl") {
        // A portrait: face near the middle so a round crop shows it.
        const double k = 1.3 * h / kCanvas;
        // Solves for the top edge that puts canvas row kGroundY - 548 at 46 percent of the card's
        // height. The canvas is drawn 1.3 times as high as the card, so part of it falls outside
        // the picture.
        const double top = h * 0.46 - (kGroundY - 548.0) * k;
        pet.drawPosed(p, QRectF(width / 2.0 - kCanvas * k / 2, top, kCanvas * k, kCanvas * k),
                      "stand", 0.0);
    } else {
        const double k = 0.98 * h / kCanvas;
        const double groundY = h * 0.93;
        // The ground shadow goes down first, so that the feet cover it.
        fillFlat(p, ellipsePath(QPointF(width / 2.0, groundY), width * 0.36, h * 0.035),
                 QColor(0x6a, 0x4a, 0x3a, 45), Ink{});
        // Places the canvas so that its ground row meets the card's ground line, 595 pixels down
        // at a height of 640.
        const double top = groundY - kGroundY * k;
        pet.drawPosed(p, QRectF(width / 2.0 - kCanvas * k / 2, top, kCanvas * k, kCanvas * k),
                      "stand", 0.0);
    }
    p.end();
    return out;
}

QString writePackage(const PetSpec& pet, const QString& dir, const EncodeSettings& video) {
    if (const QString wrong = checkRestFrames(pet); !wrong.isEmpty()) {
        return wrong;
    }
    // Start clean so nothing of an older layout lingers in the package.
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir)) {
        return "cannot create " + dir;
    }
    QFile json(dir + "/pet.json");
    // Opening and writing are checked together, since either failure leaves no usable description.
    if (!json.open(QIODevice::WriteOnly) || json.write(petJson(pet)) < 0) {
        return "cannot write " + json.fileName();
    }
    json.close();
    if (!renderCover(pet, 512).save(dir + "/cover.png")) {
        return "cannot write the cover";
    }
    if (!renderCard(pet, 640).save(dir + "/card.jpg", "JPEG", 90)) {
        return "cannot write the card";
    }
    for (const auto& action : pet.actions) {
        const QString path = dir + "/" + action.key + ".mp4";
        // The encoder receives a function instead of a list of images, so a frame is drawn when it
        // is asked for.
        const QString failed = encodeClip(
            path, action.frames(), [&](int i) { return renderFrame(pet, action, i); }, video);
        if (!failed.isEmpty()) {
            return path + ": " + failed;
        }
    }
    if (!writeVoices(pet, dir)) {
        return "voices of " + pet.id + " failed";
    }
    return {};
}

}  // namespace petgen
