// SeethruClip: the pacing rule alone, the ticker driven step by step through a scripted
// pacer, and what copyPixelBuffer and OpaqueAt hand out.

#include "clip/seethru_clip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clip/frame_presenter.h"
#include "clip/ticker_pacing.h"
#include "clip_fixtures.h"
#include "frame_source/hit_mask.h"
#include "support/seethru_test_support.h"

namespace {

using clip_fixtures::FrameSpec;
using seethru::SeethruClip;
using seethru::frame_source::FrameSource;
using std::chrono::microseconds;

// Every wait for another thread is bounded: a regression fails its test instead of
// hanging until CTest's limit.
template <typename Ready>
void BoundedWait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 Ready ready) {
    if (!changed.wait_for(lock, std::chrono::seconds(30), ready)) {
        ADD_FAILURE() << "gave up after 30 s waiting for the other thread";
    }
}

// ---- The pacing rule -------------------------------------------------------------------

struct NextCase {
    std::uint32_t current, count;
    bool loop;
    std::optional<std::uint32_t> next;
};

TEST(TickerPacing, NextFrameIndexTable) {
    const NextCase cases[] = {
        {0, 3, true, 1},   {1, 3, true, 2}, {2, 3, true, 0},          {0, 3, false, 1},
        {2, 3, false, {}}, {0, 1, true, 0}, {0, 1, false, {}},        {0, 0, true, 0},
        {0, 0, false, {}}, {7, 3, true, 0}, {UINT32_MAX, 3, true, 0}, {UINT32_MAX, 3, false, {}},
    };
    for (const NextCase& c : cases) {
        EXPECT_EQ(seethru::NextFrameIndex(c.current, c.count, c.loop), c.next)
            << c.current << " of " << c.count << (c.loop ? " looping" : " once");
    }
}

TEST(TickerPacing, FrameDelayTable) {
    struct Case {
        std::uint64_t ticks;
        microseconds delay;
    };
    const Case cases[] = {
        {0, microseconds(41666)},
        {416'666, microseconds(41666)},
        {10'000'000, microseconds(1'000'000)},
        {9, microseconds(0)},  // a stored 0.9 us is honoured, only 0 means "unknown"
        {UINT64_MAX, seethru::kLongestFrameDelay},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seethru::FrameDelay(c.ticks), c.delay) << c.ticks;
    }
}

TEST(SteadyPacer, StoppingEndsTheWaitAtOnce) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    seethru::SteadyPacer().WaitDelay(lock, cv, std::chrono::hours(1), [] { return true; });
    EXPECT_TRUE(lock.owns_lock());
}

