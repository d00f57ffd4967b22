#pragma once

#include "core/listener_list.h"
#include "core/subscription.h"

#include <functional>

namespace kibbo {

// A model that tells its listeners, synchronously, that it changed. The listeners
// follow ListenerList's rules. Loop thread only.
class Observable {
  public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    [[nodiscard]] Subscription addListener(std::function<void()> listener) {
        return _listeners.add(std::move(listener));
    }
    std::size_t listenerCount() const { return _listeners.size(); }

  protected:
    void notifyListeners() { _listeners.notify(); }

  private:
    ListenerList<> _listeners;
};

}  // namespace kibbo
