#pragma once

#include <algorithm>
#include <cstdint>

namespace seethru {

// A rectangle of canvas pixels; empty when its width or height is 0.
struct CanvasRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;

    bool empty() const { return width == 0 || height == 0; }
    std::uint32_t right() const { return x + width; }    // one past the last column
    std::uint32_t bottom() const { return y + height; }  // one past the last row
    // The common part of both; empty (all zero) when they do not overlap.
    CanvasRect intersected(const CanvasRect& other) const {
        const std::uint32_t left = std::max(x, other.x), top = std::max(y, other.y);
        const std::uint32_t r = std::min(right(), other.right());
        const std::uint32_t b = std::min(bottom(), other.bottom());
        return left < r && top < b ? CanvasRect{left, top, r - left, b - top} : CanvasRect{};
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

}  // namespace seethru
