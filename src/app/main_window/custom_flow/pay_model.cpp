/*
 * Runs the countdown of a payment code and finds out from the backend how the order ended. start()
 * sets a timer whose ticks shorten the time left and launch a status query, and the answer moves
 * the model to paid, expired or a message. refresh() swaps in a new order and starts the timer
 * again. Both coroutines hold a copy of the shared alive flag and check it after their wait,
 * before touching a member.
 */
#include "app/main_window/custom_flow/pay_model.h"

#include "core/async/unawaited.h"

#include <cstdio>

namespace kibbo {
namespace {

constexpr std::int64_t kSignInRefused = 1003;
constexpr const char* kSignInExpired = "登录已过期，请重新登录";
constexpr const char* kRefunded = "订单已退款";

// On a reorder these two codes mean no new code is needed: refresh() turns them into the paid
// state instead of an error message.
bool countsAsPaid(const std::optional<std::int64_t>& code) {
    return code == 5011 || code == 5016;
}

}  // namespace

PayModel::PayModel(PayBackend& backend, PayOrder order)
    : _backend(backend), _order(std::move(order)), _left(std::chrono::seconds(_order.expiresIn)) {}

PayModel::~PayModel() {
    *_alive = false;
}

// Whole seconds, rounded down: 125 s gives 02:05. Minutes are not folded into hours, so 3600 s
// gives 60:00.
std::string PayModel::countdownText() const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left()).count();
    char text[64];
    std::snprintf(text, sizeof text, "二维码 %02lld:%02lld 后过期",
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

void PayModel::start() {
    // Cancelled first, so a second start() leaves one timer running and the countdown does not
    // drop twice per tick.
    _timer.cancel();
    _timer = Timer::periodic(kTick, [this] { _tick(); });
}

void PayModel::dispose() {
    _disposed = true;
    _timer.cancel();
}

void PayModel::_notify() {
    if (!_disposed) {
        notifyListeners();
    }
}

void PayModel::_tick() {
    if (_disposed || _paid || _expired || _timeUp) {
        return;
    }
    _left -= kTick;
    if (_left > Duration::zero()) {
        _notify();
    } else {
        // Running out does not expire the code yet, since a payment may have just gone through:
        // the query started below, or the one already under way, decides. With 5 s left the ticks
        // give 3, 1, then -1, and the third lands here.
        _timeUp = true;
    }
    if (!_polling) {
        unawaited(_poll(), "kibbo.custom", "order status failed: ");
    }
}

void PayModel::_expire() {
    _timeUp = false;
    _expired = true;
    _timer.cancel();
    _notify();
}

Future<void> PayModel::_poll() {
    std::shared_ptr<bool> alive = _alive;
    _polling = true;
    // Copied before the wait, because refresh() may replace _order while the query is out.
    const std::string orderNo = _order.orderNo;
    std::optional<PayStatus> status;
    std::optional<CustomFailure> failure;
    try {
        Future<PayStatus> asked = _backend.status(orderNo);
        status = co_await std::move(asked);
    } catch (const CustomFailure& f) {
        failure = f;
    } catch (...) {
        if (*alive) {
            _polling = false;
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    // Cleared before the stale-answer check, or a replaced order would never be queried again.
    _polling = false;
    // A code replaced meanwhile, or a page closed: the answer is about nothing shown.
    if (_disposed || orderNo != _order.orderNo) {
        co_return;
    }
    // With time left, a failure other than a refused sign-in is dropped and the next tick asks
    // again; once time is up there is no next query, so the code expires.
    if (failure) {
        if (failure->code() == kSignInRefused) {
            _timer.cancel();
            _timeUp = false;
            _message = kSignInExpired;
            _notify();
        } else if (_timeUp) {
            _expire();
        }
        co_return;
    }
    switch (*status) {
        case PayStatus::paid:
            _timeUp = false;
            _paid = true;
            _timer.cancel();
            _notify();
            break;
        case PayStatus::refunded:
            _timeUp = false;
            _timer.cancel();
            _message = kRefunded;
            _notify();
            break;
        case PayStatus::expired:
        case PayStatus::failed:
            _expire();
            break;
        case PayStatus::pending:
            if (_timeUp) {
                _expire();
            }
            break;
    }
}

Future<void> PayModel::refresh() {
    if (_refreshing || _disposed) {
        co_return;
    }
    std::shared_ptr<bool> alive = _alive;
    _refreshing = true;
    _message.reset();
    _notify();
    std::optional<PayOrder> order;
    std::optional<CustomFailure> failure;
    try {
        Future<PayOrder> asked = _backend.reorder();
        order = co_await std::move(asked);
    } catch (const CustomFailure& f) {
        failure = f;
    } catch (...) {
        if (*alive) {
            _refreshing = false;
            _notify();
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    if (_disposed) {
        _refreshing = false;
        co_return;
    }
    if (order) {
        // The new order number also makes the answer of a query still out for the old order stale
        // in _poll().
        _order = std::move(*order);
        _timeUp = false;
        _left = std::chrono::seconds(_order.expiresIn);
        _expired = false;
        start();
    } else if (failure->code() == kSignInRefused) {
        _message = kSignInExpired;
    } else if (countsAsPaid(failure->code())) {
        _paid = true;
        _expired = false;
        _timer.cancel();
    } else {
        _message = failure->message();
    }
    _refreshing = false;
    _notify();
}

}  // namespace kibbo
