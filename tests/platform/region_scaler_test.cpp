#include "ui/region_scaler.h"

#include "ui/region_scaler_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace kibbo::ui {
namespace {

// A premultiplied canvas, rows padded, with random pixels inside `region` only.
struct Canvas {
    QSize size;
    qsizetype bytesPerRow;
    std::vector<uchar> bytes;

    Canvas(QSize s, QRect region, unsigned seed)
        : size(s), bytesPerRow(s.width() * 4 + 24), bytes(bytesPerRow * s.height(), 0) {
        std::mt19937 random(seed);
        for (int y = region.top(); y <= region.bottom(); ++y) {
            for (int x = region.left(); x <= region.right(); ++x) {
                uchar* p = &bytes[y * bytesPerRow + x * 4];
                // Mostly opaque or clear, some in between: a keyed pet's alpha.
                const int roll = static_cast<int>(random() % 4);
                const int alpha = roll == 0   ? 0
                                  : roll == 1 ? static_cast<int>(random() % 256)
                                              : 255;
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<uchar>(random() % (alpha + 1));
                }
                p[3] = static_cast<uchar>(alpha);
            }
        }
    }
    CanvasPixels pixels() const { return {bytes.data(), size, bytesPerRow}; }
    int at(int x, int y, int c) const { return bytes[y * bytesPerRow + x * 4 + c]; }
};

// How much of canvas pixel s target pixel t covers, as a fraction of t, along one axis.
double coverage(int s, int t, int source, int target) {
    const double scale = static_cast<double>(source) / target;
    const double lo = std::max<double>(s, t * scale), hi = std::min<double>(s + 1, (t + 1) * scale);
    return std::max(0.0, hi - lo) / scale;
}

// The canvas pixels target pixel t covers along one axis: [first, end).
std::pair<int, int> covered(int t, int source, int target) {
    const int first = static_cast<int>(std::floor(static_cast<double>(t) * source / target));
    const int end = static_cast<int>(std::ceil(static_cast<double>(t + 1) * source / target));
    return {first, std::min(end, source)};
}

// The exact area average of target pixel (x, y), channel c.
double exactPixel(const Canvas& canvas, QSize target, int x, int y, int c) {
    const int w = canvas.size.width(), h = canvas.size.height();
    const auto [top, bottom] = covered(y, h, target.height());
    const auto [left, right] = covered(x, w, target.width());
    double sum = 0;
    for (int t = top; t < bottom; ++t) {
        for (int s = left; s < right; ++s) {
            sum += coverage(s, x, w, target.width()) * coverage(t, y, h, target.height()) *
                   canvas.at(s, t, c);
        }
    }
    return sum;
}

