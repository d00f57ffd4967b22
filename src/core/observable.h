#pragma once

#include "core/subscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace kibbo {

// A model that tells its listeners, synchronously, that it changed.
// Listeners run in the order they were added. A listener removed during a
// notification (by any listener, itself included) is not called afterwards; one
// added during a notification is first called by the next notification.
// Loop thread only.
class Observable {
  public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    [[nodiscard]] Subscription addListener(std::function<void()> listener);
    std::size_t listenerCount() const;

  protected:
    void notifyListeners();

  private:
    struct Entry {
        std::function<void()> fn;
        bool removed = false;
    };
    using List = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<List> _listeners = std::make_shared<List>();
};

}  // namespace kibbo
