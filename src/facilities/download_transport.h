#pragma once

// Streams one HTTP download into a file. The installer and the card cache reach the
// network only through this, so their tests hand it a scripted transport.

#include "core/async/future.h"

#include <stdexcept>
#include <string>

namespace kibbo {

// A download that did not give the whole file. reason() is one line for a log ("HTTP 404",
// "short body", "no data for 30000 ms", a network error's text).
class DownloadFailed : public std::runtime_error {
  public:
    explicit DownloadFailed(const std::string& reason)
        : std::runtime_error("DownloadFailed(" + reason + ")"), _reason(reason) {}
    const std::string& reason() const { return _reason; }

  private:
    std::string _reason;
};

class DownloadTransport {
  public:
    virtual ~DownloadTransport() = default;
    // GETs `url` into `file` (created or truncated, never through a symbolic link).
    // Completes when the whole body is on disk; fails with DownloadFailed otherwise,
    // leaving whatever part arrived. Loop thread only.
    virtual Future<void> download(std::string url, std::string file) = 0;
};

}  // namespace kibbo
