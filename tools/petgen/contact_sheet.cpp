/*
 * Paints one row per pet and one cell per action onto a single image and saves it. For each cell
 * the clip is decoded from start to end, one chosen frame is keyed and kept, and it is drawn over
 * a checkerboard that shows through where the frame is transparent. The first clip that fails to
 * decode ends the run before anything is saved.
 */
#include "contact_sheet.h"

#include <QFont>
#include <QPainter>

#include "clip_decoder.h"
#include "keying.h"

namespace petgen {

namespace {

constexpr int kCell = 220;
constexpr int kGap = 12;
constexpr int kLabel = 30;
constexpr int kRowTitle = 44;

void checkerboard(QPainter& p, const QRect& area) {
    const int square = 14;
    for (int y = area.top(); y < area.bottom(); y += square) {
        for (int x = area.left(); x < area.right(); x += square) {
            // Squares are counted from the area's own corner, so each cell has the same pattern. A
            // 220 cell holds 15 full squares and a last one cut to 10.
            const bool dark = ((x - area.left()) / square + (y - area.top()) / square) % 2 == 1;
            p.fillRect(QRect(x, y, square, square).intersected(area),
                       dark ? QColor(0xcc, 0xcc, 0xcc) : QColor(0xf4, 0xf4, 0xf4));
        }
    }
}

// The frame shown for a clip: a lively moment, not the rest pose one-shots begin with.
int shownFrame(const ActionSpec& action) {
    // A 96-frame loop shows frame 32; an 84-frame one-shot shows frame 33, from 168 / 5 rounded
    // down.
    return action.loop ? action.frames() / 3 : action.frames() * 2 / 5;
}

}  // namespace

QString writeContactSheet(const std::vector<PetSpec>& pets, const QString& petsDir,
                          const QString& path) {
    // The pet with the most actions sets the width, and shorter rows stay empty at the right. Six
    // columns give 12 + 6 * 232 = 1404 pixels.
    size_t columns = 0;
    for (const auto& pet : pets) {
        columns = std::max(columns, pet.actions.size());
    }
    const int width = kGap + static_cast<int>(columns) * (kCell + kGap);
    const int rowHeight = kRowTitle + kCell + kLabel;
    const int height = kGap + static_cast<int>(pets.size()) * (rowHeight + kGap);
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0xff, 0xfa, 0xf3));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont titleFont("Noto Sans CJK SC");
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    QFont labelFont("Noto Sans CJK SC");
    labelFont.setPixelSize(16);

    int y = kGap;
    for (const auto& pet : pets) {
        p.setPen(QColor(0x4a, 0x31, 0x28));
        p.setFont(titleFont);
        p.drawText(QRect(kGap, y, width - 2 * kGap, kRowTitle), Qt::AlignLeft | Qt::AlignVCenter,
                   QString("%1  %2  (%3, walkFacing %4)")
                       .arg(pet.name, pet.id, pet.species, pet.facesLeft ? "left" : "right"));
        int x = kGap;
        for (const auto& action : pet.actions) {
            const QString clip = petsDir + "/" + pet.id + "/" + action.key + ".mp4";
            const int wanted = shownFrame(action);
            QImage shown;
            // The callback sees each frame but keys only the wanted one. If the clip ends earlier,
            // the image stays null and the cell shows just the checkerboard.
            const QString failed = decodeClip(clip, [&](int index, const QImage& frame) {
                if (index == wanted) {
                    shown = keyGreen(frame);
                }
            });
            if (!failed.isEmpty()) {
                return failed;
            }
            const QRect cell(x, y + kRowTitle, kCell, kCell);
            checkerboard(p, cell);
            // The whole frame is scaled into the square cell; encodeClip writes square frames, so
            // the shape is kept.
            p.drawImage(cell, shown);
            p.setFont(labelFont);
            p.setPen(QColor(0x4a, 0x31, 0x28));
            p.drawText(QRect(x, y + kRowTitle + kCell, kCell, kLabel), Qt::AlignCenter, action.key);
            x += kCell + kGap;
        }
        y += rowHeight + kGap;
    }
    p.end();
    if (!sheet.save(path)) {
        return "cannot write " + path;
    }
    return {};
}

}  // namespace petgen
