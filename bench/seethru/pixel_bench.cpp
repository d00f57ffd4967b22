// Google Benchmark figures of the pixel operations on one 960 x 960 canvas (a pet-like
// picture on green). The pipeline's total is measured by seethru_prepare_bench.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "matte/image.h"
#include "matte/ops.h"

namespace {

constexpr int kEdge = 960;

// A disc of radius 300 stands for the pet. The seed is fixed, so each benchmark starts from the
// same pixels.
std::vector<std::uint8_t> Picture() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kEdge) * kEdge * 4);
    std::uint32_t state = 12345;
    for (int y = 0; y < kEdge; ++y) {
        for (int x = 0; x < kEdge; ++x) {
            std::uint8_t* px = &pixels[(static_cast<std::size_t>(y) * kEdge + x) * 4];
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15; the low bits of such a generator repeat after short
            // periods. With these base colours no channel leaves the byte range, so the casts do
            // not wrap.
            const int noise = static_cast<int>(state >> 28);
            const bool pet = (x - 480) * (x - 480) + (y - 520) * (y - 520) < 300 * 300;
            px[0] = static_cast<std::uint8_t>(pet ? 60 + noise : 20 + noise);
            px[1] = static_cast<std::uint8_t>(pet ? 140 + noise : 230 - noise);
            px[2] = static_cast<std::uint8_t>(pet ? 230 - noise : 16 + noise);
            px[3] = 255;
        }
    }
    return pixels;
}

// A view without ownership: the vector must outlive it and must not be resized while it is in use.
seethru::matte::BgraImage View(std::vector<std::uint8_t>& pixels) {
    return seethru::matte::BgraImage{pixels.data(), kEdge, kEdge, kEdge * 4};
}

void BM_ApplyChromaKey(benchmark::State& state) {
    auto pixels = Picture();
    for (auto _ : state) {
        seethru::matte::ApplyChromaKey(View(pixels), seethru::matte::kGreenKey);
        // Makes the compiler treat the written pixels as observed, so it cannot drop the work.
        benchmark::ClobberMemory();
    }
    // An item is one pixel, 921600 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_ApplyChromaKey);

void BM_ApplyMatte(benchmark::State& state) {
    const auto original = Picture();
    auto pixels = original;
    for (auto _ : state) {
        state.PauseTiming();
        // The matte works in place, so each iteration needs a fresh picture. The sizes match, so
        // the copy reuses the existing storage, and it happens while the timer is paused.
        pixels = original;
        state.ResumeTiming();
        seethru::matte::ApplyMatte(View(pixels), seethru::matte::kGreenKey);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_ApplyMatte);

void BM_ApplyDespill(benchmark::State& state) {
    auto pixels = Picture();
    for (auto _ : state) {
        seethru::matte::ApplyDespill(View(pixels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_ApplyDespill);

void BM_PremultiplyAlpha(benchmark::State& state) {
    auto pixels = Picture();
    // Picture sets each alpha to 255, so keying comes first to give the multiplication varied
    // alpha. The keyed copy is restored each time, since premultiplying twice would darken the
    // colours again.
    seethru::matte::ApplyChromaKey(View(pixels), seethru::matte::kGreenKey);
    const auto keyed = pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = keyed;
        state.ResumeTiming();
        seethru::matte::PremultiplyAlpha(View(pixels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_PremultiplyAlpha);

void BM_AlphaBounds(benchmark::State& state) {
    auto pixels = Picture();
    seethru::matte::ApplyChromaKey(View(pixels), seethru::matte::kGreenKey);
    for (auto _ : state) {
        // The rectangle is the only result, and without this the compiler could discard the call.
        benchmark::DoNotOptimize(seethru::matte::AlphaBounds(View(pixels), 8));
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_AlphaBounds);

// The ratio is 1.125, nine source pixels for eight written ones. The flat source is enough because
// nearest scaling only copies pixels, and the rate counts destination pixels.
void BM_ScaleNearest1080To960(benchmark::State& state) {
    std::vector<std::uint8_t> source(1080u * 1080u * 4, 7);
    auto pixels = Picture();
    for (auto _ : state) {
        seethru::matte::ScaleNearest(seethru::matte::BgraImage{source.data(), 1080, 1080, 1080 * 4},
                                     View(pixels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge);
}
BENCHMARK(BM_ScaleNearest1080To960);

}  // namespace

// Supplies main, which runs the benchmarks registered above and reads the library's own command
// line flags.
BENCHMARK_MAIN();
