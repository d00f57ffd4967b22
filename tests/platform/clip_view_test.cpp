#include "ui/clip_view.h"

#include "clip/seethru_clip.h"
#include "core/temp_dir.h"
#include "platform/qt_clip_surface.h"
#include "platform/qt_loop.h"
#include "platform/qt_texture_registry.h"
#include "qt_test_support.h"
#include "seethru/clip_fixtures.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// A canvas with a translucent, shaded blob inside `region` and nothing elsewhere: edges of
// every alpha, so scaling faults show.
QImage paintedCanvas(QSize size, QRect region, int seed) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(region);
    QRadialGradient shade(region.center(), region.width() / 2.0);
    shade.setColorAt(0, QColor(255, 200 - seed * 20, 40 + seed * 30, 255));
    shade.setColorAt(1, QColor(30, 90, 200, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(region.adjusted(1, 2, -3, -1));
    p.setBrush(QColor(20, 20, 20, 255));
    p.drawRect(QRect(region.topLeft() + QPoint(seed, 3), QSize(region.width() / 4, 5)));
    return canvas;
}

// A texture whose frames the test sets; counts the pulls.
class PaintedClip : public seethru::TextureSource {
  public:
    QImage canvas;
    QRect drawn;
    std::uint32_t frameIndex = 0;
    int pulls = 0;

    void show(std::uint32_t index, QSize size, QRect region, int seed) {
        frameIndex = index;
        drawn = region;
        canvas = paintedCanvas(size, region, seed);
    }
    seethru::PixelBufferRef copyPixelBuffer() override {
        ++pulls;
        if (canvas.isNull()) {
            return nullptr;
        }
        auto pixels = std::make_shared<QImage>(canvas.copy());
        auto* buffer = new seethru::PixelBuffer{
            static_cast<std::uint32_t>(pixels->width()),
            static_cast<std::uint32_t>(pixels->height()),
            static_cast<std::size_t>(pixels->bytesPerLine()),
            pixels->bits(),
            frameIndex,
            {static_cast<std::uint32_t>(drawn.x()), static_cast<std::uint32_t>(drawn.y()),
             static_cast<std::uint32_t>(drawn.width()),
             static_cast<std::uint32_t>(drawn.height())}};
        return seethru::PixelBufferRef(buffer, [pixels](seethru::PixelBuffer* b) { delete b; });
    }
};

// A clip that numbers its frames and can follow frames the view shows from its own copies.
class LoopingClip : public PaintedClip {
  public:
    bool follows = true;                   // whether showKeptFrame agrees
    std::vector<std::uint32_t> shownKept;  // the frames the view said it showed from copies
    bool saysItLoops = false;

    std::optional<std::uint32_t> currentFrameIndex() const override { return frameIndex; }
    bool showKeptFrame(std::uint32_t index) override {
        if (follows) {
            shownKept.push_back(index);
        }
        return follows;
    }
    bool loops() const override { return saysItLoops; }
};

// Largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < std::min(x.width(), y.width()) * 4; ++i) {
            largest = std::max(largest, std::abs(p[i] - q[i]));
        }
    }
    return largest;
}

class ClipViewTest : public testing::Test {
  protected:
    static constexpr QSize kCanvas{240, 240};

    QtLoop loop;
    std::shared_ptr<QtTextureRegistry> registry = std::make_shared<QtTextureRegistry>();
    QtClipSurface surface{registry};
    std::shared_ptr<PaintedClip> clip = std::make_shared<PaintedClip>();
    ui::ClipView view{surface};

    void SetUp() override { view.resize(90, 90); }

