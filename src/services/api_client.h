#pragma once

// The client of the service: every call goes out through one HttpTransport with the
// standard headers and the bearer token, and comes back as an ApiResult unpacked from
// the envelope {"code", "message", "data"}. Nothing is thrown to the caller, and the
// token never reaches a log line (only method, path, status and error texts do).

#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/json.h"
#include "facilities/http_transport.h"
#include "services/api_result.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// The service every build talks to unless KIBBO_API_BASE says otherwise.
#ifndef KIBBO_DEFAULT_API_BASE
#define KIBBO_DEFAULT_API_BASE "https://api.tovali.app"
#endif
inline constexpr const char* kDefaultApiBase = KIBBO_DEFAULT_API_BASE;

// The base address from the value of KIBBO_API_BASE (null when unset): trimmed of white
// space, the default when empty, every trailing "/" removed.
std::string apiBaseFrom(const char* environmentValue);

// The whole exchange of one request, connecting included.
inline constexpr Duration kApiRequestLimit = std::chrono::seconds(10);

class ApiClient {
  public:
    // The current token, or none (an empty one counts as none).
    using TokenSource = std::function<std::optional<std::string>()>;
    // Called when the service refused a token that was sent (401), with that token.
    using OnUnauthorized = std::function<void(const std::string& refusedToken)>;

    // `transport` outlives the client. Calls after `limit` of loop time without an answer
    // are offline ("timed out after 10000 ms").
    ApiClient(HttpTransport& transport, std::string base, TokenSource tokenSource,
              OnUnauthorized onUnauthorized = {}, Duration limit = kApiRequestLimit);

    Future<ApiResult> hello(std::string deviceId, std::string os);
    Future<ApiResult> sendSms(std::string phone);
    Future<ApiResult> login(std::string phone, std::string code, std::string deviceId,
                            std::string deviceName);
    Future<ApiResult> logout();
    Future<ApiResult> putSync(std::int64_t baseVersion, Json document);
    // `events`: a list of event records.
    Future<ApiResult> events(std::string deviceId, Json events);
    // The catalog, and one character's files. `code` is inserted as it is: callers pass
    // catalog codes (^[a-z0-9_]+$) only.
    Future<ApiResult> characters();
    Future<ApiResult> characterAssets(std::string code);
    // The signed-in user's delivered custom pets, and the files of one request's pet.
    Future<ApiResult> customDeliveries();
    Future<ApiResult> customAssets(std::int64_t requestId);
    // Custom orders: presigned photo uploads, filing a request, the user's requests, the
    // plans, an order for a request and an order's status. `orderNo` is sent
    // percent-encoded, so any text stays one path segment.
    Future<ApiResult> uploadTickets(int count);
    Future<ApiResult> createCustomRequest(std::string name, std::string species,
                                          std::vector<std::string> photoKeys);
    Future<ApiResult> customRequests();
    Future<ApiResult> customPlans();
    Future<ApiResult> customOrder(std::int64_t requestId, std::string planCode);
    Future<ApiResult> customOrderStatus(std::string orderNo);

    const std::string& base() const { return _base; }

    // One request: `body` none sends no body and no Content-Type. Loop thread only; calls
    // may overlap.
    Future<ApiResult> call(std::string method, std::string path, std::optional<Json> body = {});

  private:
    HttpTransport& _transport;
    std::string _base;
    TokenSource _tokenSource;
    OnUnauthorized _onUnauthorized;
    Duration _limit;
};

}  // namespace kibbo
