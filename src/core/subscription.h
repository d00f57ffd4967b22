#pragma once

#include "core/async/unique_function.h"

#include <utility>

namespace kibbo {

// Ends a listener registration when destroyed (or on cancel()). Holding one is
// what keeps a listener registered; it may safely outlive what it listens to.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(UniqueFunction<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : _cancel(std::exchange(o._cancel, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            _cancel = std::exchange(o._cancel, nullptr);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
        if (_cancel) {
            auto c = std::exchange(_cancel, nullptr);
            c();
        }
    }
    bool isActive() const { return static_cast<bool>(_cancel); }

  private:
    UniqueFunction<void()> _cancel;
};

}  // namespace kibbo
