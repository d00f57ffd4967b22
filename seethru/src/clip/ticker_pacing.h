#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace seethru {

// A frame whose stored duration is 0 is shown this long.
inline constexpr std::chrono::microseconds kDefaultFrameDelay{41666};
// Durations are stored in ticks of 1/10 000 000 s.
inline constexpr std::uint64_t kTicksPerMicrosecond = 10;
// A corrupt duration must not push the deadline past what the clock can represent.
inline constexpr std::chrono::microseconds kLongestFrameDelay = std::chrono::hours(24);

// The frame the ticker shows after `current`, or nothing when a run without looping has
// reached its end (the last frame stays on show). An empty clip that loops "advances" to 0.
std::optional<std::uint32_t> NextFrameIndex(std::uint32_t current, std::uint32_t frameCount,
                                            bool loop);

// How long a frame with `durationTicks` stays on show.
std::chrono::microseconds FrameDelay(std::uint64_t durationTicks);

// How the ticker waits. Both calls get the clip's lock held on `cv`'s mutex and return with
// it held again. Replaced in tests to drive the ticker step by step.
class TickerPacer {
  public:
    virtual ~TickerPacer() = default;
    // Waits while the clip is not playing, until `wake` holds (checked before waiting and
    // after every wake-up).
    virtual void WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          const std::function<bool()>& wake) {
        cv.wait(lock, wake);
    }
    // Waits until `delay` has passed since the call or `stopping` holds; any other wake-up
    // (play, pause) is ignored, so the frame on show keeps its full delay.
    virtual void WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::chrono::microseconds delay,
                           const std::function<bool()>& stopping) = 0;
};

// Real time: the steady clock.
class SteadyPacer final : public TickerPacer {
  public:
    void WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::chrono::microseconds delay, const std::function<bool()>& stopping) override;
};

}  // namespace seethru