// Wake-ups without stopping (a pause, a play) must not shorten the frame.
TEST(SteadyPacer, OtherWakeUpsDoNotShortenTheDelay) {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> done{false};
    std::thread waker([&] {
        while (!done.load()) {
            cv.notify_all();
            std::this_thread::yield();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        seethru::SteadyPacer().WaitDelay(lock, cv, std::chrono::milliseconds(20),
                                         [] { return false; });
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    done = true;
    waker.join();
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
}

// ---- The ticker, step by step ----------------------------------------------------------

// Records every wait of the ticker. Delays return at once unless held; a held delay ends
// only when released or stopping, like a frame whose time has not come.
class ScriptedPacer final : public seethru::TickerPacer {
  public:
    explicit ScriptedPacer(bool hold = false) : _hold(hold) {}

    void WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  const std::function<bool()>& wake) override {
        _note([&] { ++_idle; });
        cv.wait(lock, wake);
    }

    void WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   microseconds delay, const std::function<bool()>& stopping) override {
        _note([&] {
            _delays.push_back(delay);
            _clipMutex = lock.mutex();
            _clipCv = &cv;
        });
        if (_hold) {
            cv.wait(lock, [&] { return stopping() || _released; });
            _released = false;  // guarded by the clip's mutex
        }
    }

    // Ends the held delay (the ticker must be in it or about to be).
    void Release() {
        std::mutex* clipMutex = nullptr;
        std::condition_variable* clipCv = nullptr;
        {
            std::lock_guard lock(_m);
            clipMutex = _clipMutex;
            clipCv = _clipCv;
        }
        ASSERT_NE(clipMutex, nullptr);
        {
            std::lock_guard lock(*clipMutex);
            _released = true;
        }
        clipCv->notify_all();
    }

    void WaitForIdle(int count) {
        std::unique_lock lock(_m);
        BoundedWait(_changed, lock, [&] { return _idle >= count; });
    }
    void WaitForDelays(std::size_t count) {
        std::unique_lock lock(_m);
        BoundedWait(_changed, lock, [&] { return _delays.size() >= count; });
    }
    std::vector<microseconds> delays() {
        std::lock_guard lock(_m);
        return _delays;
    }
    int idle() {
        std::lock_guard lock(_m);
        return _idle;
    }

  private:
    template <typename F>
    void _note(F change) {
        {
            std::lock_guard lock(_m);
            change();
        }
        _changed.notify_all();
    }

    const bool _hold;
    bool _released = false;  // guarded by the clip's mutex
    std::mutex _m;           // taken after the clip's mutex, never before it
    std::condition_variable _changed;
    int _idle = 0;                               // guarded by _m
    std::vector<microseconds> _delays;           // guarded by _m
    std::mutex* _clipMutex = nullptr;            // guarded by _m
    std::condition_variable* _clipCv = nullptr;  // guarded by _m
};

// Records the frame on show at every signal; can stop the clip from the ticker thread.
class RecordingRegistry final : public seethru::TextureRegistry {
  public:
    std::int64_t registerTexture(std::weak_ptr<seethru::TextureSource>) override { return 7; }
    void unregisterTexture(std::int64_t) override {}
    void markFrameAvailable(std::int64_t id) override {
        EXPECT_EQ(id, 7);
        std::size_t count = 0;
        {
            std::lock_guard lock(_m);
            _frames.push_back(clip->currentFrame());
            count = _frames.size();
        }
        if (count == stopAfter) {
            clip->Stop();
        }
        _changed.notify_all();
    }

    void WaitForFrames(std::size_t count) {
        std::unique_lock lock(_m);
        BoundedWait(_changed, lock, [&] { return _frames.size() >= count; });
    }
    std::vector<std::uint32_t> frames() {
        std::lock_guard lock(_m);
        return _frames;
    }

    SeethruClip* clip = nullptr;  // set before the ticker starts
    std::size_t stopAfter = 0;    // 0: never

  private:
    std::mutex _m;
    std::condition_variable _changed;
    std::vector<std::uint32_t> _frames;  // guarded by _m
};

// Three frames on an 8 x 8 canvas, shown 10 ms, "unknown" (41 666 us) and 25 ms.
const std::vector<FrameSpec> kThreeFrames = {
    {.x = 0, .y = 0, .width = 8, .height = 8, .duration = 100'000, .seed = 1},
    {.x = 2, .y = 2, .width = 4, .height = 4, .duration = 0, .seed = 2},
    {.x = 4, .y = 0, .width = 4, .height = 8, .duration = 250'000, .seed = 3},
};

class SeethruClipThreads : public testing::Test {
  protected:
    std::unique_ptr<SeethruClip> Open(std::shared_ptr<seethru::TickerPacer> pacer,
                                      const std::vector<FrameSpec>& frames = kThreeFrames) {
        clip_fixtures::WriteClip(_dir / "c.kibmat", 8, 8, frames);
        FrameSource source;
        EXPECT_TRUE(source.Load(_dir / "c.kibmat"));
        auto clip = std::make_unique<SeethruClip>(std::move(source),
                                                  seethru::ClipOptions{std::move(pacer), {}});
        registry->clip = clip.get();
        return clip;
    }

    seethru_test::TempDir _dir;
    std::shared_ptr<RecordingRegistry> registry = std::make_shared<RecordingRegistry>();
};

TEST_F(SeethruClipThreads, LoopingRunShowsEachFrameForItsOwnDuration) {
    auto pacer = std::make_shared<ScriptedPacer>();
    auto clip = Open(pacer);
    registry->stopAfter = 7;  // stop from the ticker thread, inside the signal
    clip->StartTicker(registry, 7);
    clip->PlayLooping(true);
    registry->WaitForFrames(7);
    clip->Stop();  // joins the ticker that has already stopped itself
    clip->Stop();
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1, 2, 0, 1, 2, 0, 1}));
    const std::vector<microseconds> delays = pacer->delays();
    ASSERT_GE(delays.size(), 6u);
    const std::vector<microseconds> expected = {microseconds(41666), microseconds(25000),
                                                microseconds(10000), microseconds(41666),
                                                microseconds(25000), microseconds(10000)};
    EXPECT_EQ(std::vector<microseconds>(delays.begin(), delays.begin() + 6), expected);
}