    std::int64_t registerClip(QRect region = QRect(40, 30, 150, 180)) {
        clip->show(0, kCanvas, region, 1);
        return registry->registerTexture(clip);
    }
    void showView() {
        view.show();
        test::spinEvents();
    }
    // The view as drawn, over transparency, in device pixels (the suite also runs with a
    // device pixel ratio of 2).
    QImage rendered() {
        const qreal ratio = view.devicePixelRatioF();
        QImage out(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        view.render(&out);
        return out;
    }
    // `canvas` scaled to the view's device pixels.
    QImage scaledToView(const QImage& canvas, bool mirrored = false) const {
        QImage scaled = canvas.scaled(view.size() * view.devicePixelRatioF(), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(view.devicePixelRatioF());
        return mirrored ? scaled.mirrored(true, false) : scaled;
    }
    QImage reference(bool mirrored = false) const { return scaledToView(clip->canvas, mirrored); }
    static bool transparent(const QImage& image) {
        QImage clear(image.size(), image.format());
        clear.fill(Qt::transparent);
        return image == clear;
    }
};

struct ScaleCase {
    const char* name;
    QSize view;
    QRect region;
    bool mirrored;
};

class ClipViewScaling : public ClipViewTest, public testing::WithParamInterface<ScaleCase> {};

// Only the drawn region is scaled, yet the view must equal the whole canvas scaled.
TEST_P(ClipViewScaling, PaintsTheCanvasScaledToFillTheView) {
    const ScaleCase& c = GetParam();
    view.resize(c.view);
    surface.setMirrored(c.mirrored);
    surface.showTexture(registerClip(c.region));
    showView();
    EXPECT_LE(largestDifference(rendered(), reference(c.mirrored)), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClipViewScaling,
    testing::Values(ScaleCase{"EightToThree", {90, 90}, {40, 30, 150, 180}, false},
                    ScaleCase{"EightToThreeMirrored", {90, 90}, {40, 30, 150, 180}, true},
                    ScaleCase{"UnevenRatio", {67, 67}, {13, 7, 101, 211}, false},
                    ScaleCase{"UnevenRatioMirrored", {67, 67}, {13, 7, 101, 211}, true},
                    ScaleCase{"NotSquare", {100, 60}, {0, 100, 240, 140}, false},
                    ScaleCase{"RegionAtTheEdges", {90, 90}, {0, 0, 240, 240}, true}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

TEST_F(ClipViewTest, PullsOnlyForSignalledFramesAndOnlyWhileVisible) {
    surface.showTexture(registerClip());
    registry->markFrameAvailable(1);
    test::spinEvents();
    EXPECT_EQ(clip->pulls, 0) << "a hidden view decodes nothing";
    showView();
    EXPECT_EQ(clip->pulls, 1);
    view.repaint();
    view.resize(120, 120);
    test::spinEvents();
    EXPECT_EQ(clip->pulls, 1) << "repaints and resizes reuse the frame at hand";
    EXPECT_LE(largestDifference(rendered(), reference()), 3) << "rescaled to the new size";
    registry->markFrameAvailable(1);
    registry->markFrameAvailable(1);
    test::spinEvents();
    EXPECT_EQ(clip->pulls, 2);
}

TEST_F(ClipViewTest, AFrameAlreadyScaledIsNotScaledAgain) {
    surface.showTexture(registerClip());
    showView();
    const QImage first = rendered();
    const int pulls = clip->pulls;
    // The same frame index with other pixels: had it been scaled again, they would show.
    clip->show(0, kCanvas, QRect(40, 30, 150, 180), 4);
    registry->markFrameAvailable(1);
    test::spinEvents();
    EXPECT_EQ(clip->pulls, pulls + 1);
    EXPECT_EQ(rendered(), first);
    clip->frameIndex = 1;
    registry->markFrameAvailable(1);
    test::spinEvents();
    EXPECT_LE(largestDifference(rendered(), reference()), 3);
    surface.setMirrored(true);
    EXPECT_LE(largestDifference(rendered(), reference(true)), 3) << "mirrored without a pull";
    EXPECT_EQ(clip->pulls, pulls + 2);
}

// Frames move; the repaint covers where the last one was and where the new one is.
TEST_F(ClipViewTest, RepaintsOnlyTheOldAndNewDrawnRectangles) {
    surface.showTexture(registerClip(QRect(16, 16, 40, 40)));
    showView();
    QRegion painted;
    struct Recorder : QObject {
        QRegion* painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                *painted += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    } recorder;
    recorder.painted = &painted;
    view.installEventFilter(&recorder);
    clip->show(1, kCanvas, QRect(160, 80, 24, 32), 2);
    registry->markFrameAvailable(1);
    test::spinEvents();
    // 240 -> 90: canvas x 16..56 is view 6..21, canvas 160..184 is view 60..69.
    EXPECT_EQ(painted.boundingRect(), QRect(QPoint(6, 6), QPoint(68, 41)));
    EXPECT_LE(largestDifference(rendered(), reference()), 3);
    view.removeEventFilter(&recorder);
}

TEST_F(ClipViewTest, UnknownAndUnregisteredTexturesDrawNothing) {
    showView();
    surface.showTexture(7);
    EXPECT_TRUE(transparent(rendered()));
    const std::int64_t id = registerClip();
    surface.showTexture(id);
    EXPECT_FALSE(transparent(rendered()));
    registry->unregisterTexture(id);
    test::spinEvents();
    EXPECT_TRUE(transparent(rendered()));
    const int pulls = clip->pulls;
    registry->markFrameAvailable(id);
    test::spinEvents();
    EXPECT_EQ(clip->pulls, pulls) << "nothing is pulled after unregistering";
}

TEST_F(ClipViewTest, AFrameDrawnWaitCompletesAfterAPaint) {
    surface.showTexture(registerClip());
    showView();
    Future<void> drawn = surface.nextFrameDrawn();
    EXPECT_FALSE(drawn.isReady());
    EXPECT_TRUE(test::spinUntil([&] { return drawn.isReady(); })) << "it asks for a paint";
    EXPECT_FALSE(drawn.hasError());
}

// Once a clip comes round, its later rounds are shown from the kept scaled frames: no pull,
// the source told which frame is on show, and the same pixels a pull would give. A size or
// mirroring change catches up with a pull; a source that cannot follow is pulled as before.
TEST_F(ClipViewTest, ALoopingClipsLaterRoundsAreShownWithoutPulls) {
    auto looping = std::make_shared<LoopingClip>();
    const std::int64_t id = registry->registerTexture(looping);
    const auto play = [&](std::uint32_t index) {
        looping->show(index, kCanvas, QRect(30 + 10 * index, 30, 150, 170 - 20 * index), index);
        registry->markFrameAvailable(id);
        test::spinEvents();
    };
    surface.showTexture(id);
    showView();
    const int start = looping->pulls;
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t index : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " frame " << index);
            play(index);
            EXPECT_LE(largestDifference(rendered(), scaledToView(looping->canvas)), 3);
        }
    }
    // Round one pulls all; round two pulls all (the first frame seen again says it loops,
    // and each is kept as it is scaled); round three pulls none.
    EXPECT_EQ(looping->pulls, start + 6);
    EXPECT_EQ(looping->shownKept, (std::vector<std::uint32_t>{0, 1, 2}));

    looping->follows = false;
    play(0);
    EXPECT_EQ(looping->pulls, start + 7) << "a source that cannot follow is pulled";
    looping->follows = true;
    play(1);
    EXPECT_EQ(looping->pulls, start + 7);
    surface.setMirrored(true);
    EXPECT_EQ(looping->pulls, start + 8) << "the frame at hand was behind the one on show";
    const QImage mirrored = scaledToView(looping->canvas, true);
    EXPECT_LE(largestDifference(rendered(), mirrored), 3);
}

// A clip that says it loops is kept from its first round.
TEST_F(ClipViewTest, AClipThatSaysItLoopsIsKeptFromItsFirstRound) {
    auto looping = std::make_shared<LoopingClip>();
    looping->saysItLoops = true;
    const std::int64_t id = registry->registerTexture(looping);
    surface.showTexture(id);
    showView();
    const int start = looping->pulls;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t index : {0u, 1u, 2u}) {
            looping->show(index, kCanvas, QRect(30, 30 + 10 * index, 150, 150), index);
            registry->markFrameAvailable(id);
            test::spinEvents();
            EXPECT_LE(largestDifference(rendered(), scaledToView(looping->canvas)), 3);
        }
    }
    EXPECT_EQ(looping->pulls, start + 3);
    EXPECT_EQ(looping->shownKept, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Holds every frame of a ticker until the test lets it go on to the next.
class SteppedPacer final : public seethru::TickerPacer {
  public:
    void WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::chrono::microseconds, const std::function<bool()>& stopping) override {
        {
            std::lock_guard mine(_m);
            _clipMutex = lock.mutex();
            _clipCv = &cv;
            ++_waits;
        }
        _changed.notify_all();
        cv.wait(lock, [&] { return stopping() || _steps > 0; });
        if (_steps > 0) {
            --_steps;
        }
    }

    // Waits (bounded) until the ticker holds its `count`th frame, signalled before it waits.
    bool held(int count) {
        std::unique_lock mine(_m);
        return _changed.wait_for(mine, std::chrono::seconds(5), [&] { return _waits >= count; });
    }
    // Lets the ticker show the next frame; true once it holds that one.
    bool step() {
        int waits = 0;
        std::mutex* clipMutex = nullptr;
        std::condition_variable* clipCv = nullptr;
        {
            std::lock_guard mine(_m);
            waits = _waits;
            clipMutex = _clipMutex;
            clipCv = _clipCv;
        }
        {
            std::lock_guard clip(*clipMutex);
            ++_steps;
        }
        clipCv->notify_all();
        return held(waits + 1);
    }

  private:
    int _steps = 0;  // guarded by the clip's mutex
    std::mutex _m;   // taken after the clip's mutex, never before it
    std::condition_variable _changed;
    int _waits = 0;                              // guarded by _m
    std::mutex* _clipMutex = nullptr;            // guarded by _m
    std::condition_variable* _clipCv = nullptr;  // guarded by _m
};

// A clip's texture source, counting the pulls.
class CountedSource final : public seethru::TextureSource {
  public:
    explicit CountedSource(seethru::TextureSource& clip) : _clip(clip) {}
    seethru::PixelBufferRef copyPixelBuffer() override {
        ++pulls;
        return _clip.copyPixelBuffer();
    }
    std::optional<std::uint32_t> currentFrameIndex() const override {
        return _clip.currentFrameIndex();
    }
    bool showKeptFrame(std::uint32_t index) override { return _clip.showKeptFrame(index); }
    bool loops() const override { return _clip.loops(); }
    int pulls = 0;

