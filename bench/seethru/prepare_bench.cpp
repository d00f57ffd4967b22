// seethru_prepare_bench: pet_matte_prepare side by side with FFmpeg's own chain.
//
//   seethru_prepare_bench generate DIR          writes DIR/cartoon.mp4 and DIR/camera.mp4
//   seethru_prepare_bench compare CLIP [EDGE] [RUNS]
//       runs pet_matte_prepare and the FFmpeg chain RUNS times each (interleaved, default
//       3), both on one thread, and prints the best time of each, their ratio, the cache
//       file's size against the raw frames' size, and whether every run wrote the same
//       bytes.
//   seethru_prepare_bench stages CLIP [EDGE]
//       the time of each step of the pipeline over the whole clip.
//   seethru_prepare_bench filters EDGE
//       prints the FFmpeg filter graph of the comparison (for the ffmpeg command line).
//
// Run through bench/seethru/prepare_vs_ffmpeg.sh, which builds, generates the clips and
// pins the process to one CPU.

#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_clips.h"
#include "ffmpeg_chain.h"
#include "matte/image.h"
#include "matte/ops.h"
#include "mfd/decoder.h"
#include "pcmat/reader.h"
#include "pet_matte/pipeline.h"
#include "seethru/pet_matte.h"

namespace {

// Time is the process's CPU time: both sides run on one thread, and on a shared machine
// CPU time does not count the time other processes held the CPU. (Wall time is printed
// alongside in `compare`.)
struct Clock {
    using time_point = double;
    // The process clock adds up the CPU time of all threads, so a helper thread would show up as
    // extra cost and not as a gain. Only differences between two readings have a meaning.
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};
using WallClock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return Clock::now() - since;
}
// Uses the steady clock, so a change of the system time during a run does not distort the result.
double WallSeconds(WallClock::time_point since) {
    return std::chrono::duration<double>(WallClock::now() - since).count();
}

std::vector<char> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The iterator pair picks the range constructor, since iterators are no chars for an
    // initializer list. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Generate(const std::string& directory) {
    std::string error;
    const auto start = WallClock::now();
    if (!seethru_bench::WriteBenchClips(directory, &error)) {
        std::fprintf(stderr, "generate: %s\n", error.c_str());
        return 1;
    }
    std::printf("generated in %.1f s:\n", WallSeconds(start));
    for (const char* name : {"cartoon.mp4", "camera.mp4"}) {
        const std::string path = directory + "/" + name;
        struct stat info {};
        ::stat(path.c_str(), &info);
        // The 5.0 is the clip length in seconds, kClipFrames / 24, and has to change with it. A
        // file of 2000000 bytes gives 2000000 * 8 / 5 / 1e6 = 3.2 Mbit/s.
        std::printf("  %s: %d x %d, %d frames at 24 frames/s, %lld bytes (%.1f Mbit/s)\n",
                    path.c_str(), seethru_bench::kClipEdge, seethru_bench::kClipEdge,
                    seethru_bench::kClipFrames, static_cast<long long>(info.st_size),
                    static_cast<double>(info.st_size) * 8 / 5.0 / 1e6);
    }
    return 0;
}

