#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "seethru/canvas_rect.h"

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
    CanvasRect drawn;
};

// Null means "no buffer".
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

}  // namespace seethru
