/*
 * Turns a frame index into a filled pixel buffer and keeps the hit mask in step with the frame on
 * show. Present captures the mask into _nextMask while the pixels are copied, packs a copy for
 * later, then swaps it with _mask, which OpaqueAt reads. ShowKept refills _nextMask from a packed
 * copy and takes the same swap, so it decodes nothing. Both hold _poolMtx from start to end.
 */
#include "clip/frame_presenter.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace seethru {

FramePresenter::FramePresenter(frame_source::FrameSource& source, PoolFactory makePool,
                               std::size_t keptMaskBudget)
    : _source(source), _makePool(std::move(makePool)), _keptMaskBudget(keptMaskBudget) {}

PixelBufferRef FramePresenter::Present(std::uint32_t index) {
    std::lock_guard poolLock(_poolMtx);
    const std::uint32_t width = _source.canvasWidth();
    const std::uint32_t height = _source.canvasHeight();
    if (!_pool && _makePool && !_source.empty()) {
        _pool = _makePool(width, height);
    }
    PixelBufferRef buffer = _pool ? _pool->Take() : nullptr;
    const bool newMask = index != _maskFrame;
    if (!buffer || buffer->width != width || buffer->height != height ||
        buffer->bytesPerRow < std::size_t{width} * 4) {
        // No buffer to show it in; the hit mask still follows the frame.
        const std::uint8_t* canvas = _source.FrameBgra(index);
        if (canvas != nullptr && newMask) {
            _nextMask.Capture(canvas, width, height, std::size_t{width} * 4, kMaskStep,
                              _source.drawnRect());
            // Shown but not packed for ShowKept, since no buffer leaves on this path.
            _showNextMask(index);
        }
        return nullptr;
    }
    // The frame goes straight into the buffer, which clears only what it showed before; the
    // mask is sampled from the rows as they are copied.
    CanvasRect drawn = buffer->drawn;
    if (!_source.CompositeBgra(index, buffer->data, buffer->bytesPerRow, drawn,
                               newMask ? &_nextMask : nullptr, kMaskStep)) {
        return nullptr;
    }
    buffer->drawn = drawn;
    buffer->frameIndex = index;
    if (newMask) {
        // Must come before the swap, which leaves the previous frame's mask in _nextMask; packing
        // afterwards would file that one under this index.
        _keepNextMask(index);
        _showNextMask(index);
    }
    return buffer;
}

void FramePresenter::_showNextMask(std::uint32_t index) {
    {
        std::lock_guard maskLock(_maskMtx);
        std::swap(_mask, _nextMask);
    }
    _maskFrame = index;
}

void FramePresenter::_keepNextMask(std::uint32_t index) {
    if (index >= _source.frameCount()) {
        return;
    }
    if (_keptMasks.size() != _source.frameCount()) {
        _keptMasks.resize(_source.frameCount());
    }
    frame_source::PackedHitMask& kept = _keptMasks[index];
    // The budget is tested before the new mask is added, so the total may end above it: with a
    // budget of 100 bytes and 90 held, a 20-byte mask is still kept, and at 110 no more are.
    if (kept.columns != 0 || _keptMaskBytes >= _keptMaskBudget) {
        return;
    }
    // Uses the same threshold as OpaqueAt below; the two have to change together.
    kept = _nextMask.Pack(kOpaqueAlpha);
    _keptMaskBytes += kept.bytes();
}

bool FramePresenter::ShowKept(std::uint32_t index) {
    std::lock_guard poolLock(_poolMtx);
    if (index == _maskFrame) {
        return true;
    }
    if (index >= _keptMasks.size() || _keptMasks[index].columns == 0) {
        return false;
    }
    _nextMask.Unpack(_keptMasks[index]);
    _showNextMask(index);
    return true;
}

bool FramePresenter::OpaqueAt(double u, double v, double radius) const {
    std::lock_guard maskLock(_maskMtx);
    return _mask.OpaqueAt(u, v, radius, kOpaqueAlpha);
}

}  // namespace seethru
