#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kibbo::server {

// Wall-clock time in milliseconds since the Unix epoch. Code expiry and rate limits read
// it through this interface so that tests can move time by hand. Thread-safe.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::int64_t nowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::int64_t startMs) : _now(startMs) {}
    std::int64_t nowMs() const override { return _now.load(); }
    void advanceMs(std::int64_t ms) { _now += ms; }

  private:
    std::atomic<std::int64_t> _now;
};

}  // namespace kibbo::server
