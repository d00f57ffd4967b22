// The region scaler's passes for x86 processors with SSSE3 (every 64-bit PC of the last
// fifteen years) and AVX2. Chosen at run time; same integers as the portable passes.

#include <cassert>

#include "ui/region_scaler_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kibbo::ui::scaler {
namespace {

// Added to a sum of weights times (pixel - 128) in a 16-bit lane, wrapping: gives back the
// sum of weights times pixels, and rounds it.
constexpr short kBias = static_cast<short>(128 * kOne + kRound - 65536);

// The weighed bytes found non-zero so far. A local of each pass, so that the compiler keeps
// it in registers (the stores of weighed bytes could alias anything reached by pointer).
struct Found {
    std::size_t begin, end;
    void note(std::size_t at, std::size_t length) {
        begin = std::min(begin, at);
        end = std::max(end, at + length);
    }
};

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
                                                    std::size_t to, std::uint8_t* out,
                                                    Found& found) {
    const std::array<short, Pairs> pairs = bytePairs<Pairs>(weights);
    __m128i pair[Pairs];
    const uchar* row[2 * Pairs];
    for (int p = 0; p < Pairs; ++p) {
        pair[p] = _mm_set1_epi16(pairs[static_cast<std::size_t>(p)]);
        row[2 * p] = rows[2 * p];
        row[2 * p + 1] = rows[2 * p + 1];
    }
    const __m128i bias = _mm_set1_epi16(kBias);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    Found local = found;
    for (std::size_t i = from; i < to; i += 16) {
        __m128i low = _mm_setzero_si128();
        __m128i high = _mm_setzero_si128();
        for (int p = 0; p < Pairs; ++p) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[2 * p] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[2 * p + 1] + i));
            low = _mm_add_epi16(
                low, _mm_maddubs_epi16(pair[p], _mm_xor_si128(_mm_unpacklo_epi8(a, b), flip)));
            high = _mm_add_epi16(
                high, _mm_maddubs_epi16(pair[p], _mm_xor_si128(_mm_unpackhi_epi8(a, b), flip)));
        }
        const __m128i packed =
            _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(low, bias), kWeightBits),
                             _mm_srli_epi16(_mm_add_epi16(high, bias), kWeightBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_setzero_si128())) != 0xFFFF) {
            local.note(i, 16);
        }
    }
    found = local;
}

// 32 bytes at a time; returns where it stopped (the rest is less than 32 bytes).
template <int Pairs>
__attribute__((target("avx2"))) std::size_t rowPairsAvx2(const uchar* const* rows,
                                                         const std::int16_t* weights,
                                                         std::size_t to, std::uint8_t* out,
                                                         Found& found) {
    const std::array<short, Pairs> pairs = bytePairs<Pairs>(weights);
    __m256i pair[Pairs];
    const uchar* row[2 * Pairs];
    for (int p = 0; p < Pairs; ++p) {
        pair[p] = _mm256_set1_epi16(pairs[static_cast<std::size_t>(p)]);
        row[2 * p] = rows[2 * p];
        row[2 * p + 1] = rows[2 * p + 1];
    }
    const __m256i bias = _mm256_set1_epi16(kBias);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    Found local = found;
    std::size_t i = 0;
    for (; i + 32 <= to; i += 32) {
        __m256i a[Pairs];
        __m256i b[Pairs];
        __m256i any = _mm256_setzero_si256();
        for (int p = 0; p < Pairs; ++p) {
            a[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[2 * p] + i));
            b[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[2 * p + 1] + i));
            any = _mm256_or_si256(any, _mm256_or_si256(a[p], b[p]));
        }
        if (_mm256_testz_si256(any, any)) {
            // Around the pet the canvas is transparent: nothing to weigh.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), any);
            continue;
        }
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        for (int p = 0; p < Pairs; ++p) {
            low = _mm256_add_epi16(
                low, _mm256_maddubs_epi16(
                         pair[p], _mm256_xor_si256(_mm256_unpacklo_epi8(a[p], b[p]), flip)));
            high = _mm256_add_epi16(
                high, _mm256_maddubs_epi16(
                          pair[p], _mm256_xor_si256(_mm256_unpackhi_epi8(a[p], b[p]), flip)));
        }
        // Unpacking and packing both stay inside 128-bit lanes: the bytes come back in order.
        const __m256i packed =
            _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, bias), kWeightBits),
                                _mm256_srli_epi16(_mm256_add_epi16(high, bias), kWeightBits));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
        if (!_mm256_testz_si256(packed, packed)) {
            local.note(i, 32);
        }
    }
    found = local;
    return i;
}

