#include "matte/ops.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "matte/pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace seethru::matte {

namespace {

std::uint8_t* Row(const BgraImage& image, std::int32_t y) {
    return image.data + static_cast<std::ptrdiff_t>(y) * image.stride;
}

bool IsEmpty(const BgraImage& image) {
    return image.data == nullptr || image.width < 1 || image.height < 1;
}

// ---------------------------------------------------------------------------------------
// The key, prepared once per image.
//
// The alpha is a monotone function of the squared chroma distance s (pixel.h,
// AlphaFromSquaredDistance). Below the smallest s that gives alpha 1 every pixel gets 0,
// from the smallest s that gives 255 on every pixel gets 255, and most pixels of a
// green-screen frame lie on one side or the other. So the row loop first computes s
// cheaply, with multiplications by 1/255 instead of divisions by 255 (which may differ
// from the formula's s in the last bits), and settles a pixel at once only when that s
// lies further than `kMargin` from both limits; any other pixel gets the formula itself.
// The cheap s differs from the formula's by far less than the margin (each of r, g, b
// by at most one unit in the last place, about 1.2e-7, which moves cb and cr by under
// 5e-7 and s, for |dcb|, |dcr| <= 1.5, by under 5e-6), so the result is the formula's to
// the bit: the tests check every one of the 2^24 colours. The shortcut is taken only for
// key colours inside the chroma plane (|keyCb|, |keyCr| <= 1), where that bound holds.
constexpr float kMargin = 1e-4f;

struct KeyPlan {
    KeyParams params;
    float divisor = 1;           // max(outer - inner, 0.000001)
    bool shortcut = false;       // the cheap test may be used
    float transparentBelow = 0;  // cheap s below this: alpha 0
    float opaqueFrom = 0;        // cheap s at or above this: alpha 255
};

// The smallest s >= 0 whose alpha is at least `level` (+infinity when none is). Finite
// non-negative floats are ordered like their bit patterns, so this is a binary search
// over the bits.
float SmallestSquaredDistanceFor(std::uint8_t level, const KeyParams& p) {
    std::uint32_t low = 0;             // bits of 0.0f
    std::uint32_t high = 0x7F800000u;  // bits of +infinity
    if (AlphaFromSquaredDistance(std::bit_cast<float>(high), p) < level) {
        return std::bit_cast<float>(high);
    }
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (AlphaFromSquaredDistance(std::bit_cast<float>(middle), p) >= level) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return std::bit_cast<float>(low);
}

KeyPlan PlanKey(const KeyParams& p) {
    KeyPlan plan;
    plan.params = p;
    plan.divisor = KeyRampDivisor(p);
    plan.shortcut = std::abs(p.keyCb) <= 1.0f && std::abs(p.keyCr) <= 1.0f &&
                    std::isfinite(p.innerDistance) && std::isfinite(p.outerDistance);
    if (plan.shortcut) {
        plan.transparentBelow = SmallestSquaredDistanceFor(1, p) - kMargin;
        plan.opaqueFrom = SmallestSquaredDistanceFor(255, p) + kMargin;
    }
    return plan;
}

void MattePixel(std::uint8_t* px, const KeyParams& p) {
    const std::uint8_t alpha = ChromaKeyAlpha(px[0], px[1], px[2], p);
    const std::uint8_t green = DespillGreen(px[0], px[1], px[2]);
    px[0] = Premultiply(px[0], alpha);
    px[1] = Premultiply(green, alpha);
    px[2] = Premultiply(px[2], alpha);
    px[3] = alpha;
}

#if defined(__SSE2__)
// Four pixels at a time: one colour byte per 32-bit lane.
struct Four {
    __m128i blue, green, red;
};

Four Unpack(const std::uint8_t* pixels) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i low = _mm_set1_epi32(0xFF);
    return Four{_mm_and_si128(bytes, low), _mm_and_si128(_mm_srli_epi32(bytes, 8), low),
                _mm_and_si128(_mm_srli_epi32(bytes, 16), low)};
}

void Pack(std::uint8_t* pixels, __m128i blue, __m128i green, __m128i red, __m128i alpha) {
    const __m128i out =
        _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)),
                     _mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(alpha, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), out);
}

// The squared chroma distance from r, g, b in [0, 1], in the formula's order of operations.
__m128 SquaredDistance(__m128 b, __m128 g, __m128 r, const KeyParams& p) {
    const __m128 cb =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(kCbR), r), _mm_mul_ps(_mm_set1_ps(kCbG), g)),
                   _mm_mul_ps(_mm_set1_ps(kCbB), b));
    const __m128 cr =
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(kCrR), r), _mm_mul_ps(_mm_set1_ps(kCrG), g)),
                   _mm_mul_ps(_mm_set1_ps(kCrB), b));
    const __m128 dcb = _mm_sub_ps(cb, _mm_set1_ps(p.keyCb));
    const __m128 dcr = _mm_sub_ps(cr, _mm_set1_ps(p.keyCr));
    return _mm_add_ps(_mm_mul_ps(dcb, dcb), _mm_mul_ps(dcr, dcr));
}

