#pragma once

// Sends one HTTP request and reads the whole answer. The API client talks to the service
// only through this, so its tests hand it a scripted transport.

#include "core/async/future.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {

struct HttpRequest {
    std::string method;  // "GET", "POST", "PUT", ...
    std::string url;     // absolute: scheme, host, path
    // Sent as given, replacing the transport's defaults of the same name.
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as is with its byte length as Content-Length; none sends no body.
    std::optional<std::string> body;
};

struct HttpReply {
    int status = 0;
    std::string body;  // the raw bytes; the caller decides how to decode them
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Completes with the status and whole body of any answer (4xx and 5xx included).
    // Fails with std::runtime_error (what() is the error's text, never the headers) when no
    // answer came: an address that cannot be used, a refused connection, a TLS failure, or
    // the transport's own time limit. Loop thread only.
    virtual Future<HttpReply> send(HttpRequest request) = 0;
};

}  // namespace kibbo