template <bool Avx2>
ByteSpan weighRows(const uchar* const* rows, const std::int16_t* weights, int count,
                   std::size_t bytes, std::uint8_t* out) {
    assert(count % 2 == 0 && count <= kMaxRowTaps);
    const std::size_t whole = bytes / 16 * 16;
    Found found{bytes, 0};
    const auto run = [&](auto pairs) {
        constexpr int kPairs = decltype(pairs)::value;
        std::size_t from = 0;
        if constexpr (Avx2) {
            from = rowPairsAvx2<kPairs>(rows, weights, whole, out, found);
        }
        rowPairsSsse3<kPairs>(rows, weights, from, whole, out, found);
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
            found.note(whole + tail.begin, tail.end - tail.begin);
        }
    }
    return found.begin < found.end ? ByteSpan{found.begin, found.end} : ByteSpan{};
}

// The sums of one pixel's taps: lanes 0-3 (b g r a) of taps 0-1, 4-7 of taps 2-3, of every
// chunk added up.
__attribute__((target("ssse3"), always_inline)) inline __m128i tapSums(const std::uint8_t* p,
                                                                       const std::uint8_t* weights,
                                                                       std::size_t chunkStride,
                                                                       int chunks) {
    // b0 b1 g0 g1 r0 r1 a0 a1 b2 b3 g2 g3 r2 r3 a2 a3 from four BGRA pixels.
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i sum = _mm_setzero_si128();
    for (int c = 0; c < chunks; ++c) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c * 16));
        const __m128i w = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(weights + static_cast<std::size_t>(c) * chunkStride));
        const __m128i flipped = _mm_xor_si128(_mm_shuffle_epi8(pixels, interleave), flip);
        sum = _mm_add_epi16(sum, _mm_maddubs_epi16(w, flipped));
    }
    return sum;
}

// Whether pixels first..last read only bytes outside `nonZero`. Offsets run one way along a
// row (backwards when mirrored), so the two ends bound the others.
inline bool readsOnlyZeros(const ColumnPlan& plan, std::size_t first, std::size_t last,
                           ByteSpan nonZero) {
    const auto a = static_cast<std::size_t>(plan.offset[first]);
    const auto b = static_cast<std::size_t>(plan.offset[last]);
    const std::size_t to = std::max(a, b) + static_cast<std::size_t>(plan.maxTaps) * 4;
    return to <= nonZero.begin || std::min(a, b) >= nonZero.end;
}

// Pixels `from` to the end of the row.
__attribute__((target("ssse3"))) void columnsSsse3(const std::uint8_t* row, ByteSpan nonZero,
                                                   const ColumnPlan& plan, std::size_t from,
                                                   std::uint32_t* out) {
    const auto n = static_cast<std::size_t>(plan.pixels);
    const std::size_t chunkStride = n * 16;
    const std::uint8_t* weights = plan.weightBytes.data();
    const __m128i bias = _mm_set1_epi16(kBias);
    std::size_t x = from;
    for (; x + 1 < n; x += 2) {
        if (readsOnlyZeros(plan, x, x + 1, nonZero)) {
            out[x] = 0;
            out[x + 1] = 0;
            continue;
        }
        const __m128i a = tapSums(row + plan.offset[x], weights + x * 16, chunkStride, plan.chunks);
        const __m128i b =
            tapSums(row + plan.offset[x + 1], weights + (x + 1) * 16, chunkStride, plan.chunks);
        __m128i both = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        both = _mm_srli_epi16(_mm_add_epi16(both, bias), kWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(both, both));
    }
    if (x < n) {
        const __m128i a = tapSums(row + plan.offset[x], weights + x * 16, chunkStride, plan.chunks);
        __m128i one = _mm_add_epi16(a, _mm_srli_si128(a, 8));
        one = _mm_srli_epi16(_mm_add_epi16(one, bias), kWeightBits);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(one, one));
        std::memcpy(out + x, &pixel, 4);
    }
}