  private:
    seethru::TextureSource& _clip;
};

struct FailingFrameCase {
    const char* name;
    std::size_t keptMaskBudget;
    int laterRoundPulls;  // pulls in each round after the first
};

class ClipViewFailingFrame : public ClipViewTest,
                             public testing::WithParamInterface<FailingFrameCase> {};

// A looping clip of 4 frames whose frame 2 cannot be read: each frame draws in its own
// quarter of the canvas, so the picture and the hit mask each tell which frame they show.
// Round after round, while frame 2 is due the previous frame stays on show, and the mask
// is that frame's: shown from kept frames or pulled, with masks kept or over their budget.
TEST_P(ClipViewFailingFrame, ThePictureAndTheHitMaskStayTogether) {
    constexpr std::uint32_t kEdge = 64;
    const QPoint corners[] = {{4, 4}, {36, 4}, {4, 36}, {36, 36}};
    std::vector<clip_fixtures::FrameSpec> frames;
    for (std::uint32_t k = 0; k < 4; ++k) {
        frames.push_back({.x = static_cast<std::uint16_t>(corners[k].x()),
                          .y = static_cast<std::uint16_t>(corners[k].y()),
                          .width = 24,
                          .height = 24,
                          .seed = static_cast<std::uint8_t>(k + 1),
                          .shortBy = k == 2 ? 4 : 0});  // fewer bytes than its region
    }
    test::TempDir dir;
    clip_fixtures::WriteClip(dir / "c.kibmat", kEdge, kEdge, frames);
    seethru::frame_source::FrameSource source;
    ASSERT_TRUE(source.Load(dir / "c.kibmat"));
    auto pacer = std::make_shared<SteppedPacer>();
    seethru::SeethruClip clip(
        std::move(source),
        {.pacer = pacer, .makePool = {}, .keptMaskBudget = GetParam().keptMaskBudget});
    auto counted = std::make_shared<CountedSource>(clip);
    const std::int64_t id = registry->registerTexture(counted);
    surface.showTexture(id);
    showView();
    clip.StartTicker(registry, id);

    // Which quarters of the view show something, and which the hit mask finds opaque.
    const auto lit = [&] {
        const QImage image = rendered();
        std::vector<int> quarters;
        for (int k = 0; k < 4; ++k) {
            const QRect quarter((k % 2) * image.width() / 2, (k / 2) * image.height() / 2,
                                image.width() / 2, image.height() / 2);
            bool any = false;
            for (int y = quarter.top(); y <= quarter.bottom() && !any; ++y) {
                for (int x = quarter.left(); x <= quarter.right() && !any; ++x) {
                    any = qAlpha(image.pixel(x, y)) != 0;
                }
            }
            if (any) {
                quarters.push_back(k);
            }
        }
        return quarters;
    };
    const auto hit = [&] {
        std::vector<int> quarters;
        for (int k = 0; k < 4; ++k) {
            if (clip.OpaqueAt(0.25 + 0.5 * (k % 2), 0.25 + 0.5 * (k / 2), 0.1)) {
                quarters.push_back(k);
            }
        }
        return quarters;
    };

    test::spinEvents();
    clip.PlayLooping(true);
    ASSERT_TRUE(pacer->held(1));
    test::spinEvents();
    std::uint32_t shown = 0;
    for (int round = 0; round < 4; ++round) {
        const int pullsBefore = counted->pulls;
        for (int step = 0; step < 4; ++step) {
            const std::uint32_t current = clip.currentFrame();
            SCOPED_TRACE(testing::Message() << "round " << round << " frame " << current);
            if (current != 2) {
                shown = current;
            }
            EXPECT_EQ(lit(), std::vector<int>{static_cast<int>(shown)});
            EXPECT_EQ(hit(), std::vector<int>{static_cast<int>(shown)});
            ASSERT_TRUE(pacer->step());
            test::spinEvents();
        }
        if (round > 1) {
            EXPECT_EQ(counted->pulls - pullsBefore, GetParam().laterRoundPulls);
        }
    }
    clip.Stop();
    registry->unregisterTexture(id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClipViewFailingFrame,
    testing::Values(
        // Later rounds pull only the frame that cannot be read.
        FailingFrameCase{"MasksKept", seethru::FramePresenter::kKeptMaskBudget, 1},
        // Room for the first frame's mask only: frames 1 and 3 are pulled again.
        FailingFrameCase{"MaskBudgetRunsOut", 1, 3}),
    [](const testing::TestParamInfo<FailingFrameCase>& info) { return info.param.name; });

TEST(QtClipSurface, AWaitAskedDuringAPaintWaitsForTheNextAndAGoneSurfaceBreaksIt) {
    QtLoop loop;
    auto surface = std::make_unique<QtClipSurface>(std::make_shared<QtTextureRegistry>());
    Future<void> before = surface->nextFrameDrawn();
    surface->paintStarted();
    Future<void> during = surface->nextFrameDrawn();
    surface->paintFinished();
    EXPECT_TRUE(before.isReady());
    EXPECT_FALSE(during.isReady());
    surface->paintStarted();
    surface->paintFinished();
    EXPECT_TRUE(during.isReady());
    Future<void> never = surface->nextFrameDrawn();
    surface.reset();
    EXPECT_TRUE(never.hasError());
}

}  // namespace
}  // namespace kibbo
