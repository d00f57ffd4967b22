#pragma once

// The two passes of the region scaler, shared by its portable and SIMD versions so that
// every version computes the same integers. Internal to region_scaler.cpp and its x86
// kernels.
//
// Both passes are weighted sums rounded to 8 bits: first the canvas rows that make up one
// target row, byte by byte, into a row of bytes; then the columns of that row that make up
// each target pixel. Weights are 8-bit fixed point summing to kOne, as precise as Qt's own
// smooth scaling: every exact area average is met within about one level. The SIMD passes
// multiply weights (unsigned bytes) by pixels moved into signed bytes (x - 128) with SSSE3's
// multiply-add; as a pair of weights never adds up to more than kOne, no 16-bit sum
// saturates, and adding 128 * kOne back gives the exact sum.

#include "ui/region_scaler.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kibbo::ui::scaler {

constexpr int kWeightBits = 8;
constexpr int kOne = 1 << kWeightBits;
constexpr int kRound = kOne / 2;
constexpr int kMaxRowTaps = 8;  // SIMD row pass; a row of a shrunk canvas has fewer
constexpr int kChunk = 4;       // column taps per 16-byte load

// Bytes [begin, end) of a weighed row that may be non-zero.
struct ByteSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The column pass of one target row, in output order (a mirrored row is already flipped).
struct ColumnPlan {
    int pixels = 0;
    int maxTaps = 0;
    int chunks = 0;                         // ceil(maxTaps / kChunk)
    std::vector<int> offset;                // per pixel: first byte it reads in the row
    std::vector<int> count;                 // per pixel: its taps
    std::vector<std::int16_t> weights;      // per pixel: maxTaps weights, zero-padded
    std::vector<std::uint8_t> weightBytes;  // [chunk][pixel]: 16 bytes, see columnPlan
};

inline std::uint8_t rounded(int sum) {
    return static_cast<std::uint8_t>((sum + kRound) >> kWeightBits);
}

// out[i] = rounded(sum of rows[k][i] * weights[k]); returns where out may be non-zero.
using WeighRows = ByteSpan (*)(const uchar* const* rows, const std::int16_t* weights, int count,
                               std::size_t bytes, std::uint8_t* out);
// One target row of pixels from a weighed row; pixels that read only outside `nonZero` are
// 0. `row` is readable up to the widest pixel's offset + chunks * 16 bytes.
using WeighColumns = void (*)(const std::uint8_t* row, ByteSpan nonZero, const ColumnPlan& plan,
                              std::uint32_t* out);

struct Kernels {
    WeighRows rows = nullptr;
    WeighColumns columns = nullptr;
    bool needsByteWeights = false;  // every weight < kOne, rows of at most kMaxRowTaps taps
};

Kernels portableKernels();
// The fastest the processor runs; the portable ones when nothing better is built.
Kernels bestKernels();

// scaleRegion with the given passes (for tests: every version must give the same pixels).
void scaleRegionWith(Kernels kernels, const CanvasPixels& canvas, QSize target, QRect part,
                     bool mirrored, ScaledPixels out);

ByteSpan weighRowsPortable(const uchar* const* rows, const std::int16_t* weights, int count,
                           std::size_t bytes, std::uint8_t* out);

}  // namespace kibbo::ui::scaler
