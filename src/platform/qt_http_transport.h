#pragma once

// The HTTP transport over Qt Network: one QNetworkAccessManager shared by all requests of
// one client. TLS through Qt's OpenSSL backend, redirects are not followed (a 3xx comes
// back as it is, so a token is never carried to another address), and the whole exchange,
// connecting included, is limited; connecting (TLS included) may have a shorter limit of
// its own, for long exchanges such as uploads.

#include "facilities/http_transport.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kibbo {

class QtHttpTransport final : public HttpTransport {
  public:
    // Answers larger than `maxBody` bytes fail: the service's are small. A request whose
    // connection is not up within `connectLimit` fails then.
    explicit QtHttpTransport(Duration limit = std::chrono::seconds(10),
                             std::size_t maxBody = kMaxBody,
                             std::optional<Duration> connectLimit = std::nullopt);
    static constexpr std::size_t kMaxBody = 16u << 20;
    ~QtHttpTransport() override;
    QtHttpTransport(const QtHttpTransport&) = delete;
    QtHttpTransport& operator=(const QtHttpTransport&) = delete;

    // Requests still running when the transport goes fail with BrokenPromise.
    Future<HttpReply> send(HttpRequest request) override;

  private:
    std::unique_ptr<QNetworkAccessManager> _manager;
    Duration _limit;
    std::size_t _maxBody;
    std::optional<Duration> _connectLimit;
};

}  // namespace kibbo
