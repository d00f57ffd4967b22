#pragma once

// Downloads over Qt Network, streamed piece by piece into the file (a package file of
// any size costs a bounded buffer). The answer's status and headers must come within
// the limit, and so must every next piece of the body; a body shorter than its
// Content-Length is a "short body". No token is ever sent, so redirects are followed
// unless they lead from https to http.

#include "facilities/download_transport.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace kibbo {

// Each wait for the service: the answer's head, and each pause within the body.
inline constexpr Duration kDownloadLimit = std::chrono::seconds(30);

class QtDownloadTransport final : public DownloadTransport {
  public:
    explicit QtDownloadTransport(Duration limit = kDownloadLimit);
    ~QtDownloadTransport() override;
    QtDownloadTransport(const QtDownloadTransport&) = delete;
    QtDownloadTransport& operator=(const QtDownloadTransport&) = delete;

    // Downloads still running when the transport goes fail with BrokenPromise.
    Future<void> download(std::string url, std::string file) override;

  private:
    std::unique_ptr<QNetworkAccessManager> _manager;
    Duration _limit;
};

}  // namespace kibbo
