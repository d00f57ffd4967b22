/*
 * Loads the plans on offer, keeps one of them selected and turns the selection into an order.
 * load() fills the list and repairs the selection, select() changes it, and createOrder() sends it
 * to the service. When the service says the plan has changed, createOrder() runs load() itself
 * before it gives up. The coroutines check a shared alive flag after a wait before they touch the
 * model.
 */
#include "app/main_window/custom_flow/plan_model.h"

#include <exception>
#include <utility>

namespace kibbo {

PlanModel::PlanModel(CustomService& service, CustomRequestInfo request)
    : _service(service), _request(std::move(request)) {}

PlanModel::~PlanModel() {
    *_alive = false;
}

// Points into _plans, so the result is good only until load() replaces the list. With no code
// selected nothing matches and the result is null.
const CustomPlan* PlanModel::selected() const {
    for (const CustomPlan& plan : _plans) {
        if (plan.code == _selectedCode) {
            return &plan;
        }
    }
    return nullptr;
}

void PlanModel::_notify() {
    if (!_disposed) {
        notifyListeners();
    }
}

Future<void> PlanModel::load() {
    std::shared_ptr<bool> alive = _alive;
    _loading = true;
    _error.reset();
    _notify();
    try {
        Future<std::vector<CustomPlan>> asked = _service.plans();
        std::vector<CustomPlan> plans = co_await std::move(asked);
        if (!*alive) {
            co_return;
        }
        _plans = std::move(plans);
        // A choice still on offer survives a reload. Otherwise the request's plan is taken, then
        // the first one: with B selected, A and C offered and C in the request, C is chosen. An
        // empty list leaves nothing selected.
        if (selected() == nullptr) {
            _selectedCode.reset();
            for (const CustomPlan& plan : _plans) {
                if (plan.code == _request.planCode) {
                    _selectedCode = plan.code;
                }
            }
            if (!_selectedCode && !_plans.empty()) {
                _selectedCode = _plans.front().code;
            }
        }
    } catch (const CustomFailure& failure) {
        if (!*alive) {
            co_return;
        }
        _error = failure.message();
    } catch (...) {
        if (*alive) {
            _loading = false;
            _notify();
        }
        throw;
    }
    _loading = false;
    _notify();
}

void PlanModel::select(std::string code) {
    if (_ordering) {
        return;
    }
    // The code is not checked against the list; an unknown one makes selected() null, and
    // createOrder() then returns none.
    _selectedCode = std::move(code);
    _notify();
}

Future<std::optional<PayOrder>> PlanModel::createOrder() {
    const CustomPlan* plan = selected();
    if (plan == nullptr || _ordering) {
        co_return std::nullopt;
    }
    std::shared_ptr<bool> alive = _alive;
    _ordering = true;
    _error.reset();
    _notify();
    std::optional<CustomFailure> failure;
    try {
        // `plan` is read only before the wait, as a load() meanwhile would replace the list it
        // points into.
        Future<PayOrder> asked = _service.order(_request.id, plan->code);
        PayOrder order = co_await std::move(asked);
        if (!*alive) {
            co_return std::nullopt;
        }
        _ordering = false;
        _notify();
        co_return order;
    } catch (const CustomFailure& f) {
        // Kept for after the handler, because the reload below has to be awaited and co_await is
        // not allowed inside a catch block.
        failure = f;
    } catch (...) {
        if (*alive) {
            _ordering = false;
            _notify();
        }
        throw;
    }
    if (!*alive) {
        co_return std::nullopt;
    }
    _error = failure->message();
    if (failure->code() == kAlreadyPaid) {
        _alreadyPaid = true;
    } else if (failure->code() == kPlanChanged) {
        // _ordering stays true during the reload, so select() is ignored until the new list is in.
        std::exception_ptr reloadError;
        try {
            Future<void> reloaded = load();
            co_await std::move(reloaded);
        } catch (...) {
            reloadError = std::current_exception();
        }
        if (!*alive) {
            co_return std::nullopt;
        }
        if (reloadError) {
            _ordering = false;
            _notify();
            std::rethrow_exception(reloadError);
        }
        // Set again because load() cleared it at its start; it also replaces an error left by a
        // failed reload.
        _error = failure->message();
    }
    _ordering = false;
    _notify();
    co_return std::nullopt;
}

}  // namespace kibbo