// Each round runs both sides one after the other, so a slow phase of the machine tends to hit
// both. The return value depends on errors and on equal bytes, not on the speed ratio, which is
// only printed.
int Compare(const std::string& clip, std::uint32_t edge, int runs) {
    // A writable array and not a literal, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/seethru-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string directory = pattern;
    // Starts above any real time, so the first run always replaces it.
    double bestOurs = 1e30;
    double bestChain = 1e30;
    std::uint32_t chainFrames = 0;
    std::vector<char> firstFile;
    bool sameBytes = true;
    for (int run = 0; run < runs; ++run) {
        const std::string destination = directory + "/run" + std::to_string(run) + ".kibmat";
        auto start = Clock::now();
        auto wall = WallClock::now();
        const int code = pet_matte_prepare(clip.c_str(), destination.c_str(), edge);
        const double ours = Seconds(start);
        const double oursWall = WallSeconds(wall);
        if (code != 0) {
            std::fprintf(stderr, "pet_matte_prepare: %d %s\n", code, pet_matte_last_error());
            return 1;
        }
        start = Clock::now();
        wall = WallClock::now();
        const seethru_bench::ChainResult chain = seethru_bench::RunFfmpegChain(clip, edge);
        const double theirs = Seconds(start);
        const double theirsWall = WallSeconds(wall);
        if (!chain.ok) {
            std::fprintf(stderr, "ffmpeg chain: %s\n", chain.error.c_str());
            return 1;
        }
        chainFrames = chain.frames;
        // The minimum is kept because disturbances such as cold caches add time to a run.
        bestOurs = std::min(bestOurs, ours);
        bestChain = std::min(bestChain, theirs);
        std::vector<char> bytes = Slurp(destination);
        if (run == 0) {
            // The first run's bytes are the reference for the later ones. Its file also stays on
            // disk, as the size report after the loop reads it; later files are deleted once
            // compared.
            firstFile = std::move(bytes);
        } else {
            sameBytes = sameBytes && bytes == firstFile;
            std::remove(destination.c_str());
        }
        std::printf(
            "  run %d: pet_matte_prepare %.3f s CPU (%.3f s wall), "
            "ffmpeg chain %.3f s CPU (%.3f s wall)\n",
            run + 1, ours, oursWall, theirs, theirsWall);
    }
    // Sizes, from the file of the first run.
    const std::string first = directory + "/run0.kibmat";
    // Opened before the file is removed. The removal has to come before rmdir, which accepts only
    // an empty directory, and both come before the check, so an unreadable file is cleaned up too.
    const auto reader = seethru::pcmat::Reader::Open(first);
    std::remove(first.c_str());
    rmdir(directory.c_str());
    if (!reader) {
        std::fprintf(stderr, "the cache file does not open\n");
        return 1;
    }
    const std::uint64_t frames = reader->frameCount();
    // frames is 64 bits wide and comes first, so the whole product is computed in 64 bits. 120
    // frames at edge 960 give 442368000 bytes.
    const std::uint64_t raw = frames * edge * edge * 4;
    std::uint64_t cropped = 0;
    for (const seethru::pcmat::FrameIndex& entry : reader->entries()) {
        // Adds up the regions before compression, so the report can separate what cropping saves
        // from what compression saves on top.
        cropped += entry.rawSize;
    }
    // Each side is divided by its own frame count, so the ratio compares frames per second. With
    // 120 frames each, 0.5 s against 2.0 s is 240 against 60, printed as 4.00 x.
    const double oursFps = static_cast<double>(frames) / bestOurs;
    const double chainFps = static_cast<double>(chainFrames) / bestChain;
    std::printf("clip %s, canvas %u, %llu frames (ffmpeg chain: %u frames), best of %d\n",
                clip.c_str(), edge, static_cast<unsigned long long>(frames), chainFrames, runs);
    std::printf("  pet_matte_prepare: %.3f s CPU, %.1f frames/s\n", bestOurs, oursFps);
    std::printf("  ffmpeg chain:      %.3f s CPU, %.1f frames/s  (%s)\n", bestChain, chainFps,
                seethru_bench::FfmpegChainFilters(edge).c_str());
    std::printf("  speed ratio pet_matte_prepare / ffmpeg chain: %.2f x (goal >= 3)\n",
                oursFps / chainFps);
    std::printf(
        "  cache file %llu bytes; raw canvas frames %llu bytes (%.2f %%); "
        "cropped raw regions %llu bytes (%.2f %%)\n",
        static_cast<unsigned long long>(reader->fileSize()), static_cast<unsigned long long>(raw),
        100.0 * static_cast<double>(reader->fileSize()) / static_cast<double>(raw),
        static_cast<unsigned long long>(cropped),
        100.0 * static_cast<double>(cropped) / static_cast<double>(raw));
    std::printf("  same bytes in every run: %s\n", sameBytes ? "yes" : "NO");
    return sameBytes ? 0 : 1;
}

