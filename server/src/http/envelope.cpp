/*
 * Builds the response envelope and the failures that handlers throw, with factories that pair each
 * HTTP status with its envelope code and message.
 */
#include "http/envelope.h"

namespace kibbo::server {

nlohmann::ordered_json envelope(int code, const std::string& message, nlohmann::ordered_json data) {
    nlohmann::ordered_json e;
    e["code"] = code;
    e["message"] = message;
    e["data"] = std::move(data);
    return e;
}

// The message goes to runtime_error, so what() returns the text meant for the client.
ApiFailure::ApiFailure(int status, int code, const std::string& message,
                       nlohmann::ordered_json data)
    : std::runtime_error(message), _status(status), _code(code), _data(std::move(data)) {}

ApiFailure ApiFailure::badField(const std::string& field) {
    // The nested braces make an object: for "count", data is {"field":"count"}.
    return ApiFailure(400, code::kBadRequest, "请求参数错误：" + field, {{"field", field}});
}

ApiFailure ApiFailure::unauthorized() {
    return ApiFailure(401, code::kUnauthorized, "请先登录");
}

ApiFailure ApiFailure::notFound() {
    return ApiFailure(404, code::kNotFound, "接口不存在");
}

ApiFailure ApiFailure::tooLarge() {
    return ApiFailure(413, code::kTooLarge, "请求内容过大");
}

}  // namespace kibbo::server
