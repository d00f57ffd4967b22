#pragma once

#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/observable.h"
#include "domain/custom_order.h"
#include "domain/custom_plan.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kibbo {

// What the payment page needs from the owner of an order. Both fail with CustomFailure.
class PayBackend {
  public:
    virtual ~PayBackend() = default;
    // A new order for the same purchase (the expired code's replacement).
    virtual Future<PayOrder> reorder() = 0;
    virtual Future<PayStatus> status(std::string orderNo) = 0;
};

// The payment page's state: the countdown of the order's code, moved by a 2 s timer
// whose every tick also asks for the order's status (one query at a time). Paid,
// refunded, expired and a refused sign-in stop the timer; refresh() replaces an expired
// code with a new order. Loop thread only; nothing is told after dispose().
class PayModel : public Observable {
  public:
    static constexpr Duration kTick = std::chrono::seconds(2);

    PayModel(PayBackend& backend, PayOrder order);
    ~PayModel() override;

    const PayOrder& order() const { return _order; }
    // Time left on the code, never below zero.
    Duration left() const { return _left > Duration::zero() ? _left : Duration::zero(); }
    bool paid() const { return _paid; }
    bool expired() const { return _expired; }
    bool polling() const { return _polling; }
    bool timeUp() const { return _timeUp; }
    bool refreshing() const { return _refreshing; }
    bool disposed() const { return _disposed; }
    const std::optional<std::string>& message() const { return _message; }
    // "二维码 MM:SS 后过期".
    std::string countdownText() const;

    // (Re)starts the 2 s timer.
    void start();
    // The expired code's button: a new order, and the countdown starts again.
    Future<void> refresh();
    void dispose();

  private:
    void _tick();
    Future<void> _poll();
    void _expire();
    void _notify();

    PayBackend& _backend;
    PayOrder _order;
    Duration _left;
    Timer _timer;
    bool _paid = false;
    bool _expired = false;
    bool _polling = false;
    bool _timeUp = false;
    bool _refreshing = false;
    bool _disposed = false;
    std::optional<std::string> _message;
    // Seen by coroutines after each wait: false once the model is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kibbo
