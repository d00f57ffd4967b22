/*
 * Turns each service operation into one HTTP exchange and one ApiResult. The named operations
 * choose a verb, a path and a JSON body; call adds the headers and the token, waits under the time
 * limit and hands the reply to envelopeOf and unpack. Trouble before a readable reply becomes
 * ApiOffline, while a readable reply is sorted by HTTP status first and by envelope code second.
 * Overlapping calls each keep their own token and reply, so they do not disturb one another.
 */
#include "services/api_client.h"

#include "core/async/timeout.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/utf8.h"

#include <utility>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLog = "kibbo.api";
constexpr const char* kExpiredMessage = "登录已过期，请重新登录";
constexpr const char* kTooOftenMessage = "操作太频繁，请稍后再试";
// The code reported for a 401 whose body holds no envelope to take one from.
constexpr std::int64_t kNoEnvelopeUnauthorized = 1003;
// Replies are small; a deeper nesting is not an envelope of ours.
constexpr int kMaxNesting = 64;

// A fixed set, independent of the locale, and fine with negative chars, which std::isspace would
// need cast first.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The envelope when `body` is a JSON object with an integer "code".
std::optional<Json> envelopeOf(const std::string& body) {
    // Checked on the raw text, so a body nested deeper than the limit is turned away before a
    // value is built from it.
    if (jsonNestsDeeperThan(body, kMaxNesting)) {
        return std::nullopt;
    }
    std::optional<Json> json = parseJson(body);
    // unpack dereferences readInt on "code" without checking, so an envelope must not leave here
    // without an integer there.
    if (!json || !json->is_object() || !readInt(*json, "code")) {
        return std::nullopt;
    }
    return json;
}

// Every byte outside the unreserved set as %XX.
std::string pathSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be negative for bytes from 0x80 up, and the shift below would then
        // index before the table.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // The high half of the byte comes first: "/" is 0x2F, so 2 and 15 pick "2" and "F",
            // and "a/b" becomes "a%2Fb".
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

Json dataOf(const Json& envelope) {
    const Json* data = member(envelope, "data");
    return data ? *data : Json(nullptr);
}

// Sorts a reply into refused, offline or ok; the order of the checks matters. 401 and 429 come
// first because they mean a refusal even without an envelope, which would otherwise count as
// offline. For the statuses that pass the first three checks, the envelope's code alone decides.
ApiResult unpack(const HttpReply& reply, const std::optional<Json>& envelope,
                 const std::string& method, const std::string& path) {
    if (reply.status == 401) {
        std::int64_t code = envelope ? *readInt(*envelope, "code") : kNoEnvelopeUnauthorized;
        return ApiError{code, kExpiredMessage, envelope ? dataOf(*envelope) : Json(nullptr)};
    }
    // The body is ignored here, envelope or not: the user gets the fixed text and "data" is null.
    if (reply.status == 429) {
        return ApiError{429, kTooOftenMessage, nullptr};
    }
    std::string status = std::to_string(reply.status);
    // A 5xx is offline even when it carries an envelope. The "HTTP " prefix matters:
    // offlineMessage reads it to blame the server, so "HTTP 502" does not show as a network
    // failure.
    if (!envelope || reply.status >= 500) {
        logLine(kLog, method + " " + path + ": HTTP " + status + ", no envelope");
        return ApiOffline{"HTTP " + status};
    }
    std::int64_t code = *readInt(*envelope, "code");
    if (code != 0) {
        std::optional<std::string> message = readString(*envelope, "message");
        // The user must not see an empty error, so code 2001 without a message reads "请求失败（2001）".
        if (!message || message->empty()) {
            message = "请求失败（" + std::to_string(code) + "）";
        }
        return ApiError{code, std::move(*message), dataOf(*envelope)};
    }
    return ApiOk{dataOf(*envelope)};
}

}  // namespace

// The steps depend on their order: white space goes first, so that it cannot hide a trailing "/"
// and a blank value counts as empty. "host// " becomes "host//" and then "host". Paths begin with
// "/", so a slash left on the base would be doubled.
std::string apiBaseFrom(const char* environmentValue) {
    std::string_view base = environmentValue ? environmentValue : "";
    while (!base.empty() && isSpace(base.front())) {
        base.remove_prefix(1);
    }
    while (!base.empty() && isSpace(base.back())) {
        base.remove_suffix(1);
    }
    if (base.empty()) {
        base = kDefaultApiBase;
    }
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return std::string(base);
}

ApiClient::ApiClient(HttpTransport& transport, std::string base, TokenSource tokenSource,
                     OnUnauthorized onUnauthorized, Duration limit)
    : _transport(transport),
      _base(std::move(base)),
      _tokenSource(std::move(tokenSource)),
      _onUnauthorized(std::move(onUnauthorized)),
      _limit(limit) {}

