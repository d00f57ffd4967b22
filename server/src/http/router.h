#pragma once

#include "http/envelope.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kibbo::server {

inline constexpr std::size_t kMiB = 1024 * 1024;

enum class Auth {
    kNone,      // the Authorization header is not looked at
    kOptional,  // a valid bearer token fills userId; a missing or refused one is anonymous
    kRequired,  // a missing or refused token is answered 401
};

struct RouteOptions {
    Auth auth = Auth::kNone;
    // Larger bodies are answered 413.
    std::size_t maxBodyBytes = kMiB;
    // The body must be a JSON object (else 400 naming "body"); false: the body is ignored.
    bool jsonBody = true;
};

struct ApiRequest {
    const httplib::Request& http;
    nlohmann::json body;  // the parsed object, or null when the route takes no body
    std::optional<std::int64_t> userId;
    std::string token;  // the bearer token that resolved to userId, else empty
};

// Returns the envelope's data; throws ApiFailure to refuse.
using ApiHandler = std::function<nlohmann::ordered_json(ApiRequest&)>;
// A bearer token's user, or none when the token is unknown or revoked.
using TokenResolver = std::function<std::optional<std::int64_t>(const std::string& token)>;

// Registers handlers on an httplib server and gives every one the same boundary: body
// size, JSON parsing, bearer-token check, the envelope around the result, and a catch of
// everything so that no request can end the process. Answers that httplib produces by
// itself (unknown path, body beyond the largest limit) get an envelope too.
class Router {
  public:
    Router(httplib::Server& server, TokenResolver resolveToken);

    void get(const std::string& pattern, RouteOptions options, ApiHandler handler);
    void post(const std::string& pattern, RouteOptions options, ApiHandler handler);
    void put(const std::string& pattern, RouteOptions options, ApiHandler handler);

  private:
    httplib::Server::Handler _wrap(RouteOptions options, ApiHandler handler);
    void _handle(const RouteOptions& options, const ApiHandler& handler,
                 const httplib::Request& req, httplib::Response& res) const;
    std::optional<std::int64_t> _authenticate(const RouteOptions& options,
                                              const httplib::Request& req,
                                              std::string& token) const;

    httplib::Server& _server;
    TokenResolver _resolveToken;
    std::size_t _largestBody = kMiB;
};

// Writes an envelope as the response body with the given status.
void writeEnvelope(httplib::Response& res, int status, const nlohmann::ordered_json& envelope);

}  // namespace kibbo::server
