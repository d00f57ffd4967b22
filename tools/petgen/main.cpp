// kibbo-petgen: draws the built-in pets and the application's pictures.
//
//   kibbo-petgen --assets <assets dir> [--docs <docs dir>] [--only <pet id>]
//   kibbo-petgen --preview <dir> [--only <pet id>]   (a few PNG frames per clip, nothing else)
//   kibbo-petgen --key <clip.mp4> <frame> <out.png>  (one frame keyed, over dark and light)

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "app_art.h"
#include "characters.h"
#include "clip_decoder.h"
#include "contact_sheet.h"
#include "keying.h"
#include "package_writer.h"

namespace {

// Keys one frame of a clip and lays it over dark and light grey, side by side, to look
// for fringes.
int keyFrame(const QString& clip, int wanted, const QString& out) {
    // Stays null unless the callback meets the wanted index, so a number past the end of the clip,
    // or a negative one, ends in the error below even when decoding succeeds.
    QImage keyed;
    const QString failed = petgen::decodeClip(clip, [&](int index, const QImage& frame) {
        if (index == wanted) {
            keyed = petgen::keyGreen(frame);
        }
    });
    if (!failed.isEmpty() || keyed.isNull()) {
        std::fprintf(stderr, "cannot read frame %d of %s\n", wanted, qPrintable(clip));
        return 1;
    }
    // Twice the width for the two halves. The new image holds undefined pixels, so both grey fills
    // have to come before the keyed frame is blended on top.
    QImage both(keyed.width() * 2, keyed.height(), QImage::Format_RGB32);
    QPainter p(&both);
    p.fillRect(QRect(0, 0, keyed.width(), keyed.height()), QColor(0x30, 0x30, 0x30));
    p.fillRect(QRect(keyed.width(), 0, keyed.width(), keyed.height()), QColor(0xf0, 0xf0, 0xf0));
    p.drawImage(0, 0, keyed);
    p.drawImage(keyed.width(), 0, keyed);
    // Painting must be finished before the image is saved.
    p.end();
    return both.save(out) ? 0 : 1;
}

// Gives back 2, so that main can return it directly and a wrong command line stays distinct from
// failed work, which exits with 1.
int usage() {
    std::fprintf(stderr,
                 "usage: kibbo-petgen --assets <dir> [--docs <dir>] [--only <pet id>]\n"
                 "       kibbo-petgen --preview <dir> [--only <pet id>] [--frames N]\n"
                 "       kibbo-petgen --key <clip.mp4> <frame> <out.png>\n");
    return 2;
}

// The box of everything that is not backdrop, to check the framing.
QRect drawnBox(const QImage& image) {
    // Starts as a null rectangle, which united() ignores, so the first drawn pixel sets the box.
    // An image of pure backdrop returns it unchanged: left 0, right -1.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb words holds only for 32-bit formats.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // An exact comparison of the whole word, alpha 255 included: a pixel one step away
            // from pure green, such as a soft edge, already counts as drawn.
            if (row[x] != qRgb(0, 255, 0)) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

// Saves `perClip` samples of each action and prints their boxes, then the union over all actions,
// which shows the room the pet needs. Expects `perClip` of at least 1, which main checks.
bool writePreview(const petgen::PetSpec& pet, const QString& dir, int perClip) {
    QDir().mkpath(dir);
    QRect all;
    for (const auto& action : pet.actions) {
        const int n = action.frames();
        for (int k = 0; k < perClip; ++k) {
            // Spreads the samples from the first frame to the last: 48 frames and 5 samples give
            // 0, 11, 23, 35 and 47. A single sample takes frame 0, as the formula would divide by
            // zero. With more samples than frames some numbers repeat and the same file is written
            // again.
            const int frame = perClip == 1 ? 0 : k * (n - 1) / (perClip - 1);
            const QImage image = petgen::renderFrame(pet, action, frame);
            const QRect box = drawnBox(image);
            all = all.united(box);
            std::printf("%s %s %d: x %d..%d y %d..%d\n", qPrintable(pet.id), qPrintable(action.key),
                        frame, box.left(), box.right(), box.top(), box.bottom());
            // The frame number is padded to three digits, 7 becoming 007, so files sort in clip
            // order.
            const QString name = QString("%1/%2-%3-%4.png")
                                     .arg(dir, pet.id, action.key)
                                     .arg(frame, 3, 10, QChar('0'));
            if (!image.save(name)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return false;
            }
        }
    }
    std::printf("%s all: x %d..%d y %d..%d\n", qPrintable(pet.id), all.left(), all.right(),
                all.top(), all.bottom());
    return true;
}

// Returns false so that generate can report and leave in one statement.
bool fail(const QString& what) {
    std::fprintf(stderr, "kibbo-petgen: %s\n", qPrintable(what));
    return false;
}

// Packages come first, then the pictures drawn from the whole set of pets, and last the contact
// sheet, which is handed the directory the packages were written to. The first failure ends the
// run and leaves earlier output in place.
bool generate(const std::vector<petgen::PetSpec>& pets, const QString& assets, const QString& docs,
              const QString& only) {
    const petgen::EncodeSettings video{petgen::kCanvas, petgen::kFps, 26};
    for (const auto& pet : pets) {
        if (!only.isEmpty() && pet.id != only) {
            continue;
        }
        std::printf("%s\n", qPrintable(pet.id));
        // Encoding follows, so the name is pushed out now instead of waiting in the buffer.
        std::fflush(stdout);
        const QString failed = petgen::writePackage(pet, assets + "/pets/" + pet.id, video);
        if (!failed.isEmpty()) {
            return fail(failed);
        }
    }
    // A run for one pet ends here: icons, logo, banners and the contact sheet belong to a full
    // run, so `docs` has no effect together with `only`.
    if (!only.isEmpty()) {
        return true;
    }
    QDir().mkpath(assets + "/ui");
    // The second icon is the first at double size, named with Qt's @2x suffix for high-density
    // screens.
    if (!petgen::renderTrayIcon(18).save(assets + "/tray.png") ||
        !petgen::renderTrayIcon(36).save(assets + "/tray@2x.png")) {
        return fail("cannot write the tray icon");
    }
    if (!petgen::renderLogoTile(pets, 512).save(assets + "/ui/logo-tile.png")) {
        return fail("cannot write the logo tile");
    }
    // 268 points high, at 2x; wide enough for a wide library window.
    if (!petgen::renderPetsBanner(pets, 1800, 536)
             .save(assets + "/ui/banner-pets.jpg", "JPEG", 88) ||
        !petgen::renderPeopleBanner(pets, 1800, 536)
             .save(assets + "/ui/banner-people.jpg", "JPEG", 88)) {
        return fail("cannot write the banners");
    }
    if (!docs.isEmpty()) {
        QDir().mkpath(docs);
        const QString failed =
            petgen::writeContactSheet(pets, assets + "/pets", docs + "/pets.png");
        if (!failed.isEmpty()) {
            return fail(failed);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Lets the tool run without a display, while a platform set by the caller wins. It has to
    // happen before QGuiApplication is built, because the constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    QString assets, docs, preview, only;
    int perClip = 5;
    const QStringList args = app.arguments();
    // This form takes three values, so it is handled before the loop, which reads options in
    // pairs.
    if (args.size() == 5 && args[1] == "--key") {
        return keyFrame(args[2], args[3].toInt(), args[4]);
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Every option needs a value; checking here keeps each args[++i] below within the list.
        if (i + 1 >= args.size()) {
            return usage();
        }
        if (a == "--assets") {
            assets = args[++i];
        } else if (a == "--docs") {
            docs = args[++i];
        } else if (a == "--preview") {
            preview = args[++i];
        } else if (a == "--only") {
            only = args[++i];
        } else if (a == "--frames") {
            // Text that is not a number becomes 0, which the check after the loop rejects.
            perClip = args[++i].toInt();
        } else {
            return usage();
        }
    }
    // The two sides are equal when both directories are given or neither is, so exactly one of the
    // two modes must be chosen.
    if (assets.isEmpty() == preview.isEmpty() || perClip < 1) {
        return usage();
    }
    const auto pets = petgen::builtinPets();
    if (!preview.isEmpty()) {
        for (const auto& pet : pets) {
            if ((only.isEmpty() || pet.id == only) && !writePreview(pet, preview, perClip)) {
                return 1;
            }
        }
        return 0;
    }
    return generate(pets, assets, docs, only) ? 0 : 1;
}
