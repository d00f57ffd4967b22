// copyPixelBuffer per frame over a real prepared clip, against the floor: one LZ4 decode
// of the frame's region plus one copy of the canvas. Also the plain composite (clear the
// canvas, copy the region reordered to RGBA, recapture the mask, reorder into the buffer)
// for comparison. Prints the ratio to the floor at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_clips.h"
#include "clip/frame_presenter.h"
#include "frame_source/frame_source.h"
#include "frame_source/hit_mask.h"
#include "pcmat/reader.h"
#include "seethru/pet_matte.h"

namespace {

std::string g_clip;  // the prepared matte cache file

// The floor: decode the region, copy a whole canvas.
struct Floor {
    // The canvas holds 4 bytes a pixel and is never drawn into, because this floor costs only a
    // decode and a full-size copy, whatever the frame shows.
    explicit Floor(const seethru::pcmat::Reader& r)
        : reader(r),
          canvas(std::size_t{r.canvasWidth()} * r.canvasHeight() * 4, 1),
          out(canvas.size()) {}
    void Frame(std::uint32_t i) {
        reader.ReadFrame(i, region);
        std::memcpy(out.data(), canvas.data(), canvas.size());
        benchmark::DoNotOptimize(region.data());
        benchmark::DoNotOptimize(out.data());
    }
    const seethru::pcmat::Reader& reader;
    // Keep canvas declared before out: members are initialised in this order, and out takes its
    // size from canvas.
    std::vector<std::uint8_t> region, canvas, out;
};

// Every step as first described, every call.
struct Plain {
    explicit Plain(const seethru::pcmat::Reader& r)
        : reader(r),
          w(r.canvasWidth()),
          h(r.canvasHeight()),
          canvas(std::size_t{w} * h * 4),
          out(canvas.size()) {}
    void Frame(std::uint32_t i) {
        reader.ReadFrame(i, region);
        const seethru::pcmat::FrameIndex& e = reader.entries()[i];
        // The region covers only part of the canvas, so without the clear, pixels of the previous
        // frame would stay visible outside the new region.
        std::memset(canvas.data(), 0, canvas.size());
        for (std::uint32_t row = 0; row < e.regionHeight; ++row) {
            for (std::uint32_t col = 0; col < e.regionWidth; ++col) {
                // Region rows are packed at regionWidth pixels, while canvas rows are w pixels
                // apart, so the two offsets are computed separately. With w = 960 and a region at
                // x 10, y 20, its first pixel lands at (20 * 960 + 10) * 4 = byte 76840.
                const std::uint8_t* in = &region[(std::size_t{row} * e.regionWidth + col) * 4];
                std::uint8_t* px =
                    &canvas[((e.regionY + row) * std::size_t{w} + e.regionX + col) * 4];
                px[0] = in[2];
                px[1] = in[1];
                px[2] = in[0];
                px[3] = in[3];
            }
        }
        // The mask depends only on the frame's pixels, so a repeated index keeps the one already
        // captured. It is taken here while the canvas is still RGBA.
        if (i != maskFrame) {
            mask.Capture(canvas.data(), w, h, 4);
            maskFrame = i;
        }
        for (std::size_t p = 0; p < canvas.size(); p += 4) {
            out[p] = canvas[p + 2];
            out[p + 1] = canvas[p + 1];
            out[p + 2] = canvas[p];
            out[p + 3] = canvas[p + 3];
        }
        benchmark::DoNotOptimize(out.data());
    }
    const seethru::pcmat::Reader& reader;
    std::uint32_t w, h;
    std::vector<std::uint8_t> region, canvas, out;
    seethru::frame_source::HitMask mask;
    // Starts at a value no frame index takes, so the first frame always captures a mask.
    std::uint32_t maskFrame = UINT32_MAX;
};

struct Presenter {
    Presenter() {
        source.Load(g_clip);
        // Built after the load, over the source member. The source is declared first and so
        // destroyed last, which keeps it alive for as long as the presenter refers to it.
        presenter = std::make_unique<seethru::FramePresenter>(source);
    }
    // The returned reference is a temporary released at the end of the statement, so the bench
    // holds no buffer while the next frame is presented.
    void Frame(std::uint32_t i) { benchmark::DoNotOptimize(presenter->Present(i).get()); }
    seethru::frame_source::FrameSource source;
    std::unique_ptr<seethru::FramePresenter> presenter;
};

// Steps through the clip and wraps, so 3 frames give 0, 1, 2, 0. Consecutive calls ask for
// different frames unless the clip has just one; frames must not be 0, as it is the divisor.
template <typename Player>
void RunFrames(benchmark::State& state, Player& player, std::uint32_t frames) {
    std::uint32_t i = 0;
    for (auto _ : state) {
        player.Frame(i);
        i = (i + 1) % frames;
    }
}

void BM_Floor(benchmark::State& state) {
    // Opened outside the timed loop. The reader must outlive the player, which stores a reference
    // to it.
    auto reader = seethru::pcmat::Reader::Open(g_clip);
    Floor floor(*reader);
    RunFrames(state, floor, reader->frameCount());
}
void BM_PlainComposite(benchmark::State& state) {
    auto reader = seethru::pcmat::Reader::Open(g_clip);
    Plain plain(*reader);
    RunFrames(state, plain, reader->frameCount());
}
void BM_CopyPixelBufferNewFrame(benchmark::State& state) {
    Presenter p;
    RunFrames(state, p, p.source.frameCount());
}
// The registry asking again for the frame already on show.
void BM_CopyPixelBufferSameFrame(benchmark::State& state) {
    // A fresh presenter has shown nothing, so the first iteration still pays for a new frame; the
    // many repeats after it spread that cost thin.
    Presenter p;
    for (auto _ : state) {
        p.Frame(0);
    }
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyPixelBufferNewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyPixelBufferSameFrame)->Unit(benchmark::kMicrosecond);

// Median over rounds of the clip played through once, in ms per frame.
template <typename Player>
double MsPerFrame(Player& player, std::uint32_t frames) {
    std::vector<double> rounds;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t i = 0; i < frames; ++i) {
            player.Frame(i);
        }
        rounds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() /
            frames);
    }
    std::sort(rounds.begin(), rounds.end());
    // With 15 rounds this is index 7, the middle one, so a slow first round that grows the buffers
    // does not shift the result.
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const auto dir = std::filesystem::temp_directory_path() / "seethru-clip-bench";
    std::filesystem::create_directories(dir);
    std::string error;
    if (!seethru_bench::WriteBenchClips(dir.string(), &error)) {
        std::fprintf(stderr, "cannot write the clips: %s\n", error.c_str());
        return 1;
    }
    // Must be set before the benchmarks run, since each of them opens the clip through this path.
    g_clip = (dir / "cartoon.kibmat").string();
    if (pet_matte_prepare((dir / "cartoon.mp4").c_str(), g_clip.c_str(), 960) != 0) {
        std::fprintf(stderr, "prepare failed: %s\n", pet_matte_last_error());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A second measurement with its own timing, made whatever benchmarks the command line
    // selected, because the ratios need all three figures from one run.
    auto reader = seethru::pcmat::Reader::Open(g_clip);
    const std::uint32_t frames = reader->frameCount();
    Floor floor(*reader);
    Plain plain(*reader);
    Presenter presenter;
    const double floorMs = MsPerFrame(floor, frames);
    const double plainMs = MsPerFrame(plain, frames);
    const double presentMs = MsPerFrame(presenter, frames);
    std::printf("per frame over %u frames of a 960x960 clip (median of 15 rounds):\n", frames);
    std::printf("  floor (decode + canvas copy) %.3f ms\n", floorMs);
    std::printf("  plain composite              %.3f ms  (%.2f x floor)\n", plainMs,
                plainMs / floorMs);
    // A floor of 0.50 ms and a presenter at 0.80 ms print 1.60 x. The goal is only printed:
    // missing it does not change the exit code.
    std::printf("  copyPixelBuffer              %.3f ms  (%.2f x floor, goal <= 2)\n", presentMs,
                presentMs / floorMs);
    std::filesystem::remove_all(dir);
    return 0;
}
