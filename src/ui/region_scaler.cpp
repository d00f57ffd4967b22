#include "ui/region_scaler.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/region_scaler_kernels.h"

namespace kibbo::ui {
namespace scaler {

ByteSpan weighRowsPortable(const uchar* const* rows, const std::int16_t* weights, int count,
                           std::size_t bytes, std::uint8_t* out) {
    ByteSpan span{bytes, 0};
    for (std::size_t i = 0; i < bytes; ++i) {
        int sum = 0;
        for (int k = 0; k < count; ++k) {
            sum += rows[k][i] * weights[k];
        }
        out[i] = rounded(sum);
        if (out[i] != 0) {
            span.begin = std::min(span.begin, i);
            span.end = i + 1;
        }
    }
    return span.begin < span.end ? span : ByteSpan{};
}

namespace {

void weighColumnsPortable(const std::uint8_t* row, ByteSpan, const ColumnPlan& plan,
                          std::uint32_t* out) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(plan.pixels); ++x) {
        const std::uint8_t* p = row + plan.offset[x];
        const std::int16_t* w = &plan.weights[x * static_cast<std::size_t>(plan.maxTaps)];
        std::array<int, 4> sum{};
        for (int k = 0; k < plan.count[x]; ++k, p += 4) {
            for (std::size_t c = 0; c < 4; ++c) {
                sum[c] += p[c] * w[k];
            }
        }
        const std::uint8_t pixel[4] = {rounded(sum[0]), rounded(sum[1]), rounded(sum[2]),
                                       rounded(sum[3])};
        std::memcpy(out + x, pixel, 4);
    }
}

}  // namespace

Kernels portableKernels() {
    return Kernels{&weighRowsPortable, &weighColumnsPortable, false};
}

}  // namespace scaler

namespace {

using namespace scaler;

// Which canvas pixels make up each target pixel of [from, to) along one axis.
struct AxisTaps {
    int maxTaps = 0;
    int maxWeight = 0;
    std::vector<int> first;             // per target pixel: its first canvas pixel
    std::vector<int> count;             // per target pixel: how many canvas pixels
    std::vector<std::int16_t> weights;  // per target pixel: maxTaps weights, zero-padded
};

AxisTaps axisTaps(int source, int target, int from, int to) {
    // Lengths in 1/target canvas pixels: target pixel t covers [t * source, (t + 1) * source)
    // and canvas pixel s covers [s * target, (s + 1) * target).
    AxisTaps taps;
    taps.maxTaps = (source + target - 1) / target + 1;
    const auto n = static_cast<std::size_t>(to - from);
    const auto stride = static_cast<std::size_t>(taps.maxTaps);
    taps.first.resize(n);
    taps.count.resize(n);
    taps.weights.assign(n * stride, 0);
    for (int t = from; t < to; ++t) {
        const std::int64_t lo = std::int64_t{t} * source;
        const std::int64_t hi = lo + source;
        const auto i = static_cast<std::size_t>(t - from);
        const auto first = static_cast<int>(lo / target);
        std::int16_t* w = &taps.weights[i * stride];
        std::int64_t covered = 0;
        std::int64_t previous = 0;
        int k = 0;
        for (std::int64_t s = first; s * target < hi; ++s, ++k) {
            assert(k < taps.maxTaps);
            covered += std::min(hi, (s + 1) * target) - std::max(lo, s * target);
            // Rounded running sums: the weights add up to exactly kOne.
            const std::int64_t upTo = (covered * kOne * 2 + source) / (2 * std::int64_t{source});
            w[k] = static_cast<std::int16_t>(upTo - previous);
            taps.maxWeight = std::max<int>(taps.maxWeight, w[k]);
            previous = upTo;
        }
        taps.first[i] = first;
        taps.count[i] = k;
    }
    return taps;
}

// The column pass of the target row, in output order, reading a weighed row that starts at
// canvas column `firstColumn`.
ColumnPlan columnPlan(const AxisTaps& columns, int firstColumn, bool mirrored) {
    ColumnPlan plan;
    plan.pixels = static_cast<int>(columns.first.size());
    plan.maxTaps = columns.maxTaps;
    plan.chunks = (columns.maxTaps + kChunk - 1) / kChunk;
    const auto n = static_cast<std::size_t>(plan.pixels);
    const auto taps = static_cast<std::size_t>(plan.maxTaps);
    plan.offset.resize(n);
    plan.count.resize(n);
    plan.weights.resize(n * taps);
    // Per chunk of four taps and pixel: the pairs (w0 w1) x 4 then (w2 w3) x 4, matching
    // the byte order the SIMD pass shuffles the pixels into.
    plan.weightBytes.assign(static_cast<std::size_t>(plan.chunks) * n * 16, 0);
    for (std::size_t x = 0; x < n; ++x) {
        const std::size_t from = mirrored ? n - 1 - x : x;
        plan.offset[x] = (columns.first[from] - firstColumn) * 4;
        plan.count[x] = columns.count[from];
        const std::int16_t* w = &columns.weights[from * taps];
        std::copy(w, w + taps, &plan.weights[x * taps]);
        for (int k = 0; k < plan.count[x]; ++k) {
            const auto chunk = static_cast<std::size_t>(k / kChunk);
            const int pair = (k % kChunk) / 2, odd = k % 2;
            std::uint8_t* bytes = &plan.weightBytes[(chunk * n + x) * 16];
            for (int c = 0; c < 4; ++c) {
                bytes[pair * 8 + c * 2 + odd] = static_cast<std::uint8_t>(w[k]);
            }
        }
    }
    return plan;
}

}  // namespace

