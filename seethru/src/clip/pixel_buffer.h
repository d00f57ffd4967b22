#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "frame_source/canvas_rect.h"

namespace seethru {

// One frame handed to the texture registry: width x height pixels of premultiplied
// blue-green-red-alpha, rows bytesPerRow apart (at least width * 4). Owned through
// PixelBufferRef; dropping the last reference gives the memory back to its pool.
//
// `drawn` is the part outside which every pixel is zero, so that a reader may skip the
// rest and a writer need only clear what was drawn before. Whoever fills a buffer keeps
// it true: its pool hands the memory out again with the rectangle it came back with.
struct PixelBuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerRow = 0;
    std::uint8_t* data = nullptr;
    std::uint32_t frameIndex = 0;  // the frame shown, as its presenter numbers them
    frame_source::CanvasRect drawn;
};

// Null means "no buffer".
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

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
        frame_source::CanvasRect drawn;  // where the memory may be non-zero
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
