/*
 * Decodes one frame's region at a time and lays it over a canvas known to be zero outside a
 * tracked rectangle, so that changing frames touches only the old and the new rectangle. FrameRgba
 * builds on FrameBgra, which runs CompositeBgra on the source's own canvas; a caller with its own
 * canvas enters at CompositeBgra directly. Both routes share the last decoded region, but each
 * canvas needs its own drawn rectangle, carried from one call to the next.
 */
#include "frame_source/frame_source.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace seethru::frame_source {

bool FrameSource::Load(const std::string& path, pcmat::OpenFailure* failure) {
    _reader = pcmat::Reader::Open(path, failure);
    // Reset even when the open failed: frame numbers repeat from file to file, so a kept
    // _regionFrame or _canvasFrame would serve the previous file's pixels.
    _region.clear();
    _canvas.clear();
    _rgba.clear();
    _canvasFrame = kNoFrame;
    _regionFrame = kNoFrame;
    _drawn = {};
    return _reader.has_value();
}

std::uint64_t FrameSource::FrameDuration(std::uint32_t index) const {
    if (!_reader || index >= _reader->entries().size()) {
        return 0;
    }
    return _reader->entries()[index].duration;
}

namespace {

// The range excludes `to`. An inverted range does nothing, which ClearOutside relies on when a
// side has nothing to clear.
void ClearRow(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
    if (from < to) {
        std::memset(row + std::size_t{from} * 4, 0, std::size_t{to - from} * 4);
    }
}

// Zeroes the pixels of `drawn` outside `keep`.
void ClearOutside(std::uint8_t* canvas, std::size_t bytesPerRow, const CanvasRect& drawn,
                  const CanvasRect& keep) {
    for (std::uint32_t y = drawn.y; y < drawn.bottom(); ++y) {
        std::uint8_t* row = canvas + y * bytesPerRow;
        if (keep.empty() || y < keep.y || y >= keep.bottom()) {
            ClearRow(row, drawn.x, drawn.right());
        } else {
            // For drawn columns [10, 20) and keep [15, 30), this clears [10, 15) and the next call
            // gets [30, 20), which is nothing.
            ClearRow(row, drawn.x, std::min(drawn.right(), keep.x));
            ClearRow(row, std::max(drawn.x, keep.right()), drawn.right());
        }
    }
}

}  // namespace

bool FrameSource::CompositeBgra(std::uint32_t index, std::uint8_t* canvas, std::size_t bytesPerRow,
                                CanvasRect& drawn, HitMask* mask, std::uint32_t maskStep) {
    if (!_reader || index >= _reader->frameCount() || canvas == nullptr ||
        bytesPerRow < std::size_t{canvasWidth()} * 4) {
        return false;
    }
    if (index != _regionFrame) {
        // Forgotten until the read succeeds, so whatever a failed read leaves in _region is not
        // taken for the earlier frame.
        _regionFrame = kNoFrame;
        if (!_reader->ReadFrame(index, _region)) {
            return false;
        }
        _regionFrame = index;
    }
    const pcmat::FrameIndex& entry = _reader->entries()[index];
    const CanvasRect region{entry.regionX, entry.regionY, entry.regionWidth, entry.regionHeight};
    // 64-bit sums: a 16-bit x plus a 16-bit width cannot wrap.
    if (std::uint64_t{region.x} + region.width > canvasWidth() ||
        std::uint64_t{region.y} + region.height > canvasHeight() ||
        _region.size() < std::size_t{region.width} * region.height * 4) {
        return false;
    }
    const CanvasRect keep = region.empty() ? CanvasRect{} : region;
    // The first write to the canvas, placed after every failure return. The caller's rectangle is
    // cut to the canvas before its rows are addressed, and pixels inside `keep` are left for the
    // copy to overwrite.
    ClearOutside(canvas, bytesPerRow, drawn.intersected({0, 0, canvasWidth(), canvasHeight()}),
                 keep);
    if (mask != nullptr) {
        mask->BeginCapture(canvasWidth(), canvasHeight(), maskStep);
    }
    const std::size_t rowBytes = std::size_t{keep.width} * 4;
    for (std::uint32_t row = 0; row < keep.height; ++row) {
        // Region rows are packed without padding, unlike the canvas rows, which are bytesPerRow
        // apart.
        const std::uint8_t* from = _region.data() + row * rowBytes;
        std::memcpy(canvas + (keep.y + row) * bytesPerRow + std::size_t{keep.x} * 4, from,
                    rowBytes);
        if (mask != nullptr) {
            mask->CaptureRow(keep.y + row, from, keep.x, keep.width);
        }
    }
    drawn = keep;
    return true;
}

const std::uint8_t* FrameSource::FrameBgra(std::uint32_t index) {
    if (!_reader || index >= _reader->frameCount()) {
        return nullptr;
    }
    // Still valid after a failed request in between, because a failed composite writes nothing:
    // after 5 succeeds and 6 fails, asking for 5 returns here.
    if (index == _canvasFrame) {
        return _canvas.data();
    }
    const std::size_t stride = std::size_t{canvasWidth()} * 4;
    if (_canvas.empty()) {
        // The zeros match the empty _drawn left by Load; the first composite clears nothing and
        // depends on them.
        _canvas.assign(stride * canvasHeight(), 0);
    }
    if (!CompositeBgra(index, _canvas.data(), stride, _drawn)) {
        return nullptr;
    }
    _canvasFrame = index;
    return _canvas.data();
}

const std::uint8_t* FrameSource::FrameRgba(std::uint32_t index) {
    const std::uint8_t* bgra = FrameBgra(index);
    if (bgra == nullptr) {
        return nullptr;
    }
    _rgba.resize(_canvas.size());
    // Swaps blue and red over the whole canvas on each call, even when the frame has not changed.
    for (std::size_t i = 0; i < _canvas.size(); i += 4) {
        _rgba[i] = bgra[i + 2];
        _rgba[i + 1] = bgra[i + 1];
        _rgba[i + 2] = bgra[i];
        _rgba[i + 3] = bgra[i + 3];
    }
    return _rgba.data();
}

}  // namespace seethru::frame_source