QRgb pixelOf(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

struct MapCase {
    QSize canvas, target;
    QRect canvasRect, expected;
};

TEST(RegionScaler, ScaledRectCoversEveryTargetPixelTheRectReaches) {
    const MapCase cases[] = {
        // 960 -> 360: x 128 to 762 reaches 48 (exactly) to 285.75, so up to 286.
        {{960, 960}, {360, 360}, {128, 126, 634, 786}, {48, 47, 238, 295}},
        {{960, 960}, {360, 360}, {0, 0, 960, 960}, {0, 0, 360, 360}},
        {{960, 960}, {360, 360}, {959, 959, 1, 1}, {359, 359, 1, 1}},
        {{960, 960}, {360, 360}, {900, 900, 500, 500}, {337, 337, 23, 23}},  // clipped
        {{960, 960}, {270, 200}, {8, 24, 16, 24}, {2, 5, 5, 5}},
        {{960, 960}, {360, 360}, {10, 10, 0, 5}, {}},
        {{960, 960}, {0, 0}, {10, 10, 5, 5}, {}},
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(scaledRect(c.canvas, c.target, c.canvasRect), c.expected)
            << c.canvasRect.x() << "," << c.canvasRect.y() << " to " << c.target.width();
    }
    EXPECT_EQ(mirroredRect(QRect(10, 4, 30, 7), 100), QRect(60, 4, 30, 7));
}

struct ScaleCase {
    const char* name;
    QSize canvas, target;
    QRect region;
};

class RegionScaling : public testing::TestWithParam<ScaleCase> {};

// The part is computed on the whole canvas's grid: scaling only the region gives exactly
// the pixels scaling everything gives (so frames with other regions do not jitter), and
// those are the exact area averages, give or take the rounding of two 8-bit passes.
TEST_P(RegionScaling, MatchesTheWholeScaleAndTheExactAverage) {
    const ScaleCase& c = GetParam();
    const Canvas canvas(c.canvas, c.region, 7);
    const QRect whole(QPoint(), c.target);
    const QRect part = scaledRect(c.canvas, c.target, c.region);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as is");
        QImage all, some;
        scaleRegion(canvas.pixels(), c.target, whole, mirrored, all);
        scaleRegion(canvas.pixels(), c.target, part, mirrored, some);
        ASSERT_EQ(all.size(), c.target);
        const QRect at = mirrored ? mirroredRect(part, c.target.width()) : part;
        EXPECT_EQ(some, all.copy(at));
        int largest = 0;
        for (int y = 0; y < c.target.height(); ++y) {
            for (int x = 0; x < c.target.width(); ++x) {
                const QRgb got = pixelOf(all, mirrored ? c.target.width() - 1 - x : x, y);
                const int channels[4] = {qBlue(got), qGreen(got), qRed(got), qAlpha(got)};
                for (int ch = 0; ch < 4; ++ch) {
                    const double want = exactPixel(canvas, c.target, x, y, ch);
                    largest = std::max(largest,
                                       static_cast<int>(std::ceil(std::abs(channels[ch] - want))));
                }
                ASSERT_LE(std::max({qRed(got), qGreen(got), qBlue(got)}), qAlpha(got))
                    << "premultiplied " << x << "," << y;
                if (!at.contains(mirrored ? c.target.width() - 1 - x : x, y)) {
                    ASSERT_EQ(got, 0u) << "outside the part " << x << "," << y;
                }
            }
        }
        EXPECT_LE(largest, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegionScaling,
    testing::Values(
        // The pet sizes' ratios to a 960 canvas, on a small canvas.
        ScaleCase{"EightToThree", {96, 96}, {36, 36}, {13, 12, 63, 78}},
        ScaleCase{"ThirtyTwoToNine", {128, 128}, {36, 36}, {20, 5, 70, 100}},
        ScaleCase{"TwentyFourToFive", {96, 96}, {20, 20}, {30, 30, 40, 40}},
        ScaleCase{"NotSquareAndOdd", {101, 77}, {23, 31}, {3, 0, 98, 77}},
        ScaleCase{"RegionAtTheRightEdge", {90, 60}, {33, 22}, {61, 10, 29, 50}},
        ScaleCase{"AlmostTheSameSize", {64, 64}, {61, 60}, {5, 5, 50, 50}},
        ScaleCase{"Growing", {16, 16}, {40, 37}, {2, 3, 11, 9}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// The processor's SIMD passes give exactly the portable passes' pixels: the offsets, tails,
// padding taps and zero skipping of the fast paths change no value.
TEST(RegionScaler, TheFastPassesGiveThePortablePixels) {
    struct Case {
        QSize canvas, target;
        QRect region;
    };
    const Case cases[] = {
        {{960, 960}, {360, 360}, {128, 126, 634, 786}},  // a pet frame at the large size
        {{960, 960}, {270, 270}, {0, 0, 960, 960}},
        {{960, 960}, {200, 200}, {331, 40, 617, 900}},  // up to the right edge
        {{250, 180}, {37, 53}, {1, 2, 247, 171}},       // up to eight taps a column
        {{97, 101}, {96, 100}, {0, 0, 97, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << " -> " << c.target.width());
        const Canvas canvas(c.canvas, c.region, 3);
        const QRect part = scaledRect(c.canvas, c.target, c.region);
        for (bool mirrored : {false, true}) {
            QImage fast(part.size(), QImage::Format_ARGB32_Premultiplied);
            QImage portable(part.size(), QImage::Format_ARGB32_Premultiplied);
            scaler::scaleRegionWith(scaler::bestKernels(), canvas.pixels(), c.target, part,
                                    mirrored, {fast.bits(), fast.bytesPerLine()});
            scaler::scaleRegionWith(scaler::portableKernels(), canvas.pixels(), c.target, part,
                                    mirrored, {portable.bits(), portable.bytesPerLine()});
            EXPECT_EQ(fast, portable) << (mirrored ? "mirrored" : "as is");
        }
    }
}

TEST(RegionScaler, NothingToScaleGivesANullImage) {
    const Canvas canvas({8, 8}, {0, 0, 8, 8}, 1);
    QImage out(4, 4, QImage::Format_ARGB32_Premultiplied);
    scaleRegion(canvas.pixels(), {4, 4}, QRect(), false, out);
    EXPECT_TRUE(out.isNull());
    out = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    scaleRegion(canvas.pixels(), {4, 4}, QRect(5, 5, 3, 3), false, out);
    EXPECT_TRUE(out.isNull()) << "outside the target";
}

}  // namespace
}  // namespace kibbo::ui
