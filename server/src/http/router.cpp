/*
 * Puts one request boundary in front of the API handlers. Registration goes through _wrap, which
 * raises the server's body limit when a route needs more and returns a closure calling _handle.
 * For a request, _handle checks size, authenticates, parses the body, runs the handler and turns
 * its result or exception into an envelope. The constructor's two hooks cover answers that arise
 * outside _handle. Routes are to be registered before serving starts, since _wrap changes
 * _largestBody and the server without a lock, while _handle and _authenticate are const and run on
 * many threads.
 */
#include "http/router.h"

#include "http/fields.h"
#include "util/log.h"

#include <algorithm>
#include <cctype>

namespace kibbo::server {
namespace {

// Deep enough for every payload of the app, shallow enough for any stack.
constexpr std::size_t kMaxNesting = 64;

// The token of an "Authorization: Bearer ..." header, or empty when the header is absent, has
// another scheme or carries nothing after the scheme. The scheme matches in either case and outer
// spaces go: "BEARER  abc " leaves " abc " after the seven scheme characters, then "abc".
std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size()) {
        return {};
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        // Only the header side is lowered, so kScheme has to stay lower-case. The cast matters
        // because std::tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) {
            return {};
        }
    }
    std::string token = header.substr(kScheme.size());
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    token.erase(token.begin(), std::find_if(token.begin(), token.end(), notSpace));
    // base() of the reverse iterator points just past the last non-space character. A token of
    // spaces alone is already empty by now, and this erases an empty range.
    token.erase(std::find_if(token.rbegin(), token.rend(), notSpace).base(), token.end());
    return token;
}

}  // namespace

void writeEnvelope(httplib::Response& res, int status, const nlohmann::ordered_json& envelope) {
    res.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would make dump() throw, and _handle also calls this from its catch clauses, where nothing
    // further would catch it.
    res.set_content(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

Router::Router(httplib::Server& server, TokenResolver resolveToken)
    : _server(server), _resolveToken(std::move(resolveToken)) {
    _server.set_payload_max_length(_largestBody);
    // httplib answers some requests without reaching a handler (no route, a body over
    // the payload limit, a malformed request); give those an envelope too.
    _server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // httplib calls this hook for error statuses set by handlers too. A body means the
            // envelope is already written, so it must not be replaced.
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            switch (res.status) {
                case 404:
                    writeEnvelope(res, 404, envelope(code::kNotFound, "接口不存在"));
                    break;
                case 413:
                    writeEnvelope(res, 413, envelope(code::kTooLarge, "请求内容过大"));
                    break;
                default:
                    // The status stays as httplib set it and just the code and text are chosen by
                    // range: 503 reads as an internal error, 416 as a bad request.
                    writeEnvelope(res, res.status,
                                  envelope(res.status >= 500 ? code::kInternal : code::kBadRequest,
                                           res.status >= 500 ? "服务器内部错误" : "请求无效"));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    // _handle catches what its handlers throw, so this mainly serves handlers put on the httplib
    // server without _wrap.
    _server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            logLine(req.method + " " + req.path + " failed outside a handler");
            writeEnvelope(res, 500, envelope(code::kInternal, "服务器内部错误"));
        });
}

void Router::get(const std::string& pattern, RouteOptions options, ApiHandler handler) {
    // Overrides whatever the caller passed: a GET carries no JSON here, and parsing its empty body
    // would refuse the request.
    options.jsonBody = false;
    _server.Get(pattern, _wrap(options, std::move(handler)));
}

void Router::post(const std::string& pattern, RouteOptions options, ApiHandler handler) {
    _server.Post(pattern, _wrap(options, std::move(handler)));
}

void Router::put(const std::string& pattern, RouteOptions options, ApiHandler handler) {
    _server.Put(pattern, _wrap(options, std::move(handler)));
}

httplib::Server::Handler Router::_wrap(RouteOptions options, ApiHandler handler) {
    // httplib has one limit for the whole server, so it follows the largest route. After a 20 MiB
    // route is added, a 2 MiB body for a 1 MiB route gets past httplib and is refused in _handle
    // instead.
    if (options.maxBodyBytes > _largestBody) {
        _largestBody = options.maxBodyBytes;
        _server.set_payload_max_length(_largestBody);
    }
    // The closure keeps a raw pointer to this Router, which therefore must stay at its address for
    // as long as the server may call handlers.
    return [this, options, handler = std::move(handler)](const httplib::Request& req,
                                                         httplib::Response& res) {
        _handle(options, handler, req, res);
    };
}

void Router::_handle(const RouteOptions& options, const ApiHandler& handler,
                     const httplib::Request& req, httplib::Response& res) const {
    try {
        if (req.body.size() > options.maxBodyBytes) {
            throw ApiFailure::tooLarge();
        }
        ApiRequest request{req, nullptr, std::nullopt, {}};
        // Authentication comes before parsing, so a caller without a needed token gets 401
        // whatever the body holds, and no parsing work is done for it.
        request.userId = _authenticate(options, req, request.token);
        if (options.jsonBody) {
            if (jsonNestingDepth(req.body) > kMaxNesting) {
                throw ApiFailure::badField("body");
            }
            // With exceptions off, malformed text gives a discarded value. That is not an object
            // either, so the one test below refuses bad syntax, an empty body, arrays and plain
            // values alike.
            request.body = nlohmann::json::parse(req.body, nullptr, false);
            if (!request.body.is_object()) {
                throw ApiFailure::badField("body");
            }
        }
        nlohmann::ordered_json data = handler(request);
        writeEnvelope(res, 200, envelope(code::kOk, "", std::move(data)));
    } catch (const ApiFailure& failure) {
        if (failure.status() == 429) {
            // find() returns end() when the data is not an object, so a 429 without details simply
            // goes out without the header. dump() writes a number as bare digits, the form the
            // header needs.
            auto retry = failure.data().find("retry_after");
            if (retry != failure.data().end()) {
                res.set_header("Retry-After", retry->dump());
            }
        }
        writeEnvelope(res, failure.status(),
                      envelope(failure.code(), failure.what(), failure.data()));
    } catch (const std::exception& e) {
        // The exception text goes to the log alone; the client gets a fixed message.
        logLine(req.method + " " + req.path + " failed: " + e.what());
        writeEnvelope(res, 500, envelope(code::kInternal, "服务器内部错误"));
    } catch (...) {
        logLine(req.method + " " + req.path + " failed: unknown error");
        writeEnvelope(res, 500, envelope(code::kInternal, "服务器内部错误"));
    }
}

std::optional<std::int64_t> Router::_authenticate(const RouteOptions& options,
                                                  const httplib::Request& req,
                                                  std::string& token) const {
    if (options.auth == Auth::kNone) {
        return std::nullopt;
    }
    std::string bearer = bearerToken(req);
    std::optional<std::int64_t> user;
    if (!bearer.empty()) {
        user = _resolveToken(bearer);
    }
    // With kOptional a missing or refused token falls through here and the request goes on as
    // anonymous. An exception from the resolver is different: it reaches _handle and becomes a 500
    // in both modes.
    if (!user && options.auth == Auth::kRequired) {
        throw ApiFailure::unauthorized();
    }
    if (user) {
        // Set only once the token has resolved, so a handler that finds a non-empty token may rely
        // on userId being set as well.
        token = std::move(bearer);
    }
    return user;
}

}  // namespace kibbo::server
