// Per-frame CPU time of the pet window's playback path, over the built-in shiba's "stand"
// clip prepared at a 960 canvas and shown in a 360 px view:
//   (a) decoding alone: FrameSource::FrameBgra, the floor;
//   (b) Present: what copyPixelBuffer does (decode into a pooled buffer, hit mask);
//   (c) the region scale 960 -> 360 of a presented frame, and Qt's smooth scaling of the
//       same region for comparison (with the largest channel difference of each from the
//       whole canvas scaled by Qt);
//   (d) the whole ClipView frame: the registry's notification, the pull, the scale and the
//       view's paint into its offscreen backing store (it paints new frames at once);
//   (e) the same for a looping clip the view can show from its kept frames: its first
//       round (frames kept as they are scaled), and the median of later rounds.
// Goal: (d) - (a), everything after decoding, below half of (a).
// CPU time is the process's, since Qt's smooth scaling runs on a thread pool.
//
// Run: QT_QPA_PLATFORM=offscreen bin/clip_view_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "clip/frame_presenter.h"
#include "core/subscription.h"
#include "frame_source/frame_source.h"
#include "platform/qt_clip_surface.h"
#include "platform/qt_texture_registry.h"
#include "seethru/pet_matte.h"
#include "ui/clip_view.h"
#include "ui/region_scaler.h"

namespace {

using kibbo::ui::CanvasPixels;
using seethru::frame_source::FrameSource;

const QSize kTarget(360, 360);
std::string g_clip;  // the prepared matte cache file

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

CanvasPixels pixelsOf(const seethru::PixelBuffer& buffer) {
    return {buffer.data, QSize(static_cast<int>(buffer.width), static_cast<int>(buffer.height)),
            static_cast<qsizetype>(buffer.bytesPerRow)};
}

QRect drawnOf(const seethru::PixelBuffer& buffer) {
    return QRect(static_cast<int>(buffer.drawn.x), static_cast<int>(buffer.drawn.y),
                 static_cast<int>(buffer.drawn.width), static_cast<int>(buffer.drawn.height));
}

// The players: Frame(i) shows frame i and returns the CPU milliseconds of the part measured.

struct DecodeOnly {
    DecodeOnly() { source.Load(g_clip); }
    double Frame(std::uint32_t i) {
        const double start = processCpuMs();
        benchmark::DoNotOptimize(source.FrameBgra(i));
        return processCpuMs() - start;
    }
    FrameSource source;
};

struct PresentOnly {
    PresentOnly() { source.Load(g_clip); }
    double Frame(std::uint32_t i) {
        const double start = processCpuMs();
        held = presenter.Present(i);  // the view holds the last frame while the next comes
        return processCpuMs() - start;
    }
    FrameSource source;
    seethru::FramePresenter presenter{source};
    seethru::PixelBufferRef held;
};

// Present untimed, then the scale of its drawn region alone into `out`, which shows the
// target pixels `outRect`.
template <bool Qt>
struct ScaleOnly {
    ScaleOnly() { source.Load(g_clip); }
    double Frame(std::uint32_t i) {
        held = presenter.Present(i);
        const CanvasPixels pixels = pixelsOf(*held);
        outRect = kibbo::ui::scaledRect(pixels.size, kTarget, drawnOf(*held));
        const double start = processCpuMs();
        if constexpr (Qt) {
            // Qt scales whole images: the part, widened to whole steps of the ratio so that
            // its pixels land where the whole canvas would put them, wrapped without copying.
            const int step = kTarget.width() / std::gcd(kTarget.width(), pixels.size.width());
            const int canvasStep = pixels.size.width() / (kTarget.width() / step);
            const auto down = [step](int v) { return v / step * step; };
            const auto up = [step](int v) { return (v + step - 1) / step * step; };
            outRect = QRect(QPoint(down(outRect.left()), down(outRect.top())),
                            QPoint(up(outRect.right() + 1) - 1, up(outRect.bottom() + 1) - 1));
            const QRect from(outRect.x() / step * canvasStep, outRect.y() / step * canvasStep,
                             outRect.width() / step * canvasStep,
                             outRect.height() / step * canvasStep);
            const QImage wrapped(pixels.data + from.y() * pixels.bytesPerRow + from.x() * 4,
                                 from.width(), from.height(), pixels.bytesPerRow,
                                 QImage::Format_ARGB32_Premultiplied);
            out = wrapped.scaled(outRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            kibbo::ui::scaleRegion(pixels, kTarget, outRect, false, out);
        }
        return processCpuMs() - start;
    }
    FrameSource source;
    seethru::FramePresenter presenter{source};
    seethru::PixelBufferRef held;
    QImage out;
    QRect outRect;
};

// copyPixelBuffer of a clip whose frame the bench sets.
class SteppedClip : public seethru::TextureSource {
  public:
    SteppedClip() { source.Load(g_clip); }
    seethru::PixelBufferRef copyPixelBuffer() override { return presenter.Present(frame); }
    std::uint32_t frame = 0;