void weighColumnsSsse3(const std::uint8_t* row, ByteSpan nonZero, const ColumnPlan& plan,
                       std::uint32_t* out) {
    columnsSsse3(row, nonZero, plan, 0, out);
}

// The tap sums of pixels x (low lane) and x + 1 (high lane), in each lane's low half.
template <int Chunks>
__attribute__((target("avx2"), always_inline)) inline __m256i pairSums(const std::uint8_t* row,
                                                                       const int* offset,
                                                                       const std::uint8_t* weights,
                                                                       std::size_t n,
                                                                       std::size_t x) {
    const __m256i interleave =
        _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3,
                         7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i sum = _mm256_setzero_si256();
    for (int c = 0; c < Chunks; ++c) {
        const __m256i pixels =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + offset[x + 1] + c * 16),
                                reinterpret_cast<const __m128i*>(row + offset[x] + c * 16));
        const __m256i w = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(weights + (static_cast<std::size_t>(c) * n + x) * 16));
        const __m256i flipped = _mm256_xor_si256(_mm256_shuffle_epi8(pixels, interleave), flip);
        sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(w, flipped));
    }
    return _mm256_add_epi16(sum, _mm256_srli_si256(sum, 8));
}

// Four pixels at a time; the last few the SSSE3 way.
template <int Chunks>
__attribute__((target("avx2"))) void columnsAvx2(const std::uint8_t* row, ByteSpan nonZero,
                                                 const ColumnPlan& plan, std::uint32_t* out) {
    const auto n = static_cast<std::size_t>(plan.pixels);
    const int* offset = plan.offset.data();
    const std::uint8_t* weights = plan.weightBytes.data();
    const __m256i bias = _mm256_set1_epi16(kBias);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        if (readsOnlyZeros(plan, x, x + 3, nonZero)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_setzero_si128());
            continue;
        }
        // Lanes (x, x + 2) and (x + 1, x + 3); the permutation puts the pixels in order.
        __m256i four = _mm256_unpacklo_epi64(pairSums<Chunks>(row, offset, weights, n, x),
                                             pairSums<Chunks>(row, offset, weights, n, x + 2));
        four = _mm256_srli_epi16(_mm256_add_epi16(four, bias), kWeightBits);
        four = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(four, four), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(four));
    }
    if (x < n) {
        columnsSsse3(row, nonZero, plan, x, out);
    }
}

// Shrinking by up to 3 needs one chunk of taps, by up to 7 two.
void weighColumnsAvx2(const std::uint8_t* row, ByteSpan nonZero, const ColumnPlan& plan,
                      std::uint32_t* out) {
    switch (plan.chunks) {
        case 1:
            columnsAvx2<1>(row, nonZero, plan, out);
            break;
        case 2:
            columnsAvx2<2>(row, nonZero, plan, out);
            break;
        default:
            columnsSsse3(row, nonZero, plan, 0, out);
            break;
    }
}

}  // namespace

Kernels bestKernels() {
    static const Kernels best = [] {
        if (!__builtin_cpu_supports("ssse3")) {
            return portableKernels();
        }
        const bool avx2 = __builtin_cpu_supports("avx2");
        return avx2 ? Kernels{&weighRows<true>, &weighColumnsAvx2, true}
                    : Kernels{&weighRows<false>, &weighColumnsSsse3, true};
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