QRect scaledRect(QSize canvas, QSize target, QRect canvasRect) {
    const QRect inside = canvasRect & QRect(QPoint(), canvas);
    if (inside.isEmpty() || target.isEmpty()) {
        return {};
    }
    const auto down = [](int at, int to, int from) {
        return static_cast<int>(std::int64_t{at} * to / from);
    };
    const auto up = [](int at, int to, int from) {
        return static_cast<int>((std::int64_t{at} * to + from - 1) / from);
    };
    const int left = down(inside.left(), target.width(), canvas.width());
    const int top = down(inside.top(), target.height(), canvas.height());
    const int right = up(inside.right() + 1, target.width(), canvas.width());
    const int bottom = up(inside.bottom() + 1, target.height(), canvas.height());
    return QRect(left, top, right - left, bottom - top);
}

QRect mirroredRect(QRect rect, int width) {
    return QRect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
}

void scaleRegion(const CanvasPixels& canvas, QSize target, QRect part, bool mirrored,
                 ScaledPixels out) {
    scaleRegionWith(bestKernels(), canvas, target, part, mirrored, out);
}

void scaleRegion(const CanvasPixels& canvas, QSize target, QRect part, bool mirrored, QImage& out) {
    part &= QRect(QPoint(), target);
    if (part.isEmpty() || canvas.data == nullptr || canvas.size.isEmpty()) {
        out = QImage();
        return;
    }
    if (out.size() != part.size() || out.format() != QImage::Format_ARGB32_Premultiplied) {
        out = QImage(part.size(), QImage::Format_ARGB32_Premultiplied);
    }
    scaleRegion(canvas, target, part, mirrored, ScaledPixels{out.bits(), out.bytesPerLine()});
}

void scaler::scaleRegionWith(Kernels kernels, const CanvasPixels& canvas, QSize target, QRect part,
                             bool mirrored, ScaledPixels out) {
    if (part.isEmpty() || canvas.data == nullptr || canvas.size.isEmpty() ||
        !QRect(QPoint(), target).contains(part)) {
        return;
    }
    const AxisTaps columns =
        axisTaps(canvas.size.width(), target.width(), part.left(), part.right() + 1);
    const AxisTaps rows =
        axisTaps(canvas.size.height(), target.height(), part.top(), part.bottom() + 1);
    if (kernels.needsByteWeights &&
        (columns.maxWeight >= kOne || rows.maxWeight >= kOne || rows.maxTaps > kMaxRowTaps)) {
        kernels = portableKernels();  // growing, or nearly the same size
    }
    const int firstColumn = columns.first.front();
    const int endColumn = columns.first.back() + columns.count.back();
    const auto bytes = static_cast<std::size_t>(endColumn - firstColumn) * 4;
    const ColumnPlan plan = columnPlan(columns, firstColumn, mirrored);
    // One weighed row, padded for the widest read of the column pass.
    std::vector<std::uint8_t> weighed(bytes + static_cast<std::size_t>(plan.chunks) * 16, 0);
    std::array<const uchar*, kMaxRowTaps> tapRows{};
    std::vector<const uchar*> manyRows;  // portable rows of more than kMaxRowTaps taps
    uchar* outRow = out.data;
    for (std::size_t y = 0; y < static_cast<std::size_t>(part.height());
         ++y, outRow += out.bytesPerRow) {
        int count = rows.count[y];
        const uchar** taps = tapRows.data();
        if (count > kMaxRowTaps) {
            manyRows.resize(static_cast<std::size_t>(count));
            taps = manyRows.data();
        }
        for (int k = 0; k < count; ++k) {
            taps[k] = canvas.data + static_cast<qsizetype>(rows.first[y] + k) * canvas.bytesPerRow +
                      static_cast<qsizetype>(firstColumn) * 4;
        }
        const std::int16_t* weights = &rows.weights[y * static_cast<std::size_t>(rows.maxTaps)];
        std::array<std::int16_t, kMaxRowTaps> evenWeights{};
        if (kernels.needsByteWeights && count % 2 != 0) {
            // An odd tap count gets a zero-weight tap: the SIMD pass takes rows in pairs.
            std::copy(weights, weights + count, evenWeights.begin());
            taps[count] = taps[0];
            weights = evenWeights.data();
            ++count;
        }
        // The canvas rows of the next target row: short rows far apart defeat the hardware's
        // prefetching, and waiting for memory costs more than the arithmetic.
        if (y + 1 < rows.first.size()) {
            for (int k = 0; k < rows.count[y + 1]; ++k) {
                const uchar* ahead =
                    canvas.data +
                    static_cast<qsizetype>(rows.first[y + 1] + k) * canvas.bytesPerRow +
                    static_cast<qsizetype>(firstColumn) * 4;
                for (std::size_t at = 0; at < bytes; at += 64) {
                    __builtin_prefetch(ahead + at);
                }
            }
        }
        const ByteSpan nonZero = kernels.rows(taps, weights, count, bytes, weighed.data());
        kernels.columns(weighed.data(), nonZero, plan, reinterpret_cast<std::uint32_t*>(outRow));
    }
}

}  // namespace kibbo::ui
