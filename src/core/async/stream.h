#pragma once

#include "core/async/future.h"
#include "core/async/timeout.h"
#include "core/lifetime.h"
#include "core/listener_list.h"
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
        // Deliveries already posted find the token ended once the subscription is.
        auto lifetime = std::make_shared<Lifetime>();
        Subscription inner =
            _listeners.add([token = lifetime->token(), fn = std::move(listener)](const T& event) {
                Loop::current().post([token, fn, event] {
                    if (token) {
                        fn(event);
                    }
                });
            });
        return Subscription([lifetime, inner = std::move(inner)]() mutable {
            lifetime->end();
            inner.cancel();
        });
    }

    void add(const T& event) { _listeners.notify(event); }

    std::size_t listenerCount() const { return _listeners.size(); }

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
    ListenerList<const T&> _listeners;
};

}  // namespace kibbo
