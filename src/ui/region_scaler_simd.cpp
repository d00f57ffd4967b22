// The region scaler's passes for x86 processors with SSSE3 (every 64-bit PC of the last
// fifteen years) and, for the row pass, AVX2. Chosen at run time; same integers as the
// portable passes.

#include <cassert>

#include "ui/region_scaler_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kibbo::ui::scaler {
namespace {

// Grows `span` by the 16 bytes at `at` unless `packed` is all zero.
__attribute__((target("ssse3"))) inline void note(__m128i packed, std::size_t at, std::size_t bytes,
                                                  ByteSpan& span) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_setzero_si128())) != 0xFFFF) {
        span.begin = std::min(span.begin, at);
        span.end = std::max(span.end, std::min(at + 16, bytes));
    }
}

// The row weights as the byte pairs the multiply-add wants: (w[2p], w[2p + 1]) x 8.
template <int Pairs>
std::array<short, Pairs> bytePairs(const std::int16_t* weights) {
    std::array<short, Pairs> pairs{};
    for (int p = 0; p < Pairs; ++p) {
        pairs[static_cast<std::size_t>(p)] =
            static_cast<short>((weights[2 * p] & 0xFF) | ((weights[2 * p + 1] & 0xFF) << 8));
    }
    return pairs;
}

// 16 bytes at a time from `from` to `to` (a multiple of 16 apart).
template <int Pairs>
__attribute__((target("ssse3"))) void rowPairsSsse3(const uchar* const* rows,
                                                    const std::int16_t* weights, std::size_t from,
                                                    std::size_t to, std::size_t bytes,
                                                    std::uint8_t* out, ByteSpan& span) {
    const std::array<short, Pairs> pairs = bytePairs<Pairs>(weights);
    __m128i pair[Pairs];
    for (int p = 0; p < Pairs; ++p) {
        pair[p] = _mm_set1_epi16(pairs[static_cast<std::size_t>(p)]);
    }
    const __m128i round = _mm_set1_epi16(kRound);
    for (std::size_t i = from; i < to; i += 16) {
        __m128i low = round;
        __m128i high = round;
        for (int p = 0; p < Pairs; ++p) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + i));
            low = _mm_add_epi16(low, _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), pair[p]));
            high = _mm_add_epi16(high, _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), pair[p]));
        }
        const __m128i packed =
            _mm_packus_epi16(_mm_srli_epi16(low, kWeightBits), _mm_srli_epi16(high, kWeightBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        note(packed, i, bytes, span);
    }
}

// 32 bytes at a time; returns where it stopped (the rest is less than 32 bytes).
template <int Pairs>
__attribute__((target("avx2"))) std::size_t rowPairsAvx2(const uchar* const* rows,
                                                         const std::int16_t* weights,
                                                         std::size_t to, std::size_t bytes,
                                                         std::uint8_t* out, ByteSpan& span) {
    const std::array<short, Pairs> pairs = bytePairs<Pairs>(weights);
    __m256i pair[Pairs];
    for (int p = 0; p < Pairs; ++p) {
        pair[p] = _mm256_set1_epi16(pairs[static_cast<std::size_t>(p)]);
    }
    const __m256i round = _mm256_set1_epi16(kRound);
    std::size_t i = 0;
    for (; i + 32 <= to; i += 32) {
        __m256i low = round;
        __m256i high = round;
        for (int p = 0; p < Pairs; ++p) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p] + i));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p + 1] + i));
            low = _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), pair[p]));
            high =
                _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), pair[p]));
        }
        // Unpacking and packing both stay inside 128-bit lanes: the bytes come back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, kWeightBits),
                                                   _mm256_srli_epi16(high, kWeightBits));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
        if (!_mm256_testz_si256(packed, packed)) {
            span.begin = std::min(span.begin, i);
            span.end = std::max(span.end, std::min(i + 32, bytes));
        }
    }
    return i;
}

