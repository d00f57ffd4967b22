#pragma once

// The custom-order calls of the library window: photo upload tickets, filing a request,
// the user's requests, the plans, an order and its status. Every call turns a result
// that is not a success into a CustomFailure: offline answers get the network or server
// text, service errors keep their message and code, and the input they name (the error
// data's "field"). Keeps no state between calls.

#include "core/async/future.h"
#include "domain/custom_order.h"
#include "domain/custom_plan.h"
#include "services/api_client.h"
#include "services/multipart_upload.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kibbo {

class CustomService {
  public:
    // What a malformed answer fails with.
    inline static const std::string kUnavailable = "服务暂时不可用，请稍后再试";

    // `api` outlives the service. `loginExpired` runs before every failure whose code is
    // 1003 (none: nothing runs).
    explicit CustomService(ApiClient& api, std::function<void()> loginExpired = {});

    // The requests that read, in service order.
    Future<std::vector<CustomRequestInfo>> list();
    // Exactly `count` tickets, else CustomFailure(kUnavailable).
    Future<std::vector<UploadTicket>> tickets(int count);
    // Files a request; an answer that is not one request fails with kUnavailable.
    Future<CustomRequestInfo> create(std::string name, std::vector<std::string> photoKeys,
                                     Species species);
    // The plans that read, in service order.
    Future<std::vector<CustomPlan>> plans();
    // An answer that is not a complete order fails with kUnavailable.
    Future<PayOrder> order(std::int64_t requestId, std::string planCode);
    Future<PayStatus> status(std::string orderNo);

  private:
    // The data of a success; throws CustomFailure otherwise.
    Json _data(const ApiResult& result);

    ApiClient& _api;
    std::function<void()> _loginExpired;
};

}  // namespace kibbo
