#pragma once

#include <cstdint>

namespace seethru::matte {

// A view of BGRA pixels (4 bytes: blue, green, red, alpha); owns nothing. Rows are
// `stride` bytes apart (stride >= width * 4).
struct BgraImage {
    std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

// Chroma-key parameters, four single-precision floats in this order.
struct KeyParams {
    float keyCb = 0;          // blue-difference chroma of the key colour
    float keyCr = 0;          // red-difference chroma of the key colour
    float innerDistance = 0;  // at or below: fully transparent
    float outerDistance = 0;  // at or above: fully opaque
};

// The parameters the pipeline uses: the chroma of pure green, rounded to 3 decimals.
inline constexpr KeyParams kGreenKey{-0.331f, -0.419f, 0.28f, 0.45f};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace seethru::matte
