/*
 * Lends out equally sized blocks of pixel memory and gets them back through the deleter of the
 * shared_ptr that carries them. Create settles the row length and refuses sizes that would
 * overflow; Take reuses a free block or allocates one. The free list, with its mutex and open
 * flag, is the state that Take, the deleters and the destructor share.
 */
#include "clip/pixel_buffer.h"

#include <limits>
#include <new>
#include <utility>

namespace seethru {

std::unique_ptr<PixelBufferPool> PixelBufferPool::Create(std::uint32_t width,
                                                         std::uint32_t height) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // The alignment is subtracted first so that the rounding below cannot overflow. The width test
    // can only fail where size_t is 32 bits wide.
    if (width == 0 || height == 0 || width > (kMax - kRowAlignment) / 4) {
        return nullptr;
    }
    // Rounds up to a multiple of 64: a width of 100 needs 400 bytes, and 463 / 64 gives 7 whole
    // units, so rows are 448 bytes apart.
    const std::size_t bytesPerRow =
        (std::size_t{width} * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    if (bytesPerRow > kMax / height) {
        return nullptr;
    }
    return std::unique_ptr<PixelBufferPool>(new PixelBufferPool(width, height, bytesPerRow));
}

PixelBufferPool::PixelBufferPool(std::uint32_t width, std::uint32_t height, std::size_t bytesPerRow)
    : _width(width),
      _height(height),
      _bytesPerRow(bytesPerRow),
      _free(std::make_shared<FreeList>()) {}

PixelBufferPool::~PixelBufferPool() {
    std::lock_guard lock(_free->mutex);
    // A deleter waiting for the mutex finds the list closed once it gets in, and frees its block
    // instead of adding it.
    _free->open = false;
    _free->buffers.clear();
}

PixelBufferRef PixelBufferPool::Take() {
    std::unique_ptr<std::uint8_t[]> memory;
    {
        std::lock_guard lock(_free->mutex);
        if (!_free->buffers.empty()) {
            memory = std::move(_free->buffers.back());
            _free->buffers.pop_back();
        }
    }
    if (!memory) {
        memory.reset(new (std::nothrow) std::uint8_t[_bytesPerRow * _height]);
        if (!memory) {
            return nullptr;
        }
    }
    auto* buffer = new (std::nothrow) PixelBuffer{_width, _height, _bytesPerRow, memory.get()};
    if (buffer == nullptr) {
        return nullptr;
    }
    // The deleter owns the memory from here on; a failing shared_ptr allocation runs it.
    std::uint8_t* raw = memory.release();
    // Weak, so that buffers still in use do not keep the list alive after the pool has gone.
    std::weak_ptr<FreeList> weakFree = _free;
    try {
        return PixelBufferRef(buffer, [weakFree, raw](PixelBuffer* released) {
            std::unique_ptr<std::uint8_t[]> back(raw);
            delete released;
            if (auto free = weakFree.lock()) {
                std::lock_guard lock(free->mutex);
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
