// The floor of clip playback: one process that decodes each frame of a matte cache file
// onto its canvas at the pace of the stored durations, looping, and does nothing else.
// Usage: playback_decode_floor FILE.kibmat SECONDS
// Prints the CPU time of the paced loop (not of loading) and the peak memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "clip/ticker_pacing.h"
#include "frame_source/frame_source.h"

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.kibmat SECONDS\n", argv[0]);
        return 2;
    }
    seethru::frame_source::FrameSource source;
    if (!source.Load(argv[1]) || source.frameCount() == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto runFor = std::chrono::duration<double>(std::strtod(argv[2], nullptr));
    // Playback only: loading the file is start-up, which the app's figure leaves out too.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start;
    std::uint32_t frame = 0;
    std::uint64_t shown = 0;
    while (std::chrono::steady_clock::now() - start < runFor) {
        if (source.FrameBgra(frame) == nullptr) {
            std::fprintf(stderr, "frame %u cannot be read\n", frame);
            return 1;
        }
        ++shown;
        deadline += seethru::FrameDelay(source.FrameDuration(frame));
        std::this_thread::sleep_until(deadline);
        frame = (frame + 1) % source.frameCount();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime) -
                       seconds(before.ru_utime) - seconds(before.ru_stime);
    std::printf(
        "floor: %llu frames in %.1f s wall, %.3f s CPU (%.2f%% of one core), peak RSS %ld KiB\n",
        static_cast<unsigned long long>(shown), wall, cpu, 100.0 * cpu / wall, usage.ru_maxrss);
    return 0;
}
