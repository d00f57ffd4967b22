/*
 * Wraps the custom-order calls of the API client in typed results. Each method awaits one reply,
 * lets _data take out the data or throw, and parses what is left. The methods differ in how strict
 * they are: plans() drops entries that do not parse, while tickets(), create() and order() fail on
 * an unusable answer.
 */
#include "services/custom_service.h"

#include <utility>

namespace kibbo {

CustomService::CustomService(ApiClient& api, std::function<void()> loginExpired)
    : _api(api), _loginExpired(std::move(loginExpired)) {}

Json CustomService::_data(const ApiResult& result) {
    if (const ApiOk* ok = result.ok()) {
        return ok->data;
    }
    if (const ApiError* error = result.error()) {
        // Runs before the throw, so the expired login is already reported when the caller catches
        // the failure.
        if (error->code == 1003 && _loginExpired) {
            _loginExpired();
        }
        // Passes on the input the service names, so a caller can tie the message to it.
        throw CustomFailure(error->message, error->code, readString(error->data, "field"));
    }
    // Reads offline() without a check, so it relies on a result being a success, an error or
    // offline; a further kind needs its own branch above.
    throw CustomFailure(offlineMessage(result.offline()->detail));
}

Future<std::vector<CustomRequestInfo>> CustomService::list() {
    Future<ApiResult> asking = _api.customRequests();
    ApiResult result = co_await asking;
    co_return customRequestsFrom(_data(result));
}

Future<std::vector<UploadTicket>> CustomService::tickets(int count) {
    Future<ApiResult> asking = _api.uploadTickets(count);
    ApiResult result = co_await asking;
    const Json data = _data(result);
    std::vector<UploadTicket> tickets;
    if (data.is_array()) {
        for (const Json& item : data) {
            if (auto ticket = UploadTicket::fromJson(item)) {
                tickets.push_back(std::move(*ticket));
            }
        }
    }
    // A short list is refused, not returned: with count 3 and one entry that does not parse, 2
    // tickets remain and the call fails. An answer that is not an array leaves 0, which fails for
    // any other count.
    if (static_cast<int>(tickets.size()) != count) {
        throw CustomFailure(kUnavailable);
    }
    co_return tickets;
}

Future<CustomRequestInfo> CustomService::create(std::string name,
                                                std::vector<std::string> photoKeys,
                                                Species species) {
    Future<ApiResult> asking = _api.createCustomRequest(
        std::move(name), std::string(nameOf(species)), std::move(photoKeys));
    ApiResult result = co_await asking;
    std::optional<CustomRequestInfo> request = CustomRequestInfo::fromJson(_data(result));
    if (!request) {
        throw CustomFailure(kUnavailable);
    }
    co_return std::move(*request);
}

Future<std::vector<CustomPlan>> CustomService::plans() {
    Future<ApiResult> asking = _api.customPlans();
    ApiResult result = co_await asking;
    const Json data = _data(result);
    std::vector<CustomPlan> plans;
    // Unlike in tickets(), an answer that is not an array is no failure here: the caller gets an
    // empty list.
    if (data.is_array()) {
        for (const Json& item : data) {
            if (auto plan = CustomPlan::fromJson(item)) {
                plans.push_back(std::move(*plan));
            }
        }
    }
    co_return plans;
}

Future<PayOrder> CustomService::order(std::int64_t requestId, std::string planCode) {
    Future<ApiResult> asking = _api.customOrder(requestId, std::move(planCode));
    ApiResult result = co_await asking;
    std::optional<PayOrder> order = PayOrder::fromJson(_data(result));
    if (!order) {
        throw CustomFailure(kUnavailable);
    }
    co_return std::move(*order);
}

Future<PayStatus> CustomService::status(std::string orderNo) {
    Future<ApiResult> asking = _api.customOrderStatus(std::move(orderNo));
    ApiResult result = co_await asking;
    co_return payStatusFromJson(_data(result));
}

}  // namespace kibbo
