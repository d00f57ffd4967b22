/*
 * Holds each listener in a shared entry and calls the entries in the order they were added.
 * Cancelling marks the entry as removed before erasing it, and notifyListeners tests that mark, so
 * a listener cancelled during a round is not called later in it.
 */
#include "core/observable.h"

#include <algorithm>

namespace kibbo {

Subscription Observable::addListener(std::function<void()> listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    _listeners->push_back(entry);
    // Weak references let the subscription outlive the observable; cancelling then finds no list.
    std::weak_ptr<List> weakList = _listeners;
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

std::size_t Observable::listenerCount() const {
    return _listeners->size();
}

void Observable::notifyListeners() {
    // A copy, so listeners may add or remove listeners while we walk.
    List snapshot = *_listeners;
    for (auto& entry : snapshot) {
        if (!entry->removed) {
            entry->fn();
        }
    }
}

}  // namespace kibbo
