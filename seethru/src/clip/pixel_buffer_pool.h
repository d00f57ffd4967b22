#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "seethru/canvas_rect.h"
#include "seethru/pixel_buffer.h"

namespace seethru {

// A small reusable set of equally sized pixel buffers. Buffers released while the pool
// lives go back to it (up to kKeptFree of them); buffers that outlive the pool free their
// memory themselves. Take may be called from any thread; buffers may be released on any.
class PixelBufferPool {
  public:
    static constexpr std::size_t kKeptFree = 3;
    static constexpr std::size_t kRowAlignment = 64;

    // Null when a size is 0 or a row would not fit in memory.
    static std::unique_ptr<PixelBufferPool> Create(std::uint32_t width, std::uint32_t height);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // A buffer whose `drawn` covers whatever it may still hold: the whole buffer for new
    // memory, the rectangle it was released with for reused memory. Null when memory
    // runs out.
    PixelBufferRef Take();

    std::uint32_t width() const { return _width; }
    std::uint32_t height() const { return _height; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }

  private:
    // What released buffers return to; shared with them so that it may outlive the pool.
    struct Kept {
        std::unique_ptr<std::uint8_t[]> memory;
        CanvasRect drawn;  // where the memory may be non-zero
    };
    struct FreeList {
        std::mutex mutex;
        bool open = true;           // guarded by mutex
        std::vector<Kept> buffers;  // guarded by mutex
    };

    PixelBufferPool(std::uint32_t width, std::uint32_t height, std::size_t bytesPerRow);

    std::uint32_t _width;
    std::uint32_t _height;
    std::size_t _bytesPerRow;
    std::shared_ptr<FreeList> _free;
};

}  // namespace seethru