// ChromaKeyAlpha on four lanes. Every step is the same IEEE single-precision operation,
// in the same order, as the scalar formula (conversion of small integers, division,
// multiplication, subtraction, addition and square root are correctly rounded in SSE as
// in scalar code), and the final rounding is done exactly: for x >= 0,
// round-half-away-from-zero is trunc(x) + (x - trunc(x) >= 0.5), where x - trunc(x) is
// exact.
__m128i ExactAlphaFour(const Four& c, const KeyPlan& plan) {
    const __m128 k255 = _mm_set1_ps(255.0f);
    const __m128 b = _mm_div_ps(_mm_cvtepi32_ps(c.blue), k255);
    const __m128 g = _mm_div_ps(_mm_cvtepi32_ps(c.green), k255);
    const __m128 r = _mm_div_ps(_mm_cvtepi32_ps(c.red), k255);
    const __m128 d = _mm_sqrt_ps(SquaredDistance(b, g, r, plan.params));
    const __m128 t = _mm_div_ps(_mm_sub_ps(d, _mm_set1_ps(plan.params.innerDistance)),
                                _mm_set1_ps(plan.divisor));
    const __m128 x = _mm_mul_ps(_mm_min_ps(t, _mm_set1_ps(1.0f)), k255);
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128 fraction = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
    // The comparison mask is all ones (-1) where the fraction is at least one half.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    const __m128i alpha = _mm_sub_epi32(whole, up);
    // t < 0 gives alpha 0.
    const __m128i negative = _mm_castps_si128(_mm_cmplt_ps(t, _mm_setzero_ps()));
    return _mm_andnot_si128(negative, alpha);
}

// The alpha of four pixels: the cheap test when it settles all four, else the formula.
__m128i AlphaFour(const Four& c, const KeyPlan& plan) {
    if (plan.shortcut) {
        const __m128 inverse = _mm_set1_ps(1.0f / 255.0f);
        const __m128 s = SquaredDistance(_mm_mul_ps(_mm_cvtepi32_ps(c.blue), inverse),
                                         _mm_mul_ps(_mm_cvtepi32_ps(c.green), inverse),
                                         _mm_mul_ps(_mm_cvtepi32_ps(c.red), inverse), plan.params);
        const __m128 transparent = _mm_cmplt_ps(s, _mm_set1_ps(plan.transparentBelow));
        const __m128 opaque = _mm_cmpge_ps(s, _mm_set1_ps(plan.opaqueFrom));
        if (_mm_movemask_ps(_mm_or_ps(transparent, opaque)) == 0xF) {
            return _mm_and_si128(_mm_castps_si128(opaque), _mm_set1_epi32(255));
        }
    }
    return ExactAlphaFour(c, plan);
}

// floor(value * alpha / 255) in each 32-bit lane (value, alpha 0 to 255). The product is
// at most 65025 and fits the low 16 bits of the lane; for x in [0, 65535),
// floor(x / 255) = (x + 1 + (x >> 8)) >> 8 (checked for every product in the tests).
__m128i PremultiplyFour(__m128i value, __m128i alpha) {
    const __m128i x = _mm_mullo_epi16(value, alpha);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)),
                          8);
}

void ChromaKeyFour(std::uint8_t* pixels, const KeyPlan& plan) {
    const Four c = Unpack(pixels);
    Pack(pixels, c.blue, c.green, c.red, AlphaFour(c, plan));
}

// Key, despill and premultiply four pixels.
void MatteFour(std::uint8_t* pixels, const KeyPlan& plan) {
    const Four c = Unpack(pixels);
    const __m128i alpha = AlphaFour(c, plan);
    // Lanes hold 0..255, so the signed 16-bit min and max work on them unchanged.
    const __m128i green = _mm_min_epi16(c.green, _mm_max_epi16(c.red, c.blue));
    Pack(pixels, PremultiplyFour(c.blue, alpha), PremultiplyFour(green, alpha),
         PremultiplyFour(c.red, alpha), alpha);
}
#endif

void ChromaKeyRow(std::uint8_t* row, std::int32_t width, const KeyPlan& plan) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= width; i += 4) {
        ChromaKeyFour(row + static_cast<std::ptrdiff_t>(i) * 4, plan);
    }
#endif
    for (; i < width; ++i) {
        std::uint8_t* px = row + static_cast<std::ptrdiff_t>(i) * 4;
        px[3] = ChromaKeyAlpha(px[0], px[1], px[2], plan.params);
    }
}

