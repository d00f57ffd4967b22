#pragma once

// Future<T> and Promise<T>: the results of asynchronous work, awaited with co_await.
//
// Semantics (the whole async core follows them; see also loop.h):
// - A coroutine returning Future<T> starts eagerly: calling it runs its body up to
//   the first suspension, then returns the Future. Its frame frees itself when the
//   body ends; the Future only shares the result.
// - A Future completes once, with a value or an exception. Completing it again
//   (Promise::complete/fail on a done future) does nothing and returns false.
// - Any number of awaiters (coroutines, whenComplete callbacks) may wait on one
//   Future; each gets a copy of the value, or the exception rethrown at co_await.
// - Continuations never run inline: when a Future completes, each awaiter is
//   resumed through post() on the loop that was current on its thread when it
//   started waiting. Awaiting an already complete Future also goes through the
//   loop once. So no completion ever re-enters the code that completed it.
// - A Promise whose last copy is destroyed before completing, or a coroutine frame
//   destroyed before returning (its loop went away), fails its Future with
//   BrokenPromise: awaiters get a clear error instead of hanging.
// - complete/fail may be called from any thread; everything else on the loop's.

#include "core/async/loop.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kibbo {

class BrokenPromise : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

// A suspended coroutine waiting for a completion. Resuming it consumes it;
// destroying it unresumed (its loop dropped the task) destroys the frame, which
// fails that coroutine's own Future with BrokenPromise.
class Resumption {
  public:
    explicit Resumption(std::coroutine_handle<> h) : _h(h) {}
    Resumption(Resumption&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Resumption& operator=(Resumption&&) = delete;
    ~Resumption() {
        if (_h) {
            _h.destroy();
        }
    }
    void operator()() { std::exchange(_h, {}).resume(); }

  private:
    std::coroutine_handle<> _h;
};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class State : public std::enable_shared_from_this<State<T>> {
  public:
    using Callback = UniqueFunction<void(Future<T>)>;

    bool complete(Stored<T> value) {
        return _finish([&] { _value.emplace(std::move(value)); });
    }
    bool fail(std::exception_ptr error) {
        return _finish([&] { _error = std::move(error); });
    }

    // Runs `callback` through `loop` once this state is done (at once if it is).
    void addWaiter(Loop& loop, Callback callback) {
        {
            std::lock_guard lock(_mutex);
            if (!_done) {
                _waiters.push_back(Waiter{&loop, std::move(callback)});
                return;
            }
        }
        _post(loop, std::move(callback));
    }

    bool isDone() const {
        std::lock_guard lock(_mutex);
        return _done;
    }
    bool hasError() const {
        std::lock_guard lock(_mutex);
        return _done && _error != nullptr;
    }
    std::exception_ptr error() const {
        std::lock_guard lock(_mutex);
        return _error;
    }
    // The value, or the stored exception rethrown. Only once done.
    Stored<T> get() const {
        std::lock_guard lock(_mutex);
        if (!_done) {
            throw std::logic_error("Future is not complete yet");
        }
        if (_error) {
            std::rethrow_exception(_error);
        }
        return *_value;
    }

  private:
    struct Waiter {
        Loop* loop;
        Callback callback;
    };

    template <class Set>
    bool _finish(Set&& set) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(_mutex);
            if (_done) {
                return false;
            }
            set();
            _done = true;
            waiters.swap(_waiters);
        }
        // Outside the lock: posting may destroy tasks (a closing loop) that touch us.
        for (auto& w : waiters) {
            _post(*w.loop, std::move(w.callback));
        }
        return true;
    }

    void _post(Loop& loop, Callback callback) {
        loop.post([self = this->shared_from_this(), cb = std::move(callback)]() mutable {
            cb(Future<T>(std::move(self)));
        });
    }

    mutable std::mutex _mutex;
    bool _done = false;               // guarded by _mutex
    std::optional<Stored<T>> _value;  // guarded by _mutex
    std::exception_ptr _error;        // guarded by _mutex
    std::vector<Waiter> _waiters;     // guarded by _mutex
};

