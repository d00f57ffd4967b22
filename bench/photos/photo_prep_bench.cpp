// prepPhoto on photos of the sizes users pick: decode, orient, shrink to 2048 on the longer
// side, JPEG 88. The photos are made once, before timing.
//   Camera12MP:  a 4000 × 3000 JPEG (a phone's usual photo);
//   Png2500:     a 2500 × 2500 PNG (a screenshot or an edited picture);
//   Camera50MP:  an 8160 × 6120 JPEG, above the whole-decode cap: decoded at its final
//                size, so its time and memory stay near the 12 MP one's.
// Goal: well under a second per photo on the worker (the form shows a busy state meanwhile).
//
// Run: QT_QPA_PLATFORM=offscreen bin/photo_prep_bench

#include <benchmark/benchmark.h>

#include "platform/photo_prep.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

namespace {

std::string photo(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(250, 180, 90));
    gradient.setColorAt(1, QColor(60, 40, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int x = 0; x < width; x += 37) {
        painter.drawLine(x, 0, width - x, height);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes.toStdString();
}

void prepare(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kibbo::prepPhoto(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

void Camera12MP(benchmark::State& state) {
    static const std::string bytes = photo(4000, 3000, "JPEG");
    prepare(state, bytes);
}
BENCHMARK(Camera12MP)->Unit(benchmark::kMillisecond);

void Png2500(benchmark::State& state) {
    static const std::string bytes = photo(2500, 2500, "PNG");
    prepare(state, bytes);
}
BENCHMARK(Png2500)->Unit(benchmark::kMillisecond);

void Camera50MP(benchmark::State& state) {
    static const std::string bytes = photo(8160, 6120, "JPEG");
    prepare(state, bytes);
}
BENCHMARK(Camera50MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