void MatteRow(std::uint8_t* row, std::int32_t width, const KeyPlan& plan) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= width; i += 4) {
        MatteFour(row + static_cast<std::ptrdiff_t>(i) * 4, plan);
    }
#endif
    for (; i < width; ++i) {
        MattePixel(row + static_cast<std::ptrdiff_t>(i) * 4, plan.params);
    }
}

}  // namespace

void ApplyChromaKey(const BgraImage& image, const KeyParams& params) {
    if (IsEmpty(image)) {
        return;
    }
    const KeyPlan plan = PlanKey(params);
    for (std::int32_t y = 0; y < image.height; ++y) {
        ChromaKeyRow(Row(image, y), image.width, plan);
    }
}

void ApplyMatte(const BgraImage& image, const KeyParams& params) {
    if (IsEmpty(image)) {
        return;
    }
    const KeyPlan plan = PlanKey(params);
    for (std::int32_t y = 0; y < image.height; ++y) {
        MatteRow(Row(image, y), image.width, plan);
    }
}

void ApplyDespill(const BgraImage& image) {
    if (IsEmpty(image)) {
        return;
    }
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* px = Row(image, y);
        for (std::int32_t i = 0; i < image.width; ++i, px += 4) {
            px[1] = DespillGreen(px[0], px[1], px[2]);
        }
    }
}

void PremultiplyAlpha(const BgraImage& image) {
    if (IsEmpty(image)) {
        return;
    }
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* px = Row(image, y);
        for (std::int32_t i = 0; i < image.width; ++i, px += 4) {
            const std::uint8_t a = px[3];
            px[0] = Premultiply(px[0], a);
            px[1] = Premultiply(px[1], a);
            px[2] = Premultiply(px[2], a);
        }
    }
}

Rect AlphaBounds(const BgraImage& image, std::uint8_t threshold) {
    if (IsEmpty(image)) {
        return Rect{};
    }
    std::int32_t minX = image.width;
    std::int32_t maxX = -1;
    std::int32_t minY = -1;
    std::int32_t maxY = -1;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = Row(image, y);
        // The first and the last qualifying pixel of the row, if any.
        std::int32_t first = 0;
        while (first < image.width && row[first * 4 + 3] <= threshold) {
            ++first;
        }
        if (first == image.width) {
            continue;
        }
        std::int32_t last = image.width - 1;
        while (row[last * 4 + 3] <= threshold) {
            --last;
        }
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY < 0) {
            minY = y;
        }
        maxY = y;
    }
    if (maxY < 0) {
        return Rect{};
    }
    return Rect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

void CopyRegion(const BgraImage& image, const Rect& rect, std::vector<std::uint8_t>& destination) {
    assert(rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0);
    assert(rect.x + rect.width <= image.width && rect.y + rect.height <= image.height);
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * 4;
    destination.resize(rowBytes * static_cast<std::size_t>(rect.height));
    for (std::int32_t y = 0; y < rect.height; ++y) {
        std::memcpy(destination.data() + rowBytes * static_cast<std::size_t>(y),
                    Row(image, rect.y + y) + static_cast<std::ptrdiff_t>(rect.x) * 4, rowBytes);
    }
}

void ScaleNearest(const BgraImage& source, const BgraImage& destination) {
    assert(!IsEmpty(source) && !IsEmpty(destination));
    const auto sw = static_cast<std::uint32_t>(source.width);
    const auto sh = static_cast<std::uint32_t>(source.height);
    const auto dw = static_cast<std::uint32_t>(destination.width);
    const auto dh = static_cast<std::uint32_t>(destination.height);
    if (sw == dw && sh == dh) {
        for (std::uint32_t y = 0; y < dh; ++y) {
            std::memcpy(Row(destination, static_cast<std::int32_t>(y)),
                        Row(source, static_cast<std::int32_t>(y)),
                        static_cast<std::size_t>(dw) * 4);
        }
        return;
    }
    std::vector<std::uint32_t> columns(dw);
    for (std::uint32_t i = 0; i < dw; ++i) {
        columns[i] = NearestSourceIndex(sw, dw, i);
    }
    for (std::uint32_t j = 0; j < dh; ++j) {
        const std::uint8_t* in =
            Row(source, static_cast<std::int32_t>(NearestSourceIndex(sh, dh, j)));
        std::uint8_t* out = Row(destination, static_cast<std::int32_t>(j));
        for (std::uint32_t i = 0; i < dw; ++i) {
            std::memcpy(out + static_cast<std::size_t>(i) * 4,
                        in + static_cast<std::size_t>(columns[i]) * 4, 4);
        }
    }
}

}  // namespace seethru::matte