TEST_F(SeethruClipThreads, OneShotRunStopsOnTheLastFrame) {
    auto pacer = std::make_shared<ScriptedPacer>();
    auto clip = Open(pacer);
    clip->StartTicker(registry, 7);
    pacer->WaitForIdle(1);
    clip->PlayLooping(false);
    pacer->WaitForIdle(2);
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(clip->currentFrame(), 2u);
    // Played once to its end, another one-shot run ends at once on the same frame.
    clip->PlayLooping(false);
    pacer->WaitForIdle(3);
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(clip->currentFrame(), 2u);
    // Looping again starts over from the first frame.
    registry->stopAfter = 3;
    clip->PlayLooping(true);
    registry->WaitForFrames(3);
    clip->Stop();
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST_F(SeethruClipThreads, PauseLetsTheFrameFinishAndPlayGoesOnFromTheNext) {
    auto pacer = std::make_shared<ScriptedPacer>(/*hold=*/true);
    auto clip = Open(pacer);
    clip->StartTicker(registry, 7);
    pacer->WaitForIdle(1);
    clip->PlayLooping(true);
    pacer->WaitForDelays(1);  // frame 1 on show, its delay running
    clip->Pause();
    EXPECT_EQ(pacer->idle(), 1);  // still in frame 1's delay, not idle yet
    pacer->Release();
    pacer->WaitForIdle(2);
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(clip->currentFrame(), 1u);
    clip->PlayLooping(true);
    pacer->WaitForDelays(2);
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1, 2}));
    clip->Stop();  // ends the held delay
}

TEST_F(SeethruClipThreads, StopEndsALongFrameAtOnce) {
    auto clip = Open(nullptr, {{.duration = 36'000'000'000}, {.duration = 36'000'000'000}});
    clip->StartTicker(registry, 7);
    clip->PlayLooping(true);
    registry->WaitForFrames(1);
    clip->Stop();  // would wait an hour if Stop did not wake the ticker
    EXPECT_EQ(registry->frames(), (std::vector<std::uint32_t>{1}));
}

TEST_F(SeethruClipThreads, StopBeforeStartAndDestroyAfterStopAreHarmless) {
    auto pacer = std::make_shared<ScriptedPacer>();
    auto clip = Open(pacer);
    clip->Stop();
    clip->StartTicker(registry, 7);  // the ticker sees the stop and leaves
    clip->PlayLooping(true);
    clip->Stop();
    clip.reset();
    EXPECT_TRUE(registry->frames().empty());
}

TEST_F(SeethruClipThreads, SecondStartIsIgnored) {
    auto pacer = std::make_shared<ScriptedPacer>();
    auto clip = Open(pacer);
    clip->StartTicker(registry, 7);
    clip->StartTicker(registry, 7);
    pacer->WaitForIdle(1);
    clip.reset();  // destruction stops and joins
    EXPECT_EQ(pacer->idle(), 1);
}

// Pulls, frames shown again from kept pixels and hit tests on their own threads while the
// ticker runs flat out.
TEST_F(SeethruClipThreads, PullsAndHitTestsRunAlongsideTheTicker) {
    auto clip = Open(std::make_shared<ScriptedPacer>());
    clip->StartTicker(registry, 7);
    clip->PlayLooping(true);
    std::thread render([&] {
        for (int i = 0; i < 200; ++i) {
            seethru::PixelBufferRef buffer = clip->copyPixelBuffer();
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->width, 8u);
            (void)clip->showKeptFrame(clip->currentFrameIndex().value_or(0));
        }
    });
    for (int i = 0; i < 200; ++i) {
        (void)clip->OpaqueAt(0.5, 0.5, 0.1);
        (void)clip->currentFrame();
        (void)clip->loops();
    }
    render.join();
    // The ticker runs too (what the threads touched is ThreadSanitizer's to check); on a
    // busy machine it may not have been scheduled yet.
    registry->WaitForFrames(1);
    clip->Stop();
    EXPECT_FALSE(registry->frames().empty());
}

// ---- What copyPixelBuffer hands out ----------------------------------------------------

seethru::PixelBufferRef PresentOf(seethru::FramePresenter& presenter, std::uint32_t index) {
    return presenter.Present(index);
}

class FramePresenterTest : public testing::Test {
  protected:
    // A 10 x 9 canvas: 40-byte rows in 64-byte buffer rows, and a mask of 3 x 3 cells.
    void SetUp() override {
        clip_fixtures::WriteClip(_dir / "c.kibmat", 10, 9, frames);
        ASSERT_TRUE(source.Load(_dir / "c.kibmat"));
    }
    seethru::frame_source::HitMask ReferenceMask(std::uint32_t index) const {
        const auto canvas = clip_fixtures::ReferenceRgba(10, 9, frames[index]);
        seethru::frame_source::HitMask mask;
        mask.Capture(canvas.data(), 10, 9, 4);
        return mask;
    }

    seethru_test::TempDir _dir;
    const std::vector<FrameSpec> frames = {
        {.x = 0, .y = 0, .width = 10, .height = 9, .seed = 1},
        {.x = 3, .y = 2, .width = 5, .height = 6, .seed = 2},
        {.x = 8, .y = 0, .width = 4, .height = 4, .seed = 3},  // does not fit
    };
    FrameSource source;
};

