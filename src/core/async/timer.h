#pragma once

#include "core/async/loop.h"

#include <memory>

namespace kibbo {

// A timer that is cancelled when its handle is destroyed. Move-only.
class Timer {
  public:
    Timer() = default;
    static Timer oneShot(Duration delay, Task task, Loop& loop = Loop::current());
    static Timer periodic(Duration period, Task tick, Loop& loop = Loop::current());

    Timer(Timer&& o) noexcept;
    Timer& operator=(Timer&& o) noexcept;
    ~Timer() { cancel(); }

    void cancel();
    // True until cancelled, and for a one-shot timer until it fired.
    bool isActive() const;

  private:
    Timer(Loop* loop, TimerId id, std::shared_ptr<bool> fired)
        : _loop(loop), _id(id), _fired(std::move(fired)) {}

    Loop* _loop = nullptr;
    TimerId _id = 0;
    std::shared_ptr<bool> _fired;  // set by a one-shot timer's task when it runs
};

}  // namespace kibbo
