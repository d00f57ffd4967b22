/*
 * Recycles pixel memory together with the rectangle that may hold non-zero pixels, so that the
 * next writer knows what to clear. Take copies that rectangle into the buffer it hands out, and
 * the deleter reads it back when the last reference is dropped. Both work on a free list shared
 * under its mutex, which the destructor closes.
 */
#include "clip/pixel_buffer_pool.h"

#include <limits>
#include <new>
#include <utility>

namespace seethru {

std::unique_ptr<PixelBufferPool> PixelBufferPool::Create(std::uint32_t width,
                                                         std::uint32_t height) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (width == 0 || height == 0 || width > (kMax - kRowAlignment) / 4) {
        return nullptr;
    }
    // A width that already fits gains no padding: 720 pixels are 2880 bytes, exactly 45 units of
    // 64, and stay 2880.
    const std::size_t bytesPerRow =
        (std::size_t{width} * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // Keeps bytesPerRow * height within size_t, which Take relies on when it multiplies them
    // unchecked.
    if (bytesPerRow > kMax / height) {
        return nullptr;
    }
    return std::unique_ptr<PixelBufferPool>(new PixelBufferPool(width, height, bytesPerRow));
}

PixelBufferPool::PixelBufferPool(std::uint32_t width, std::uint32_t height, std::size_t bytesPerRow)
    : _width(width),
      _height(height),
      _bytesPerRow(bytesPerRow),
      _free(std::make_shared<FreeList>()) {
    // Released buffers are kept without allocating (a deleter must not throw).
    _free->buffers.reserve(kKeptFree);
}

PixelBufferPool::~PixelBufferPool() {
    std::lock_guard lock(_free->mutex);
    _free->open = false;
    _free->buffers.clear();
}

PixelBufferRef PixelBufferPool::Take() {
    Kept kept;
    {
        std::lock_guard lock(_free->mutex);
        if (!_free->buffers.empty()) {
            // The block released last goes out first.
            kept = std::move(_free->buffers.back());
            _free->buffers.pop_back();
        }
    }
    if (!kept.memory) {
        kept.memory.reset(new (std::nothrow) std::uint8_t[_bytesPerRow * _height]);
        if (!kept.memory) {
            return nullptr;
        }
        kept.drawn = CanvasRect{0, 0, _width, _height};  // uninitialised
    }
    auto* buffer = new (std::nothrow)
        PixelBuffer{_width, _height, _bytesPerRow, kept.memory.get(), 0, kept.drawn};
    // The local Kept still owns the block here, so it is freed on return, even if it came from the
    // list.
    if (buffer == nullptr) {
        return nullptr;
    }
    // The deleter owns the memory from here on; a failing shared_ptr allocation runs it.
    std::uint8_t* raw = kept.memory.release();
    std::weak_ptr<FreeList> weakFree = _free;
    try {
        return PixelBufferRef(buffer, [weakFree, raw](PixelBuffer* released) {
            // Reads the rectangle before the PixelBuffer is deleted. Declared outside the locked
            // scope, a block that is not kept is freed after the mutex is released.
            Kept back{std::unique_ptr<std::uint8_t[]>(raw), released->drawn};
            delete released;
            if (auto free = weakFree.lock()) {
                std::lock_guard lock(free->mutex);
                // Staying below kKeptFree also keeps push_back within the reserved capacity, so it
                // cannot allocate.
                if (free->open && free->buffers.size() < kKeptFree) {
                    free->buffers.push_back(std::move(back));
                }
            }
        });
    } catch (const std::bad_alloc&) {
        // shared_ptr has already called the deleter, which freed both.
        return nullptr;
    }
}

}  // namespace seethru
