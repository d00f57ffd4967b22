#pragma once

#include "app/main_window/custom_flow/pay_model.h"
#include "core/async/future.h"
#include "core/observable.h"
#include "domain/custom_order.h"
#include "domain/custom_plan.h"
#include "services/custom_service.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// The plan page's state: the service's plans, the chosen one, and the order made for
// it. The request's own plan is chosen first when offered. Loop thread only; nothing is
// told after dispose(), and answers arriving after destruction are dropped.
class PlanModel : public Observable {
  public:
    static constexpr std::int64_t kAlreadyPaid = 5011;
    static constexpr std::int64_t kPlanChanged = 5013;

    // `service` outlives the model.
    PlanModel(CustomService& service, CustomRequestInfo request);
    ~PlanModel() override;

    const CustomRequestInfo& request() const { return _request; }
    const std::vector<CustomPlan>& plans() const { return _plans; }
    const std::optional<std::string>& selectedCode() const { return _selectedCode; }
    // The plan whose code is selected, or null.
    const CustomPlan* selected() const;
    bool loading() const { return _loading; }
    bool ordering() const { return _ordering; }
    bool alreadyPaid() const { return _alreadyPaid; }
    const std::optional<std::string>& error() const { return _error; }
    bool disposed() const { return _disposed; }

    Future<void> load();
    // Ignored while ordering.
    void select(std::string code);
    // The order for the selected plan, or none (the reason is in error(), or
    // alreadyPaid()).
    Future<std::optional<PayOrder>> createOrder();
    void dispose() { _disposed = true; }

  private:
    void _notify();

    CustomService& _service;
    CustomRequestInfo _request;
    std::vector<CustomPlan> _plans;
    std::optional<std::string> _selectedCode;
    bool _loading = false;
    bool _ordering = false;
    bool _alreadyPaid = false;
    std::optional<std::string> _error;
    bool _disposed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The payment page's backend for one request and plan: a new order for the same
// request and plan, and the status of an order.
class CustomPayBackend final : public PayBackend {
  public:
    CustomPayBackend(CustomService& service, std::int64_t requestId, std::string planCode)
        : _service(service), _requestId(requestId), _planCode(std::move(planCode)) {}

    Future<PayOrder> reorder() override { return _service.order(_requestId, _planCode); }
    Future<PayStatus> status(std::string orderNo) override {
        return _service.status(std::move(orderNo));
    }

  private:
    CustomService& _service;
    std::int64_t _requestId;
    std::string _planCode;
};

}  // namespace kibbo