  protected:
    FrameSource source;
    seethru::FramePresenter presenter{source};
};

// The same, able to follow frames the view shows from its kept ones, as the real clip does.
class KeptSteppedClip : public SteppedClip {
  public:
    std::optional<std::uint32_t> currentFrameIndex() const override { return frame; }
    bool showKeptFrame(std::uint32_t index) override { return presenter.ShowKept(index); }
    bool loops() const override { return true; }
};

template <typename Clip>
struct WholeView {
    WholeView() {
        view.resize(kTarget);
        view.show();
        QCoreApplication::processEvents();
    }
    double Frame(std::uint32_t i) {
        const double start = processCpuMs();
        delivered = false;
        clip->frame = i;
        registry->markFrameAvailable(id);
        while (!delivered) {
            // Sleeps between events like the app's loop, instead of spinning.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return processCpuMs() - start;
    }
    std::shared_ptr<kibbo::QtTextureRegistry> registry =
        std::make_shared<kibbo::QtTextureRegistry>();
    std::shared_ptr<Clip> clip = std::make_shared<Clip>();
    std::int64_t id = registry->registerTexture(clip);
    kibbo::QtClipSurface surface{registry};
    kibbo::ui::ClipView view{surface};
    int shown = [this] {
        surface.showTexture(id);
        return 0;
    }();
    // Subscribed after the view, so called after it pulled, scaled and painted the frame.
    bool delivered = false;
    kibbo::Subscription watching = registry->onFrame(id, [this] { delivered = true; });
};

std::uint32_t FrameCount() {
    FrameSource source;
    source.Load(g_clip);
    return source.frameCount();
}

template <typename Player>
void RunFrames(benchmark::State& state) {
    Player player;
    const std::uint32_t frames = FrameCount();
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(player.Frame(i) / 1e3);
        i = (i + 1) % frames;
    }
}

BENCHMARK_TEMPLATE(RunFrames, DecodeOnly)->Name("a_decode")->UseManualTime();
BENCHMARK_TEMPLATE(RunFrames, PresentOnly)->Name("b_present")->UseManualTime();
BENCHMARK_TEMPLATE(RunFrames, ScaleOnly<false>)->Name("c_scale_region")->UseManualTime();
BENCHMARK_TEMPLATE(RunFrames, ScaleOnly<true>)->Name("c_scale_qt_smooth")->UseManualTime();
BENCHMARK_TEMPLATE(RunFrames, WholeView<SteppedClip>)->Name("d_clip_view_frame")->UseManualTime();
BENCHMARK_TEMPLATE(RunFrames, WholeView<KeptSteppedClip>)
    ->Name("e_clip_view_frame_kept")
    ->UseManualTime();

// The mean CPU ms per frame of each of 11 rounds through the clip, in order.
template <typename Player>
std::vector<double> MsPerFrameByRound(std::uint32_t frames) {
    Player player;
    std::vector<double> rounds;
    for (int round = 0; round < 11; ++round) {
        double total = 0;
        for (std::uint32_t i = 0; i < frames; ++i) {
            total += player.Frame(i);
        }
        rounds.push_back(total / frames);
    }
    return rounds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Player>
double MsPerFrame(std::uint32_t frames) {
    return Median(MsPerFrameByRound<Player>(frames));
}

// The largest channel difference from the whole canvas scaled by Qt, over some frames.
template <bool Qt>
int LargestDifference(std::uint32_t frames) {
    ScaleOnly<Qt> scaler;
    int largest = 0;
    for (std::uint32_t i = 0; i < frames; i += 7) {
        scaler.Frame(i);
        const CanvasPixels pixels = pixelsOf(*scaler.held);
        const QImage whole(pixels.data, pixels.size.width(), pixels.size.height(),
                           pixels.bytesPerRow, QImage::Format_ARGB32_Premultiplied);
        const QImage reference =
            whole.scaled(kTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect part = scaler.outRect;
        for (int y = 0; y < kTarget.height(); ++y) {
            for (int x = 0; x < kTarget.width(); ++x) {
                const QRgb want = reference.pixel(x, y);
                const QRgb got =
                    part.contains(x, y) ? scaler.out.pixel(x - part.x(), y - part.y()) : 0;
                largest = std::max({largest, std::abs(qRed(want) - qRed(got)),
                                    std::abs(qGreen(want) - qGreen(got)),
                                    std::abs(qBlue(want) - qBlue(got)),
                                    std::abs(qAlpha(want) - qAlpha(got))});
            }
        }
    }
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_clip = (dir.path() + "/stand.kibmat").toStdString();
    if (pet_matte_prepare(KIBBO_STAND_CLIP, g_clip.c_str(), 960) != 0) {
        std::fprintf(stderr, "prepare failed: %s\n", pet_matte_last_error());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::uint32_t frames = FrameCount();
    const double decode = MsPerFrame<DecodeOnly>(frames);
    const double present = MsPerFrame<PresentOnly>(frames);
    const double scale = MsPerFrame<ScaleOnly<false>>(frames);
    const double qtScale = MsPerFrame<ScaleOnly<true>>(frames);
    const double view = MsPerFrame<WholeView<SteppedClip>>(frames);
    const std::vector<double> kept = MsPerFrameByRound<WholeView<KeptSteppedClip>>(frames);
    std::printf("CPU ms per frame over %u frames of stand (960 canvas, 360 view), median of 11:\n",
                frames);
    std::printf("  (a) decode only              %.3f\n", decode);
    std::printf("  (b) Present                  %.3f  (+%.3f over decoding)\n", present,
                present - decode);
    std::printf("  (c) region scale 960->360    %.3f  (largest channel difference %d)\n", scale,
                LargestDifference<false>(frames));
    std::printf("      Qt smooth, same region   %.3f  (largest channel difference %d)\n", qtScale,
                LargestDifference<true>(frames));
    std::printf("  (d) whole ClipView frame     %.3f\n", view);
    std::printf("  after decoding (d) - (a)     %.3f = %.2f x (a), goal <= 0.5\n", view - decode,
                (view - decode) / decode);
    std::printf("  (e) looping, from kept frames: round 1 (keeping) %.3f, later rounds %.3f\n",
                kept[0], Median({kept.begin() + 1, kept.end()}));
    return 0;
}
