#include "clip/frame_presenter.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace seethru {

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
    {
        std::lock_guard maskLock(_maskMtx);
        if (index != _maskFrame) {
            _mask.Capture(canvas, width, height, kMaskStep);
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
    // The canvas is already in the buffer's channel order: a plain copy.
    const std::size_t rowBytes = std::size_t{width} * 4;
    if (buffer->bytesPerRow == rowBytes) {
        std::memcpy(buffer->data, canvas, rowBytes * height);
    } else {
        for (std::uint32_t row = 0; row < height; ++row) {
            std::memcpy(buffer->data + row * buffer->bytesPerRow, canvas + row * rowBytes,
                        rowBytes);
        }
    }
    return buffer;
}

bool FramePresenter::OpaqueAt(double u, double v, double radius) const {
    std::lock_guard maskLock(_maskMtx);
    return _mask.OpaqueAt(u, v, radius, kOpaqueAlpha);
}

}  // namespace seethru
