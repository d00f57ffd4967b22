// The pet window's playback as the app runs it, and nothing else: one SeethruClip looping
// a matte cache file with its ticker, the engine's texture registry and clip surface, and a
// ClipView in a shown, translucent 360 px window. Compare with bench/playback's decode
// floor over the same file and time.
// Usage: clip_view_playback FILE.kibmat SECONDS
// Prints the process's CPU time and peak memory when the time is up, and the CPU time of
// the playback after its first second (start-up left out: Qt's set-up and the first pool
// buffers).

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "clip/seethru_clip.h"
#include "platform/qt_clip_surface.h"
#include "platform/qt_texture_registry.h"
#include "ui/clip_view.h"

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.kibmat SECONDS\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    frame_source::FrameSource source;
    if (!source.Load(argv[1]) || source.frameCount() == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const double runFor = std::strtod(argv[2], nullptr);

    auto registry = std::make_shared<kibbo::QtTextureRegistry>();
    kibbo::QtClipSurface surface(registry);
    kibbo::ui::ClipView view(surface);
    view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    view.resize(360, 360);
    view.show();

    auto clip = std::make_shared<seethru::SeethruClip>(std::move(source));
    const std::int64_t id = registry->registerTexture(clip);
    surface.showTexture(id);
    clip->startTicker(registry, id);
    clip->playLooping(true);

    QElapsedTimer wall;
    wall.start();
    double warmCpu = 0;
    qint64 warmMs = 0;
    QTimer::singleShot(1000, &app, [&] {
        warmCpu = cpuSeconds();
        warmMs = wall.elapsed();
    });
    QTimer::singleShot(static_cast<int>(runFor * 1000), &app, &QCoreApplication::quit);
    app.exec();
    const double steadyCpu = cpuSeconds() - warmCpu;
    const double steadyWall = static_cast<double>(wall.elapsed() - warmMs) / 1000.0;
    clip->stop();
    registry->unregisterTexture(id);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    std::printf("clip view (%s): %.1f s wall, %.3f s CPU (%.2f%% of one core), peak RSS %ld KiB\n",
                qPrintable(QGuiApplication::platformName()), elapsed, cpu, 100.0 * cpu / elapsed,
                usage.ru_maxrss);
    std::printf("after the first second: %.2f ms CPU per second\n",
                steadyCpu * 1000.0 / steadyWall);
    return 0;
}