template <bool Avx2>
ByteSpan weighRows(const uchar* const* rows, const std::int16_t* weights, int count,
                   std::size_t bytes, std::uint8_t* out) {
    assert(count % 2 == 0 && count <= kMaxRowTaps);
    const std::size_t whole = bytes / 16 * 16;
    ByteSpan span{bytes, 0};
    const auto run = [&](auto pairs) {
        constexpr int kPairs = decltype(pairs)::value;
        std::size_t from = 0;
        if constexpr (Avx2) {
            from = rowPairsAvx2<kPairs>(rows, weights, whole, bytes, out, span);
        }
        rowPairsSsse3<kPairs>(rows, weights, from, whole, bytes, out, span);
    };
    switch (count / 2) {
        case 1:
            run(std::integral_constant<int, 1>());
            break;
        case 2:
            run(std::integral_constant<int, 2>());
            break;
        case 3:
            run(std::integral_constant<int, 3>());
            break;
        default:
            run(std::integral_constant<int, 4>());
            break;
    }
    // The last bytes the portable way, so that no read passes the end of a row.
    if (whole < bytes) {
        std::array<const uchar*, kMaxRowTaps> tails{};
        for (int k = 0; k < count; ++k) {
            tails[static_cast<std::size_t>(k)] = rows[k] + whole;
        }
        const ByteSpan tail =
            weighRowsPortable(tails.data(), weights, count, bytes - whole, out + whole);
        if (tail.begin < tail.end) {
            span.begin = std::min(span.begin, whole + tail.begin);
            span.end = whole + tail.end;
        }
    }
    return span.begin < span.end ? span : ByteSpan{};
}

// The sums of one pixel's taps: lanes 0-3 (b g r a) of taps 0-1, 4-7 of taps 2-3, of every
// chunk added up.
__attribute__((target("ssse3"), always_inline)) inline __m128i tapSums(const std::uint8_t* p,
                                                                       const std::int8_t* weights,
                                                                       std::size_t chunkStride,
                                                                       int chunks) {
    // b0 b1 g0 g1 r0 r1 a0 a1 b2 b3 g2 g3 r2 r3 a2 a3 from four BGRA pixels.
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    __m128i sum = _mm_setzero_si128();
    for (int c = 0; c < chunks; ++c) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c * 16));
        const __m128i w = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(weights + static_cast<std::size_t>(c) * chunkStride));
        sum = _mm_add_epi16(sum, _mm_maddubs_epi16(_mm_shuffle_epi8(pixels, interleave), w));
    }
    return sum;
}

// Whether pixel x reads only bytes outside `nonZero`.
inline bool readsOnlyZeros(const ColumnPlan& plan, std::size_t x, ByteSpan nonZero) {
    const auto from = static_cast<std::size_t>(plan.offset[x]);
    const std::size_t to = from + static_cast<std::size_t>(plan.count[x]) * 4;
    return to <= nonZero.begin || from >= nonZero.end;
}

__attribute__((target("ssse3"))) void weighColumnsSsse3(const std::uint8_t* row, ByteSpan nonZero,
                                                        const ColumnPlan& plan,
                                                        std::uint32_t* out) {
    const auto n = static_cast<std::size_t>(plan.pixels);
    const std::size_t chunkStride = n * 16;
    const std::int8_t* weights = plan.weightBytes.data();
    const __m128i round = _mm_set1_epi16(kRound);
    std::size_t x = 0;
    for (; x + 1 < n; x += 2) {
        if (readsOnlyZeros(plan, x, nonZero) && readsOnlyZeros(plan, x + 1, nonZero)) {
            out[x] = 0;
            out[x + 1] = 0;
            continue;
        }
        const __m128i a = tapSums(row + plan.offset[x], weights + x * 16, chunkStride, plan.chunks);
        const __m128i b =
            tapSums(row + plan.offset[x + 1], weights + (x + 1) * 16, chunkStride, plan.chunks);
        __m128i both = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        both = _mm_srli_epi16(_mm_add_epi16(both, round), kWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(both, both));
    }
    if (x < n) {
        const __m128i a = tapSums(row + plan.offset[x], weights + x * 16, chunkStride, plan.chunks);
        __m128i one = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        one = _mm_srli_epi16(_mm_add_epi16(one, round), kWeightBits);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(one, one));
        std::memcpy(out + x, &pixel, 4);
    }
}

}  // namespace

Kernels bestKernels() {
    static const Kernels best = [] {
        if (!__builtin_cpu_supports("ssse3")) {
            return portableKernels();
        }
        const bool avx2 = __builtin_cpu_supports("avx2");
        return Kernels{avx2 ? &weighRows<true> : &weighRows<false>, &weighColumnsSsse3, true};
    }();
    return best;
}

}  // namespace kibbo::ui::scaler

#else

namespace kibbo::ui::scaler {

Kernels bestKernels() {
    return portableKernels();
}

}  // namespace kibbo::ui::scaler

#endif