// The parameters are taken by value because the coroutine needs them after it suspends. The client
// must outlive the call, since _onUnauthorized is used once the answer is in. Whatever the token
// source, the transport, the timeout or the UTF-8 check throws ends in the one handler below as
// ApiOffline.
Future<ApiResult> ApiClient::call(std::string method, std::string path, std::optional<Json> body) {
    // The token is read before the first suspension: a call made while signed in carries
    // that account's token even when the account changes before the answer.
    std::string token;
    HttpReply reply;
    try {
        if (_tokenSource) {
            token = _tokenSource().value_or("");
        }
        // The method and path are copied, not moved, because the log lines and unpack still need
        // them after the request is gone.
        HttpRequest request{method, _base + path, {{"Accept", "application/json"}}, std::nullopt};
        if (body) {
            request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
            request.body = body->dump();
        }
        if (!token.empty()) {
            request.headers.emplace_back("Authorization", "Bearer " + token);
        }
        reply = co_await timeout(_transport.send(std::move(request)), _limit);
        // Bad UTF-8 counts as a failed exchange whatever the status, so even a 401 with such a
        // body is offline and does not reach _onUnauthorized.
        if (!isValidUtf8(reply.body)) {
            throw std::runtime_error("the answer is not valid UTF-8");
        }
    } catch (...) {
        std::string error = errorText(std::current_exception());
        // A transport's text could quote what it was sent; the token never goes out.
        if (!token.empty()) {
            // The check for an empty token is essential: an empty text is found at position 0
            // every time, and the loop would not end.
            for (std::size_t at; (at = error.find(token)) != std::string::npos;) {
                error.replace(at, token.size(), "…");
            }
        }
        logLine(kLog, method + " " + path + " failed: " + error);
        co_return ApiOffline{std::move(error)};
    }
    std::optional<Json> envelope = envelopeOf(reply.body);
    // A 401 to a call without a token, such as a login while signed out, says nothing about an
    // account and is not reported. The token passed on is the one this call sent, which may no
    // longer be the current one. The callback runs before the caller gets its result.
    if (reply.status == 401 && !token.empty() && _onUnauthorized) {
        _onUnauthorized(token);
    }
    co_return unpack(reply, envelope, method, path);
}

Future<ApiResult> ApiClient::hello(std::string deviceId, std::string os) {
    return call(
        "POST", "/api/kibbo/device/hello",
        Json{{"device_id", std::move(deviceId)}, {"os", std::move(os)}, {"app_version", "1.0.6"}});
}

Future<ApiResult> ApiClient::sendSms(std::string phone) {
    // A list of name and value pairs becomes a JSON object, even with a single pair: {"phone":
    // "..."}.
    return call("POST", "/api/kibbo/sms/send", Json{{"phone", std::move(phone)}});
}

Future<ApiResult> ApiClient::login(std::string phone, std::string code, std::string deviceId,
                                   std::string deviceName) {
    return call("POST", "/api/kibbo/auth/login",
                Json{{"phone", std::move(phone)},
                     {"code", std::move(code)},
                     {"device_id", std::move(deviceId)},
                     {"device_name", std::move(deviceName)}});
}

Future<ApiResult> ApiClient::logout() {
    // An empty object is still a body: "{}" is sent with its Content-Type, unlike the calls that
    // pass none.
    return call("POST", "/api/kibbo/auth/logout", Json::object());
}

Future<ApiResult> ApiClient::putSync(std::int64_t baseVersion, Json document) {
    return call("PUT", "/api/kibbo/sync",
                Json{{"base_version", baseVersion}, {"data", std::move(document)}});
}

Future<ApiResult> ApiClient::events(std::string deviceId, Json events) {
    return call("POST", "/api/kibbo/events",
                Json{{"device_id", std::move(deviceId)}, {"events", std::move(events)}});
}

Future<ApiResult> ApiClient::characters() {
    return call("GET", "/api/kibbo/characters");
}

Future<ApiResult> ApiClient::characterAssets(std::string code) {
    return call("GET", "/api/kibbo/characters/" + code + "/assets");
}

Future<ApiResult> ApiClient::customDeliveries() {
    return call("GET", "/api/kibbo/custom/deliveries");
}

Future<ApiResult> ApiClient::customAssets(std::int64_t requestId) {
    // The id prints as plain digits, with at most a minus sign, so it needs no pathSegment.
    return call("GET", "/api/kibbo/custom/requests/" + std::to_string(requestId) + "/assets");
}

Future<ApiResult> ApiClient::uploadTickets(int count) {
    return call("POST", "/api/kibbo/custom/upload-tickets", Json{{"count", count}});
}

Future<ApiResult> ApiClient::createCustomRequest(std::string name, std::string species,
                                                 std::vector<std::string> photoKeys) {
    return call("POST", "/api/kibbo/custom/requests",
                Json{{"name", std::move(name)},
                     {"species", std::move(species)},
                     {"photo_keys", std::move(photoKeys)}});
}

Future<ApiResult> ApiClient::customRequests() {
    return call("GET", "/api/kibbo/custom/requests");
}

Future<ApiResult> ApiClient::customPlans() {
    return call("GET", "/api/kibbo/custom/plans");
}

Future<ApiResult> ApiClient::customOrder(std::int64_t requestId, std::string planCode) {
    return call("POST", "/api/kibbo/custom/requests/" + std::to_string(requestId) + "/order",
                Json{{"plan_code", std::move(planCode)}});
}

Future<ApiResult> ApiClient::customOrderStatus(std::string orderNo) {
    return call("GET", "/api/kibbo/custom/orders/" + pathSegment(orderNo));
}

}  // namespace kibbo
