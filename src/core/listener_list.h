#pragma once

#include "core/subscription.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kibbo {

// The listeners of one event, called synchronously by notify() in the order they were
// added. A listener removed during a notification (by any listener, itself included)
// is not called afterwards; one added during a notification is first called by the
// next. The subscriptions hold the list weakly, so they may outlive it: ending one
// after the list is gone does nothing. One thread only (the owner's).
template <class... Args>
class ListenerList {
  public:
    using Listener = std::function<void(Args...)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    [[nodiscard]] Subscription add(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
        _entries->push_back(entry);
        std::weak_ptr<Entries> weakList = _entries;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakList, weakEntry] {
            auto e = weakEntry.lock();
            if (!e) {
                return;
            }
            e->removed = true;
            if (auto list = weakList.lock()) {
                std::erase(*list, e);
            }
        });
    }

    // Calls every listener added before this call and still subscribed.
    void notify(Args... args) const {
        // A snapshot, so listeners may add or remove listeners while we walk.
        const Entries snapshot = *_entries;
        for (const auto& entry : snapshot) {
            if (!entry->removed) {
                entry->fn(args...);
            }
        }
    }

    std::size_t size() const { return _entries->size(); }
    bool empty() const { return _entries->empty(); }

  private:
    struct Entry {
        Listener fn;
        bool removed = false;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Entries> _entries = std::make_shared<Entries>();
};

}  // namespace kibbo
