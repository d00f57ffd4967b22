// HitMask: one alpha sample per 4 x 4 block, and the hit test's boundaries.

#include "frame_source/hit_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using seethru::frame_source::HitMask;

// An RGBA canvas whose alpha at (x, y) is 10 * y + x: every pixel tells where it is.
std::vector<std::uint8_t> NumberedCanvas(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> canvas(std::size_t{width} * height * 4, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            canvas[(std::size_t{y} * width + x) * 4 + 3] = static_cast<std::uint8_t>(10 * y + x);
        }
    }
    return canvas;
}

TEST(HitMask, TenByTenCanvasSamplesTheTopLeftOfEachBlock) {
    const auto canvas = NumberedCanvas(10, 10);
    HitMask mask;
    mask.Capture(canvas.data(), 10, 10, 4);
    ASSERT_EQ(mask.columns(), 3u);
    ASSERT_EQ(mask.rows(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        for (std::uint32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(mask.cell(i, j), 10 * (4 * i) + 4 * j) << i << "," << j;
        }
    }
}

TEST(HitMask, NothingToSampleEmptiesTheMask) {
    const auto canvas = NumberedCanvas(8, 8);
    struct Case {
        const std::uint8_t* pixels;
        std::uint32_t width, height, step;
    };
    for (const Case& c : {Case{nullptr, 8, 8, 4}, Case{canvas.data(), 0, 8, 4},
                          Case{canvas.data(), 8, 0, 4}, Case{canvas.data(), 8, 8, 0}}) {
        HitMask mask;
        mask.Capture(canvas.data(), 8, 8, 4);
        mask.Capture(c.pixels, c.width, c.height, c.step);
        EXPECT_TRUE(mask.empty());
        EXPECT_EQ(mask.columns(), 0u);
        EXPECT_FALSE(mask.OpaqueAt(0.5, 0.5, 1.0, 0));
    }
}

// Sampling only inside the part that can be non-zero, from rows with padding, gives the mask
// a full capture gives, and leaves no cell of an earlier capture behind.
TEST(HitMask, CaptureInsideTheNonZeroPartEqualsTheFullCapture) {
    struct Case {
        std::uint32_t x, y, width, height, step;
    };
    const Case cases[] = {
        {0, 0, 11, 9, 4},  {3, 2, 5, 4, 4},
        {4, 4, 4, 4, 4},   {10, 8, 1, 1, 4},
        {5, 1, 3, 7, 3},   {0, 0, 1, 1, 1},
        {2, 3, 0, 4, 4},   {7, 5, 100, 100, 4},
        {1, 1, 9, 7, 100}, {0, 0, 11, 9, 4000000000u},
    };
    const std::uint32_t width = 11, height = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height
                                        << " step " << c.step);
        const seethru::CanvasRect rect{c.x, c.y, c.width, c.height};
        std::vector<std::uint8_t> canvas = NumberedCanvas(width, height);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                if (rect.intersected({x, y, 1, 1}).empty()) {
                    canvas[(std::size_t{y} * width + x) * 4 + 3] = 0;
                }
            }
        }
        const std::size_t padded = width * 4 + 12;
        std::vector<std::uint8_t> rows(padded * height, 0xEE);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::copy_n(&canvas[y * width * 4], width * 4, &rows[y * padded]);
        }
        HitMask full, inside;
        full.Capture(canvas.data(), width, height, c.step);
        inside.Capture(NumberedCanvas(width, height).data(), width, height, c.step);
        inside.Capture(rows.data(), width, height, padded, c.step, rect);
        ASSERT_EQ(inside.columns(), full.columns());
        ASSERT_EQ(inside.rows(), full.rows());
        for (std::uint32_t i = 0; i < full.rows(); ++i) {
            for (std::uint32_t j = 0; j < full.columns(); ++j) {
                EXPECT_EQ(inside.cell(i, j), full.cell(i, j)) << i << "," << j;
            }
        }
    }
}

// A 4 x 4 mask (a 16 x 16 canvas) that is transparent except for two cells:
// (row 3, column 3) with alpha 32 and (row 0, column 1) with alpha 31.
HitMask TwoCellMask() {
    std::vector<std::uint8_t> canvas(16 * 16 * 4, 0);
    canvas[(12 * 16 + 12) * 4 + 3] = 32;
    canvas[(0 * 16 + 4) * 4 + 3] = 31;
    HitMask mask;
    mask.Capture(canvas.data(), 16, 16, 4);
    return mask;
}

struct OpaqueCase {
    const char* name;
    double u, v, radius;
    bool expected;
};

class HitMaskOpaqueAt : public testing::TestWithParam<OpaqueCase> {};

