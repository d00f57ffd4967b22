// FramePresenter over reused pool memory: a buffer that comes back from the pool holds its
// last frame, and Present clears only what that frame drew; the hit masks are reused the
// same way. Whatever the history of the memory, every buffer must be exactly its frame's
// canvas and the mask exactly its frame's.

#include "clip/frame_presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "clip_fixtures.h"
#include "frame_source/hit_mask.h"
#include "support/seethru_test_support.h"

namespace {

using clip_fixtures::FrameSpec;
using seethru::CanvasRect;

constexpr std::uint32_t kWidth = 12, kHeight = 10;

// Regions that move, shrink to nothing, grow to the whole canvas and touch every edge.
const std::vector<FrameSpec> kFrames = {
    {.x = 2, .y = 1, .width = 6, .height = 5, .seed = 1},
    {.x = 0, .y = 0, .width = 12, .height = 10, .seed = 2},
    {.x = 11, .y = 9, .width = 1, .height = 1, .seed = 3},
    {.x = 4, .y = 3, .width = 8, .height = 2, .seed = 4},
    {.x = 0, .y = 6, .width = 3, .height = 4, .seed = 5},
    // A fully transparent frame: an empty region (the writer wants some bytes all the same).
    {.x = 5, .y = 0, .width = 0, .height = 0, .seed = 6, .shortBy = -4},
};

CanvasRect RegionOf(const FrameSpec& f) {
    return f.width == 0 || f.height == 0 ? CanvasRect{} : CanvasRect{f.x, f.y, f.width, f.height};
}

class FramePresenterReuse : public testing::Test {
  protected:
    void SetUp() override {
        clip_fixtures::WriteClip(_dir / "c.kibmat", kWidth, kHeight, kFrames);
        ASSERT_TRUE(source.Load(_dir / "c.kibmat"));
    }

    // The buffer is exactly the frame's canvas and the hit mask is the frame's.
    void ExpectFrame(const seethru::FramePresenter& presenter,
                     const seethru::PixelBufferRef& buffer, std::uint32_t index) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->frameIndex, index);
        EXPECT_EQ(buffer->drawn, RegionOf(kFrames[index]));
        EXPECT_EQ(clip_fixtures::Pixels(*buffer),
                  clip_fixtures::ReferenceBgra(kWidth, kHeight, kFrames[index]));
        ExpectMaskOf(presenter, index);
    }

    // The presenter's hit test answers as the frame's own mask does, cell by cell.
    void ExpectMaskOf(const seethru::FramePresenter& presenter, std::uint32_t index) {
        const auto canvas = clip_fixtures::ReferenceRgba(kWidth, kHeight, kFrames[index]);
        seethru::frame_source::HitMask mask;
        mask.Capture(canvas.data(), kWidth, kHeight, seethru::FramePresenter::kMaskStep);
        for (std::uint32_t i = 0; i < mask.rows(); ++i) {
            for (std::uint32_t j = 0; j < mask.columns(); ++j) {
                const double u = (j + 0.5) / mask.columns(), v = (i + 0.5) / mask.rows();
                EXPECT_EQ(presenter.OpaqueAt(u, v, 0), mask.OpaqueAt(u, v, 0, 32))
                    << "cell " << i << "," << j;
            }
        }
    }

    seethru_test::TempDir _dir;
    seethru::frame_source::FrameSource source;
};

// Each buffer is released before the next is taken, so one piece of memory goes through
// every pair of regions in turn.
TEST_F(FramePresenterReuse, OneReusedBufferShowsOnlyTheCurrentFrame) {
    seethru::FramePresenter presenter(source);
    const std::uint8_t* memory = nullptr;
    for (std::uint32_t index : {0u, 1u, 2u, 3u, 1u, 4u, 0u, 5u, 3u, 5u, 2u, 4u, 4u, 1u}) {
        SCOPED_TRACE(index);
        seethru::PixelBufferRef buffer = presenter.Present(index);
        ExpectFrame(presenter, buffer, index);
        if (memory != nullptr) {
            EXPECT_EQ(buffer->data, memory) << "the pool gives the same memory back";
        }
        memory = buffer->data;
    }
}

// Buffers held by a slow reader come back out of order, each with its own history.
TEST_F(FramePresenterReuse, BuffersReturnedOutOfOrderShowOnlyTheirFrame) {
    seethru::FramePresenter presenter(source);
    std::deque<seethru::PixelBufferRef> held;
    std::uint32_t index = 0;
    for (int step = 0; step < 40; ++step) {
        index = (index * 7 + 3) % kFrames.size();
        SCOPED_TRACE(testing::Message() << "step " << step << " frame " << index);
        held.push_back(presenter.Present(index));
        ExpectFrame(presenter, held.back(), index);
        // Releases the oldest, the newest or none, so memory swaps places in the pool.
        if (step % 3 == 0 && held.size() > 1) {
            held.pop_front();
        } else if (step % 3 == 1) {
            held.pop_back();
        }
    }
}

// A reader that wrote into a buffer and said so through `drawn` gets it cleared.
TEST_F(FramePresenterReuse, WhatAReaderDeclaredDrawnIsCleared) {
    seethru::FramePresenter presenter(source);
    seethru::PixelBufferRef buffer = presenter.Present(0);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer->data, 0xAB, buffer->bytesPerRow * buffer->height);
    buffer->drawn = CanvasRect{0, 0, kWidth, kHeight};
    const std::uint8_t* memory = buffer->data;
    buffer.reset();
    buffer = presenter.Present(2);
    ASSERT_EQ(buffer->data, memory);
    ExpectFrame(presenter, buffer, 2);
}

// A registry that shows a frame again from its own copy tells the presenter, whose hit mask
// must then be that frame's, from the mask kept when the frame was handed out.
TEST_F(FramePresenterReuse, AFrameShownAgainFromKeptPixelsBringsBackItsMask) {
    seethru::FramePresenter presenter(source);
    EXPECT_FALSE(presenter.ShowKept(0)) << "nothing presented yet";
    for (std::uint32_t index : {0u, 1u, 2u, 3u}) {
        ASSERT_NE(presenter.Present(index), nullptr);
    }
    for (std::uint32_t index : {1u, 0u, 3u, 3u, 2u, 1u}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(presenter.ShowKept(index));
        ExpectMaskOf(presenter, index);
    }
    EXPECT_FALSE(presenter.ShowKept(4)) << "never handed out";
    EXPECT_FALSE(presenter.ShowKept(99));
    ExpectMaskOf(presenter, 1);
    ExpectFrame(presenter, presenter.Present(5), 5);
    EXPECT_TRUE(presenter.ShowKept(5)) << "the empty frame's mask is kept too";
    ExpectMaskOf(presenter, 5);
}

TEST(PixelBufferPool, NewMemoryIsDeclaredDrawnEverywhereAndReusedMemoryKeepsItsRect) {
    auto pool = seethru::PixelBufferPool::Create(7, 5);
    ASSERT_NE(pool, nullptr);
    seethru::PixelBufferRef fresh = pool->Take();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->drawn, (CanvasRect{0, 0, 7, 5}));
    fresh->drawn = CanvasRect{1, 2, 3, 1};
    fresh.reset();
    seethru::PixelBufferRef reused = pool->Take();
    EXPECT_EQ(reused->drawn, (CanvasRect{1, 2, 3, 1}));
}

}  // namespace