// The time of each step of the pipeline over the whole clip, done as the pipeline does
// it (same buffers, same order), with a clock around each step.
int Stages(const std::string& clip, std::uint32_t edge) {
    auto decoder = seethru::mfd::Decoder::Open(clip);
    if (!decoder) {
        std::fprintf(stderr, "cannot open %s\n", clip.c_str());
        return 1;
    }
    // The values index both names and seconds, so a new step needs its name at the same position;
    // kCount must stay last, as it sizes the arrays.
    enum { kDecode, kScale, kMatte, kBounds, kCopy, kCompress, kCount };
    const char* names[kCount] = {"decode+convert", "scale",       "key+despill+pm",
                                 "bounds",         "copy region", "lz4 compress"};
    double seconds[kCount] = {};
    const auto w = static_cast<std::int32_t>(decoder->width());
    const auto h = static_cast<std::int32_t>(decoder->height());
    const auto e = static_cast<std::int32_t>(edge);
    // When the clip already has the canvas size, no scaling takes place: canvas stays empty and
    // the matte works directly in the decoded buffer.
    const bool same = w == e && h == e;
    // Declared outside the loop so that the vectors keep their capacity from frame to frame and
    // later frames seldom pay for an allocation.
    std::vector<std::uint8_t> decoded, canvas(same ? 0 : static_cast<std::size_t>(e) * e * 4),
        region, compressed;
    std::uint64_t pts = 0, duration = 0;
    int frames = 0;
    for (;;) {
        auto t = Clock::now();
        // False means the end of the clip or an error; failed() tells them apart in the report
        // below. The time of this last call is not counted.
        if (!decoder->NextFrame(decoded, pts, duration)) {
            break;
        }
        seconds[kDecode] += Seconds(t);
        const seethru::matte::BgraImage frame{decoded.data(), w, h, w * 4};
        // Copies the view and not the pixels, so both names refer to the decoded buffer until the
        // scaling branch points image at the canvas.
        seethru::matte::BgraImage image = frame;
        t = Clock::now();
        if (!same) {
            image = seethru::matte::BgraImage{canvas.data(), e, e, e * 4};
            seethru::matte::ScaleNearest(frame, image);
        }
        seconds[kScale] += Seconds(t);
        t = Clock::now();
        seethru::matte::ApplyMatte(image, seethru::matte::kGreenKey);
        seconds[kMatte] += Seconds(t);
        t = Clock::now();
        seethru::matte::Rect rect =
            seethru::matte::AlphaBounds(image, seethru::pet_matte::kVisibleAlphaThreshold);
        if (rect.width == 0 || rect.height == 0) {
            // A frame with nothing visible still gets one pixel, the top left one, so the copy and
            // compression steps never see an empty region.
            rect = seethru::matte::Rect{0, 0, 1, 1};
        }
        seconds[kBounds] += Seconds(t);
        t = Clock::now();
        seethru::matte::CopyRegion(image, rect, region);
        seconds[kCopy] += Seconds(t);
        t = Clock::now();
        // Room for the worst case, as data that does not compress grows slightly: a full 960 x 960
        // region of 3686400 bytes needs 3700872. The resize is part of the measured step.
        compressed.resize(
            static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(region.size()))));
        LZ4_compress_default(
            reinterpret_cast<const char*>(region.data()),
            compressed.data() == nullptr ? nullptr : reinterpret_cast<char*>(compressed.data()),
            static_cast<int>(region.size()), static_cast<int>(compressed.size()));
        seconds[kCompress] += Seconds(t);
        ++frames;
    }
    // The shares refer to the sum of the measured steps, so they add up to 100 % and leave out the
    // loop's own overhead.
    double total = 0;
    for (double s : seconds) {
        total += s;
    }
    std::printf("clip %s, %d x %d -> canvas %u, %d frames, %s\n", clip.c_str(), w, h, edge, frames,
                decoder->failed() ? "FAILED" : "clean end");
    for (int i = 0; i < kCount; ++i) {
        // seconds holds the sum over the clip: 0.6 s over 120 frames prints as 5.00 ms/frame.
        std::printf("  %-15s %8.2f ms/frame  %5.1f %%\n", names[i], 1000 * seconds[i] / frames,
                    100 * seconds[i] / total);
    }
    std::printf("  %-15s %8.2f ms/frame  (%.1f frames/s)\n", "total", 1000 * total / frames,
                frames / total);
    return 0;
}

}  // namespace

// A command counts only together with a fitting number of arguments; otherwise control falls
// through to the usage text and exit code 2, while 1 stands for a run that failed.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 3) {
        return Generate(argv[2]);
    }
    if (command == "compare" && argc >= 3) {
        // The optional arguments go by position, so RUNS can be given only after EDGE. With just
        // the clip argc is 3, which gives edge 960 and three runs.
        const auto edge = static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 960);
        const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
        return Compare(argv[2], edge, runs);
    }
    if (command == "filters" && argc == 3) {
        std::printf("%s\n", seethru_bench::FfmpegChainFilters(
                                static_cast<std::uint32_t>(std::atoi(argv[2])))
                                .c_str());
        return 0;
    }
    if (command == "stages" && argc >= 3) {
        return Stages(argv[2], static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 960));
    }
    std::fprintf(stderr,
                 "usage: %s generate DIR | compare CLIP [EDGE] [RUNS] | stages CLIP [EDGE] | "
                 "filters EDGE\n",
                 argv[0]);
    return 2;
}
