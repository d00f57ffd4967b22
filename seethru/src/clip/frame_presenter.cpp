#include "clip/frame_presenter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

namespace seethru {

namespace {

using frame_source::CanvasRect;

void ClearRow(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
    if (from < to) {
        std::memset(row + std::size_t{from} * 4, 0, std::size_t{to - from} * 4);
    }
}

// Zeroes what `buffer` shows outside `keep`, visiting only its drawn rectangle.
void ClearOutside(PixelBuffer& buffer, const CanvasRect& keep) {
    const CanvasRect old = buffer.drawn.intersected({0, 0, buffer.width, buffer.height});
    for (std::uint32_t y = old.y; y < old.bottom(); ++y) {
        std::uint8_t* row = buffer.data + y * buffer.bytesPerRow;
        if (keep.empty() || y < keep.y || y >= keep.bottom()) {
            ClearRow(row, old.x, old.right());
        } else {
            ClearRow(row, old.x, std::min(old.right(), keep.x));
            ClearRow(row, std::max(old.x, keep.right()), old.right());
        }
    }
}

void CopyRegion(const std::uint8_t* canvas, std::size_t canvasStride, const CanvasRect& region,
                PixelBuffer& buffer) {
    const std::size_t offset = std::size_t{region.x} * 4;
    const std::size_t bytes = std::size_t{region.width} * 4;
    for (std::uint32_t y = region.y; y < region.bottom(); ++y) {
        std::memcpy(buffer.data + y * buffer.bytesPerRow + offset,
                    canvas + y * canvasStride + offset, bytes);
    }
}

}  // namespace

FramePresenter::FramePresenter(frame_source::FrameSource& source, PoolFactory makePool)
    : _source(source), _makePool(std::move(makePool)) {}

PixelBufferRef FramePresenter::Present(std::uint32_t index) {
    std::lock_guard poolLock(_poolMtx);
    const std::uint8_t* canvas = _source.FrameBgra(index);
    if (canvas == nullptr) {
        return nullptr;
    }
    const std::uint32_t width = _source.canvasWidth();
    const std::uint32_t height = _source.canvasHeight();
    // FrameSource keeps its regions inside the canvas.
    const CanvasRect drawn = _source.drawnRect();
    assert(drawn.intersected({0, 0, width, height}) == drawn || drawn.empty());
    {
        std::lock_guard maskLock(_maskMtx);
        if (index != _maskFrame) {
            _mask.Capture(canvas, width, height, kMaskStep, drawn);
            _maskFrame = index;
        }
    }
    if (!_pool && _makePool) {
        _pool = _makePool(width, height);
    }
    if (!_pool) {
        return nullptr;
    }
    PixelBufferRef buffer = _pool->Take();
    if (!buffer || buffer->width != width || buffer->height != height ||
        buffer->bytesPerRow < std::size_t{width} * 4) {
        return nullptr;
    }
    // The canvas is already in the buffer's channel order: plain copies of the region rows.
    ClearOutside(*buffer, drawn);
    CopyRegion(canvas, std::size_t{width} * 4, drawn, *buffer);
    buffer->drawn = drawn;
    buffer->frameIndex = index;
    return buffer;
}

bool FramePresenter::OpaqueAt(double u, double v, double radius) const {
    std::lock_guard maskLock(_maskMtx);
    return _mask.OpaqueAt(u, v, radius, kOpaqueAlpha);
}

}  // namespace seethru
