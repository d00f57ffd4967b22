#pragma once

#include "core/async/future.h"
#include "core/async/timeout.h"
#include "core/subscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace kibbo {

// A broadcast stream of events. add() hands each event to every listener that is
// subscribed at that moment, each delivery through the loop (never inside add()),
// in subscription order. A listener whose subscription ended before its delivery
// ran receives nothing. Loop thread only.
template <class T>
class Stream {
  public:
    using Listener = std::function<void(const T&)>;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    [[nodiscard]] Subscription listen(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
        _entries->push_back(entry);
        std::weak_ptr<List> weakList = _entries;
        return Subscription([weakList, entry] {
            entry->active = false;
            if (auto list = weakList.lock()) {
                std::erase(*list, entry);
            }
        });
    }

    void add(const T& event) {
        Loop& loop = Loop::current();
        for (auto& entry : *_entries) {
            loop.post([entry, event] {
                if (entry->active) {
                    entry->fn(event);
                }
            });
        }
    }

    std::size_t listenerCount() const { return _entries->size(); }

    // The first event from now on that satisfies `predicate`; fails with
    // TimeoutError when none arrives within `limit`.
    Future<T> firstWhere(std::function<bool(const T&)> predicate, Duration limit) {
        struct Wait {
            Promise<T> result;
            Subscription subscription;
            Timer timer;
        };
        auto wait = std::make_shared<Wait>();
        std::weak_ptr<Wait> weak = wait;
        wait->subscription = listen([weak, predicate = std::move(predicate)](const T& event) {
            auto w = weak.lock();
            if (w && predicate(event) && w->result.complete(event)) {
                w->timer.cancel();
                w->subscription.cancel();
            }
        });
        // The timer keeps the wait alive until it ends one way or the other.
        wait->timer = Timer::oneShot(limit, [wait, limit] {
            wait->result.fail(TimeoutError("no matching event within " +
                                           std::to_string(limit.count() / 1000) + " ms"));
            wait->subscription.cancel();
        });
        return wait->result.future();
    }

  private:
    struct Entry {
        Listener fn;
        bool active = true;
    };
    using List = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<List> _entries = std::make_shared<List>();
};

}  // namespace kibbo
