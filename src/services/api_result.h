#pragma once

#include "core/json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kibbo {

// The service answered with code 0: its "data" (any JSON value, null when absent).
struct ApiOk {
    Json data;
};

// The service was not reached or did not answer properly: the transport's error text, or
// "HTTP " + status.
struct ApiOffline {
    std::string detail;
};

// The service refused: its code, a message for the user, its "data" (or null).
struct ApiError {
    std::int64_t code = 0;
    std::string message;
    Json data;
};

// The result of every service call; never an exception.
class ApiResult {
  public:
    ApiResult(ApiOk ok) : _v(std::move(ok)) {}
    ApiResult(ApiOffline offline) : _v(std::move(offline)) {}
    ApiResult(ApiError error) : _v(std::move(error)) {}

    const ApiOk* ok() const { return std::get_if<ApiOk>(&_v); }
    const ApiOffline* offline() const { return std::get_if<ApiOffline>(&_v); }
    const ApiError* error() const { return std::get_if<ApiError>(&_v); }
    bool isOk() const { return ok() != nullptr; }

    // The text for the user: "" for success, the error's message, or for offline one of
    // the two texts below (a server fault when the detail is an HTTP status).
    std::string message() const;

  private:
    std::variant<ApiOk, ApiOffline, ApiError> _v;
};

inline constexpr const char* kServerTroubleMessage = "服务器暂时出错，请稍后再试";
inline constexpr const char* kNetworkTroubleMessage = "网络连接失败，请稍后再试";

// The offline text for a detail: kServerTroubleMessage when it begins with "HTTP ", else
// kNetworkTroubleMessage.
std::string offlineMessage(const std::string& detail);

}  // namespace kibbo
