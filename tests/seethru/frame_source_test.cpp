// FrameSource: the canvas of each frame, whatever was shown before, and the frames that
// cannot be shown.

#include "frame_source/frame_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clip_fixtures.h"
#include "support/seethru_test_support.h"

namespace {

using clip_fixtures::FrameSpec;
using clip_fixtures::ReferenceBgra;
using clip_fixtures::ReferenceRgba;
using seethru::frame_source::FrameSource;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 10, kHeight = 8;

Bytes Canvas(const std::uint8_t* pixels) {
    return pixels == nullptr ? Bytes{} : Bytes(pixels, pixels + kWidth * kHeight * 4);
}

// Regions that overlap, shrink, grow and touch the edges.
const std::vector<FrameSpec> kMovingFrames = {
    {.x = 2, .y = 1, .width = 5, .height = 4, .seed = 1},
    {.x = 0, .y = 0, .width = 10, .height = 8, .seed = 2},
    {.x = 9, .y = 7, .width = 1, .height = 1, .seed = 3},
    {.x = 3, .y = 5, .width = 7, .height = 3, .seed = 4},
};

// A source over `frames`, written into `dir`.
FrameSource LoadedSource(const seethru_test::TempDir& dir, const std::vector<FrameSpec>& frames) {
    clip_fixtures::WriteClip(dir / "c.kibmat", kWidth, kHeight, frames);
    FrameSource source;
    EXPECT_TRUE(source.Load(dir / "c.kibmat"));
    return source;
}

TEST(FrameSource, MissingFileLeavesItEmpty) {
    seethru_test::TempDir dir;
    FrameSource source;
    EXPECT_FALSE(source.Load(dir / "missing.kibmat"));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.frameCount(), 0u);
    EXPECT_EQ(source.canvasWidth(), 0u);
    EXPECT_EQ(source.FrameBgra(0), nullptr);
    EXPECT_EQ(source.FrameDuration(0), 0u);
}

TEST(FrameSource, LoadGivesAZeroCanvasAndTheSizes) {
    seethru_test::TempDir dir;
    clip_fixtures::WriteClip(dir / "c.kibmat", kWidth, kHeight, {{.duration = 7}, {}});
    FrameSource source;
    ASSERT_TRUE(source.Load(dir / "c.kibmat"));
    EXPECT_EQ(source.canvasWidth(), kWidth);
    EXPECT_EQ(source.canvasHeight(), kHeight);
    EXPECT_EQ(source.frameCount(), 2u);
    EXPECT_EQ(source.FrameDuration(0), 7u);
    EXPECT_EQ(source.FrameDuration(2), 0u);
}

// Regions that overlap, shrink, grow and touch the edges, asked for in an order that
// revisits frames: every answer must be the frame alone, with nothing left of the one
// before.
TEST(FrameSource, EveryFrameIsTheRegionOnAnEmptyCanvasWhateverCameBefore) {
    const std::vector<FrameSpec>& frames = kMovingFrames;
    seethru_test::TempDir dir;
    FrameSource source = LoadedSource(dir, frames);
    for (std::uint32_t index : {0u, 1u, 2u, 1u, 1u, 3u, 0u, 3u, 2u, 0u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Canvas(source.FrameBgra(index)), ReferenceBgra(kWidth, kHeight, frames[index]));
        EXPECT_EQ(Canvas(source.FrameRgba(index)), ReferenceRgba(kWidth, kHeight, frames[index]));
        const FrameSpec& f = frames[index];
        EXPECT_EQ(source.drawnRect(), (seethru::CanvasRect{f.x, f.y, f.width, f.height}));
    }
}

