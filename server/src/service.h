#pragma once

#include "api/api.h"
#include "http/router.h"

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kibbo::server {

struct ServiceOptions {
    // PEM files; both given: HTTPS, neither: plain HTTP.
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // Requests served at once. A kept-alive connection holds a thread while it is open.
    std::size_t threads = 64;
    // Where package files and card pictures are kept (empty: none are served), and the
    // address their links begin with (empty: the request's own scheme and Host).
    std::string filesDir;
    std::string publicUrl;
};

// Settings of the custom-order endpoints.
struct CustomOrderOptions {
    // Key of the upload signatures (see upload_secret.h); empty: a random one for this
    // process only.
    std::string uploadSecret;
    // Origin of handed-out addresses; empty: the request's Host header.
    std::string publicUrl;
};

// The HTTP(S) service with every endpoint group registered. The database, clock and
// sender outlive it. bind() then run() (which blocks); stop() from any thread ends run().
class Service {
  public:
    Service(Database& db, const Clock& clock, SmsSender& sms, const ServiceOptions& options,
            const CustomOrderOptions& custom = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // False when the certificate or key could not be loaded.
    bool valid() const { return _http->is_valid(); }
    // Binds host:port (0: a free port) and returns the port, or -1 on failure.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when it could not.
    bool run();
    bool running() const { return _http->is_running(); }
    void stop();

  private:
    std::unique_ptr<httplib::Server> _http;
    BlobStore _blobs;
    UploadSigner _uploads;
    ApiContext _context;
    Router _router;
};

}  // namespace kibbo::server
