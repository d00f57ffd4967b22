/*
 * Holds the ticker's arithmetic and its real-time wait: which frame follows the current one, and
 * how long a stored duration keeps a frame on show.
 */
#include "clip/ticker_pacing.h"

#include <cstdint>

namespace seethru {

std::optional<std::uint32_t> NextFrameIndex(std::uint32_t current, std::uint32_t frameCount,
                                            bool loop) {
    // Widened first, so that an index of 4294967295 cannot wrap to 0 and pass the range test
    // below.
    const std::uint64_t next = std::uint64_t{current} + 1;
    if (frameCount == 0 || next >= frameCount) {
        return loop ? std::optional<std::uint32_t>(0) : std::nullopt;
    }
    return static_cast<std::uint32_t>(next);
}

std::chrono::microseconds FrameDelay(std::uint64_t durationTicks) {
    if (durationTicks == 0) {
        return kDefaultFrameDelay;
    }
    // Rounds down: 333333 ticks give 33333 microseconds, while 1 to 9 ticks give 0, an immediate
    // deadline rather than the default delay.
    const std::uint64_t micros = durationTicks / kTicksPerMicrosecond;
    if (micros >= static_cast<std::uint64_t>(kLongestFrameDelay.count())) {
        return kLongestFrameDelay;
    }
    return std::chrono::microseconds(static_cast<std::int64_t>(micros));
}

void SteadyPacer::WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            std::chrono::microseconds delay,
                            const std::function<bool()>& stopping) {
    // Fixed once, so a wake-up that does not stop the clip resumes waiting for the same instant
    // instead of starting the delay afresh.
    const auto deadline = std::chrono::steady_clock::now() + delay;
    cv.wait_until(lock, deadline, stopping);
}

}  // namespace seethru
