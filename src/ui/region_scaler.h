#pragma once

// Shrinking a pet canvas to its window, one part at a time. A frame's pixels lie inside a
// small region of its canvas and only that region changes from frame to frame, so the
// view scales just the target pixels the region reaches. Every target pixel is computed
// from the whole-canvas mapping, never from the part's own size, so the same canvas pixel
// lands on the same target pixel whichever part is scaled: no jitter between frames.

#include <QImage>
#include <QRect>
#include <QSize>

namespace kibbo::ui {

// Premultiplied 32-bit pixels in QImage::Format_ARGB32_Premultiplied's memory order
// (blue, green, red, alpha on little-endian), read and not owned.
struct CanvasPixels {
    const uchar* data = nullptr;
    QSize size;
    qsizetype bytesPerRow = 0;
};

// The target pixels that canvas pixels in `canvasRect` contribute to when the whole canvas
// is scaled to `target`: columns floor(x * tw / cw) to ceil(right * tw / cw), rows alike,
// clipped to the target. Every target pixel outside it depends only on other canvas
// pixels. Empty for an empty rectangle or size.
QRect scaledRect(QSize canvas, QSize target, QRect canvasRect);

// `rect` flipped left to right inside a width of `width`.
QRect mirroredRect(QRect rect, int width);

// The pixels written by scaleRegion: part.size() of them, rows bytesPerRow apart.
struct ScaledPixels {
    uchar* data = nullptr;
    qsizetype bytesPerRow = 0;
};

// Scales the canvas to `target` by area averaging (each target pixel is the mean of the
// canvas area it covers, weighted by how much of each canvas pixel it covers), computing
// only the target pixels in `part`, which must lie inside the target, into `out`. With
// `mirrored` the scaled canvas is flipped left to right: `out` then holds the pixels of
// mirroredRect(part, target.width()). Growing works too but gives blocks with blended
// seams, not interpolation: the view only ever shrinks.
void scaleRegion(const CanvasPixels& canvas, QSize target, QRect part, bool mirrored,
                 ScaledPixels out);
// The same into `out`, made part-sized Format_ARGB32_Premultiplied (its memory is reused
// when it already is); `part` is clipped to the target, and nothing left makes it null.
void scaleRegion(const CanvasPixels& canvas, QSize target, QRect part, bool mirrored, QImage& out);

}  // namespace kibbo::ui
