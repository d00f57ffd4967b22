#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace seethru {

// One frame handed to the texture registry: width x height pixels of premultiplied
// blue-green-red-alpha, rows bytesPerRow apart (at least width * 4). Owned through
// PixelBufferRef; dropping the last reference gives the memory back to its pool.
struct PixelBuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerRow = 0;
    std::uint8_t* data = nullptr;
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

    // A buffer with unspecified content, or null when memory runs out.
    PixelBufferRef Take();

    std::uint32_t width() const { return _width; }
    std::uint32_t height() const { return _height; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }

  private:
    // What released buffers return to; shared with them so that it may outlive the pool.
    struct FreeList {
        std::mutex mutex;
        bool open = true;                                      // guarded by mutex
        std::vector<std::unique_ptr<std::uint8_t[]>> buffers;  // guarded by mutex
    };

    PixelBufferPool(std::uint32_t width, std::uint32_t height, std::size_t bytesPerRow);

    std::uint32_t _width;
    std::uint32_t _height;
    std::size_t _bytesPerRow;
    std::shared_ptr<FreeList> _free;
};

}  // namespace seethru