// A caller's canvas with padded rows: each frame replaces the one before it, the padding is
// never written, and a canvas that cannot hold a row is refused.
TEST(FrameSource, CompositesOntoACallersCanvas) {
    // Three frames: frame 3 is the one that does not exist.
    const std::vector<FrameSpec> frames(kMovingFrames.begin(), kMovingFrames.begin() + 3);
    seethru_test::TempDir dir;
    FrameSource source = LoadedSource(dir, frames);
    const std::size_t stride = kWidth * 4 + 8;
    Bytes padded(stride * kHeight, 0);
    for (std::uint32_t row = 0; row < kHeight; ++row) {
        std::fill_n(&padded[row * stride + kWidth * 4], 8, 0x5A);
    }
    seethru::CanvasRect drawn;
    for (std::uint32_t index : {0u, 1u, 2u, 0u, 0u, 2u, 1u}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(source.CompositeBgra(index, padded.data(), stride, drawn));
        Bytes pixels;
        for (std::uint32_t row = 0; row < kHeight; ++row) {
            pixels.insert(pixels.end(), &padded[row * stride], &padded[row * stride + kWidth * 4]);
            EXPECT_EQ(padded[row * stride + kWidth * 4 + 7], 0x5A);
        }
        EXPECT_EQ(pixels, ReferenceBgra(kWidth, kHeight, frames[index]));
        const FrameSpec& f = frames[index];
        EXPECT_EQ(drawn, (seethru::CanvasRect{f.x, f.y, f.width, f.height}));
    }
    EXPECT_FALSE(source.CompositeBgra(0, nullptr, stride, drawn));
    EXPECT_FALSE(source.CompositeBgra(0, padded.data(), kWidth * 4 - 1, drawn));
    EXPECT_FALSE(source.CompositeBgra(3, padded.data(), stride, drawn));
    EXPECT_EQ(drawn, (seethru::CanvasRect{0, 0, kWidth, kHeight})) << "left as it was";
}

struct BadFrameCase {
    const char* name;
    FrameSpec frame;
    bool corruptBlock = false;
};

class FrameSourceBadFrame : public testing::TestWithParam<BadFrameCase> {};

// A frame that cannot be shown gives null and leaves the canvas on the last good frame.
TEST_P(FrameSourceBadFrame, GivesNullAndKeepsTheCanvas) {
    const FrameSpec good{.x = 1, .y = 1, .width = 3, .height = 3, .seed = 5};
    seethru_test::TempDir dir;
    const std::string path = dir / "c.kibmat";
    clip_fixtures::WriteClip(path, kWidth, kHeight, {good, GetParam().frame});
    if (GetParam().corruptBlock) {
        Bytes bytes = seethru_test::ReadBytes(path);
        // The second block starts right after the first; its token byte claims a huge
        // literal run that the block cannot hold.
        Bytes first = clip_fixtures::RegionPixels(good);
        seethru::pcmat::Writer sizer(dir / "sizer.kibmat", kWidth, kHeight, 1);
        ASSERT_TRUE(sizer.AddFrame(first.data(), first.size(), 0, 0, 1, 1, 3, 3));
        const std::size_t second = 128 + sizer.entries()[0].compressedSize;
        bytes.at(second) = 0xFF;
        bytes.at(second + 1) = 0xFF;
        seethru_test::WriteBytes(path, bytes);
    }
    FrameSource source;
    ASSERT_TRUE(source.Load(path));
    EXPECT_TRUE(source.drawnRect().empty());
    ASSERT_NE(source.FrameBgra(0), nullptr);
    EXPECT_EQ(source.FrameBgra(1), nullptr);
    EXPECT_EQ(source.drawnRect(), (seethru::CanvasRect{1, 1, 3, 3}));
    EXPECT_EQ(source.FrameBgra(2), nullptr);  // past the last frame
    EXPECT_EQ(Canvas(source.FrameRgba(0)), ReferenceRgba(kWidth, kHeight, good));
    EXPECT_EQ(source.FrameBgra(1), nullptr);  // still refused after a good frame
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameSourceBadFrame,
    testing::Values(BadFrameCase{"PastTheRightEdge", {.x = 8, .y = 0, .width = 3, .height = 2}},
                    BadFrameCase{"PastTheBottomEdge", {.x = 0, .y = 7, .width = 2, .height = 2}},
                    BadFrameCase{"FarPastTheEdge", {.x = 65535, .y = 0, .width = 1, .height = 1}},
                    BadFrameCase{"FewerBytesThanTheRegion",
                                 {.x = 0, .y = 0, .width = 2, .height = 2, .shortBy = 4}},
                    BadFrameCase{"CorruptBlock", {.x = 0, .y = 0, .width = 4, .height = 4}, true}),
    [](const testing::TestParamInfo<BadFrameCase>& info) { return info.param.name; });

}  // namespace