TEST_P(HitMaskOpaqueAt, Answers) {
    const OpaqueCase& c = GetParam();
    EXPECT_EQ(TwoCellMask().OpaqueAt(c.u, c.v, c.radius, 32), c.expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, HitMaskOpaqueAt,
    testing::Values(OpaqueCase{"BottomRightCornerIsTheLastCell", 1.0, 1.0, 0.0, true},
                    OpaqueCase{"InsideTheOpaqueCell", 0.80, 0.80, 0.0, true},
                    OpaqueCase{"JustLeftOfTheOpaqueCell", 0.7499, 0.80, 0.0, false},
                    OpaqueCase{"JustAboveTheOpaqueCell", 0.80, 0.7499, 0.0, false},
                    OpaqueCase{"UPastOne", 1.0001, 1.0, 0.0, false},
                    OpaqueCase{"VPastOne", 1.0, 1.0001, 0.0, false},
                    OpaqueCase{"UBelowZero", -0.0001, 0.5, 1.0, false},
                    OpaqueCase{"VBelowZero", 0.5, -0.0001, 1.0, false},
                    OpaqueCase{"UNotANumber", kNaN, 0.5, 1.0, false},
                    OpaqueCase{"VNotANumber", 0.5, kNaN, 1.0, false},
                    OpaqueCase{"Alpha31NeverCounts", 0.30, 0.10, 0.0, false},
                    OpaqueCase{"Alpha31NeverCountsEvenNearby", 0.30, 0.10, 0.1, false},
                    // From the centre of cell (2, 2) the centre of (3, 3) is sqrt(2) cells away:
                    // r = 0.25 * 4 = 1 cell, r^2 + 0.5 = 1.5 >= 2? no.
                    OpaqueCase{"RadiusOfOneCellMissesTheDiagonal", 0.625, 0.625, 0.25, false},
                    // r = 0.3 * 4 = 1.2 cells: 1.44 + 0.5 = 1.94 < 2, still a miss.
                    OpaqueCase{"RadiusJustShortOfTheDiagonal", 0.625, 0.625, 0.3, false},
                    // r = 0.31 * 4 = 1.24: 1.5376 + 0.5 = 2.04 >= 2, a hit.
                    OpaqueCase{"RadiusReachingTheDiagonal", 0.625, 0.625, 0.31, true},
                    OpaqueCase{"NegativeRadiusIsZero", 0.625, 0.625, -5.0, false},
                    OpaqueCase{"HugeRadiusCoversEverything", 0.0, 0.0, 1e300, true}),
    [](const testing::TestParamInfo<OpaqueCase>& info) { return info.param.name; });

TEST(HitMask, EmptyMaskIsNeverOpaque) {
    EXPECT_FALSE(HitMask().OpaqueAt(0.5, 0.5, 0.0, 0));
}

// Packed at a threshold, a mask answers hit tests at that threshold as before, also when
// unpacked over a mask that had other cells written, packs again to the same bits, and
// leaves nothing behind for the next capture; a packing of another size is refused.
TEST(HitMask, APackedMaskAnswersAsTheOriginalAtItsThreshold) {
    const auto canvas = NumberedCanvas(10, 10);  // alphas 0 to 99
    for (std::uint8_t threshold : {std::uint8_t{1}, std::uint8_t{32}, std::uint8_t{55}}) {
        SCOPED_TRACE(int{threshold});
        HitMask original;
        original.Capture(canvas.data(), 10, 10, 10 * 4, 2, seethru::CanvasRect{3, 2, 6, 7});
        HitMask restored;
        restored.Capture(canvas.data(), 10, 10, 2);  // every cell written
        restored.Unpack(original.Pack(threshold));
        ASSERT_EQ(restored.columns(), original.columns());
        for (std::uint32_t i = 0; i < original.rows(); ++i) {
            for (std::uint32_t j = 0; j < original.columns(); ++j) {
                EXPECT_EQ(restored.cell(i, j) >= threshold, original.cell(i, j) >= threshold)
                    << i << "," << j;
            }
        }
        EXPECT_EQ(restored.Pack(threshold).bits, original.Pack(threshold).bits);
        const std::vector<std::uint8_t> clear(10 * 10 * 4, 0);
        restored.Capture(clear.data(), 10, 10, 2);
        for (std::uint32_t i = 0; i < restored.rows(); ++i) {
            for (std::uint32_t j = 0; j < restored.columns(); ++j) {
                EXPECT_EQ(restored.cell(i, j), 0) << i << "," << j;
            }
        }
    }
    HitMask small;
    small.Capture(canvas.data(), 4, 4, 2);
    seethru::frame_source::PackedHitMask packed = small.Pack(1);
    packed.written.width += 5;  // reaches past its own columns
    HitMask restored;
    restored.Unpack(packed);
    EXPECT_FALSE(restored.OpaqueAt(0.9, 0.9, 1.0, 1));
}

}  // namespace