TEST_F(FramePresenterTest, BufferHoldsTheCanvasInBgraAndTheMaskFollowsIt) {
    seethru::FramePresenter presenter(source);
    EXPECT_FALSE(presenter.OpaqueAt(0.5, 0.5, 1.0));  // nothing handed out yet
    for (std::uint32_t index : {0u, 1u, 1u, 0u, 1u}) {
        SCOPED_TRACE(index);
        seethru::PixelBufferRef buffer = PresentOf(presenter, index);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->width, 10u);
        EXPECT_EQ(buffer->height, 9u);
        EXPECT_GE(buffer->bytesPerRow, 40u);
        EXPECT_EQ(clip_fixtures::Pixels(*buffer),
                  clip_fixtures::ReferenceBgra(10, 9, frames[index]));
        const seethru::frame_source::HitMask mask = ReferenceMask(index);
        for (double u = 0; u <= 1.0; u += 0.125) {
            for (double v = 0; v <= 1.0; v += 0.125) {
                EXPECT_EQ(presenter.OpaqueAt(u, v, 0.0), mask.OpaqueAt(u, v, 0.0, 32))
                    << u << "," << v;
            }
        }
    }
}

TEST_F(FramePresenterTest, AFrameThatCannotBeShownGivesNothingAndKeepsTheMask) {
    seethru::FramePresenter presenter(source);
    ASSERT_NE(PresentOf(presenter, 1), nullptr);
    const seethru::frame_source::HitMask mask = ReferenceMask(1);
    EXPECT_EQ(PresentOf(presenter, 2), nullptr);
    EXPECT_EQ(PresentOf(presenter, 3), nullptr);
    for (double u = 0; u <= 1.0; u += 0.125) {
        EXPECT_EQ(presenter.OpaqueAt(u, 0.5, 0.0), mask.OpaqueAt(u, 0.5, 0.0, 32)) << u;
    }
    seethru::PixelBufferRef buffer = PresentOf(presenter, 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(clip_fixtures::Pixels(*buffer), clip_fixtures::ReferenceBgra(10, 9, frames[1]));
}

TEST_F(FramePresenterTest, APoolThatFailsIsTriedAgainNextTime) {
    int attempts = 0;
    seethru::FramePresenter presenter(source, [&](std::uint32_t width, std::uint32_t height) {
        ++attempts;
        return attempts == 1 ? nullptr : seethru::PixelBufferPool::Create(width, height);
    });
    EXPECT_EQ(PresentOf(presenter, 0), nullptr);
    EXPECT_TRUE(presenter.OpaqueAt(0.5, 0.5, 1.0) ||
                !ReferenceMask(0).OpaqueAt(0.5, 0.5, 1.0, 32));  // the mask was captured
    EXPECT_NE(PresentOf(presenter, 0), nullptr);
    EXPECT_NE(PresentOf(presenter, 1), nullptr);
    EXPECT_EQ(attempts, 2);
}

TEST_F(FramePresenterTest, BuffersHeldAtOnceAreDistinctAndReleasedOnesAreReused) {
    seethru::FramePresenter presenter(source);
    seethru::PixelBufferRef first = PresentOf(presenter, 0);
    seethru::PixelBufferRef second = PresentOf(presenter, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->data, second->data);
    EXPECT_EQ(clip_fixtures::Pixels(*first), clip_fixtures::ReferenceBgra(10, 9, frames[0]));
    const std::uint8_t* memory = second->data;
    second.reset();
    EXPECT_EQ(PresentOf(presenter, 0)->data, memory);
}

TEST(SeethruClip, BeforePlayingItShowsFrameZero) {
    seethru_test::TempDir dir;
    clip_fixtures::WriteClip(dir / "c.kibmat", 8, 8, kThreeFrames);
    FrameSource source;
    ASSERT_TRUE(source.Load(dir / "c.kibmat"));
    SeethruClip clip(std::move(source));
    EXPECT_EQ(clip.source().frameCount(), 3u);
    EXPECT_EQ(clip.currentFrame(), 0u);
    EXPECT_FALSE(clip.OpaqueAt(0.5, 0.5, 1.0));
    seethru::PixelBufferRef buffer = clip.copyPixelBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(clip_fixtures::Pixels(*buffer), clip_fixtures::ReferenceBgra(8, 8, kThreeFrames[0]));
}

TEST(SeethruClip, AnEmptySourceGivesNoBuffer) {
    SeethruClip clip{FrameSource()};
    EXPECT_EQ(clip.copyPixelBuffer(), nullptr);
    EXPECT_FALSE(clip.OpaqueAt(0.5, 0.5, 1.0));
}

}  // namespace