template <class T>
struct ReturnHook {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    void return_value(T value) { state->complete(std::move(value)); }
};
template <>
struct ReturnHook<void> {
    std::shared_ptr<State<void>> state = std::make_shared<State<void>>();
    void return_void() { state->complete(std::monostate{}); }
};

// The promise type of coroutines returning Future<T>.
// - initial_suspend never suspends: the body starts at the call (eager).
// - final_suspend never suspends: the frame frees itself once the result is stored.
// - unhandled_exception stores the exception in the Future.
// - the destructor breaks the Future when the frame is destroyed while suspended.
template <class T>
struct CoroutinePromise : ReturnHook<T> {
    Future<T> get_return_object() { return Future<T>(this->state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() { this->state->fail(std::current_exception()); }
    ~CoroutinePromise() {
        this->state->fail(std::make_exception_ptr(
            BrokenPromise("the coroutine was destroyed before it completed")));
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Future {
  public:
    using promise_type = detail::CoroutinePromise<T>;
    using value_type = T;

    Future() = default;  // not valid until assigned
    explicit Future(std::shared_ptr<detail::State<T>> state) : _state(std::move(state)) {}

    bool isValid() const { return _state != nullptr; }
    bool isReady() const { return _state->isDone(); }
    bool hasError() const { return _state->hasError(); }
    std::exception_ptr error() const { return _state->error(); }

    // The value (a copy), or the failure rethrown; std::logic_error when not done.
    // For tests and for code that already knows the Future is complete.
    T value() const {
        if constexpr (std::is_void_v<T>) {
            _state->get();
        } else {
            return _state->get();
        }
    }

    // Runs `callback` with this Future through the current loop once it is done.
    void whenComplete(UniqueFunction<void(Future<T>)> callback) const {
        _state->addWaiter(Loop::current(), std::move(callback));
    }

    struct Awaiter {
        std::shared_ptr<detail::State<T>> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            state->addWaiter(Loop::current(),
                             [r = detail::Resumption(h)](Future<T>) mutable { r(); });
        }
        T await_resume() const {
            if constexpr (std::is_void_v<T>) {
                state->get();
            } else {
                return state->get();
            }
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

  private:
    std::shared_ptr<detail::State<T>> _state;
};

// Completes a Future from outside a coroutine. Copies share one Future; when the
// last copy goes away unfinished, the Future fails with BrokenPromise.
template <class T>
class Promise {
  public:
    Promise() : _core(std::make_shared<Core>()) {}

    Future<T> future() const { return Future<T>(_core->state); }
    bool isDone() const { return _core->state->isDone(); }

    template <class U = T>
    requires(!std::is_void_v<U>) bool complete(U value) const {
        return _core->state->complete(std::move(value));
    }
    template <class U = T>
    requires std::is_void_v<U>
    bool complete() const { return _core->state->complete(std::monostate{}); }
    bool fail(std::exception_ptr error) const { return _core->state->fail(std::move(error)); }
    template <class E>
    bool fail(E error) const {
        return fail(std::make_exception_ptr(std::move(error)));
    }
    // Completes with what `other` completed with. `other` must be done.
    bool completeFrom(const Future<T>& other) const {
        if (other.hasError()) {
            return fail(other.error());
        }
        if constexpr (std::is_void_v<T>) {
            return complete();
        } else {
            return complete(other.value());
        }
    }

  private:
    struct Core {
        std::shared_ptr<detail::State<T>> state = std::make_shared<detail::State<T>>();
        ~Core() {
            state->fail(std::make_exception_ptr(
                BrokenPromise("the promise was destroyed before it was completed")));
        }
    };
    std::shared_ptr<Core> _core;
};

template <class T>
Future<T> readyFuture(T value) {
    Promise<T> p;
    p.complete(std::move(value));
    return p.future();
}
inline Future<void> readyFuture() {
    Promise<void> p;
    p.complete();
    return p.future();
}
template <class T>
Future<T> failedFuture(std::exception_ptr error) {
    Promise<T> p;
    p.fail(std::move(error));
    return p.future();
}

}  // namespace kibbo
