/*
 * Hides a callable of any type behind a heap object with one virtual call, and owns it through a
 * unique_ptr, which is what lets the callable be move-only.
 */
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kibbo {

// A move-only std::function: tasks may own move-only state (a coroutine
// resumption, a promise), which std::function cannot hold.
template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
  public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}

    // The first condition keeps this template from capturing a UniqueFunction itself, which must
    // go to the move constructor. The second rejects callables that do not fit R(Args...).
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    UniqueFunction(F&& f) : _impl(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

    explicit operator bool() const { return _impl != nullptr; }

    // Must not be called while empty: _impl is dereferenced without a check.
    R operator()(Args... args) { return _impl->call(std::forward<Args>(args)...); }

  private:
    struct Concept {
        virtual ~Concept() = default;
        virtual R call(Args... args) = 0;
    };
    template <class F>
    struct Model final : Concept {
        explicit Model(F&& f) : fn(std::move(f)) {}
        explicit Model(const F& f) : fn(f) {}
        R call(Args... args) override { return fn(std::forward<Args>(args)...); }
        // Held by value and called as a non-const lvalue, so a mutable callable keeps its state
        // between calls.
        F fn;
    };
    std::unique_ptr<Concept> _impl;
};

}  // namespace kibbo
