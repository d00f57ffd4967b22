#pragma once

// The per-pixel formulas, one small function each, so that tests can check
// single pixels. The image operations (ops.h) loop over rows and must give exactly the
// bytes these functions give for every pixel. Compiled with -ffp-contract=off: no fused
// multiply-add may change a rounding.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "matte/image.h"

namespace seethru::matte {

// Full-range BT.601 chroma coefficients, single precision.
inline constexpr float kCbR = -0.168736f;
inline constexpr float kCbG = 0.331264f;  // subtracted
inline constexpr float kCbB = 0.5f;
inline constexpr float kCrR = 0.5f;
inline constexpr float kCrG = 0.418688f;  // subtracted
inline constexpr float kCrB = 0.081312f;  // subtracted
inline constexpr float kMinSpan = 0.000001f;

// t = (d - inner) / max(outer - inner, 0.000001), the distance ramp of the key.
inline float KeyRampDivisor(const KeyParams& p) {
    return std::max(p.outerDistance - p.innerDistance, kMinSpan);
}

// min(t, 1) * 255 rounded to the nearest integer, halves away from zero; 0 when t < 0.
inline std::uint8_t AlphaFromRamp(float t) {
    if (t < 0.0f) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::lround(std::min(t, 1.0f) * 255.0f));
}

// Steps 3 to 5 of the key from the squared chroma distance s = dcb^2 + dcr^2:
// d = sqrt(s), t = (d - inner) / max(outer - inner, 0.000001), then AlphaFromRamp. Every
// step is monotone, so the alpha never decreases as s grows.
inline std::uint8_t AlphaFromSquaredDistance(float s, const KeyParams& p) {
    const float d = std::sqrt(s);
    const float t = (d - p.innerDistance) / KeyRampDivisor(p);
    return AlphaFromRamp(t);
}

// The key's alpha for one pixel (what ApplyChromaKey computes); the pixel's
// own alpha is ignored.
inline std::uint8_t ChromaKeyAlpha(std::uint8_t blue, std::uint8_t green, std::uint8_t red,
                                   const KeyParams& p) {
    const float b = static_cast<float>(blue) / 255.0f;
    const float g = static_cast<float>(green) / 255.0f;
    const float r = static_cast<float>(red) / 255.0f;
    const float cb = kCbR * r - kCbG * g + kCbB * b;
    const float cr = kCrR * r - kCrG * g - kCrB * b;
    const float dcb = cb - p.keyCb;
    const float dcr = cr - p.keyCr;
    return AlphaFromSquaredDistance(dcb * dcb + dcr * dcr, p);
}

// Despill: green = min(green, max(red, blue)).
inline std::uint8_t DespillGreen(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return std::min(green, std::max(red, blue));
}

// Premultiply one colour byte: floor(value * alpha / 255).
inline std::uint8_t Premultiply(std::uint8_t value, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) * alpha / 255u);
}

}  // namespace seethru::matte
