/*
 * Assembles the HTTP or HTTPS server and puts every endpoint group on it. The constructor builds
 * the server, then the blob store and signer that the context points to, then the router, and
 * registers all routes before bind() can be called. The groups share the one context, so its
 * members must live as long as the server handles requests.
 */
#include "service.h"

#include "api/file_links.h"
#include "store/sessions.h"
#include "util/crypto.h"

namespace kibbo::server {
namespace {

std::unique_ptr<httplib::Server> makeServer(const ServiceOptions& options) {
    std::unique_ptr<httplib::Server> server;
    // Either file alone also selects TLS; the server then fails to load the pair and valid()
    // reports it, rather than plain HTTP being served by surprise.
    if (!options.tlsCertFile.empty() || !options.tlsKeyFile.empty()) {
        server = std::make_unique<httplib::SSLServer>(options.tlsCertFile.c_str(),
                                                      options.tlsKeyFile.c_str());
    } else {
        server = std::make_unique<httplib::Server>();
    }
    const std::size_t threads = options.threads > 0 ? options.threads : 1;
    // httplib calls this factory when it starts listening and owns the pool it returns.
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_keep_alive_max_count(1000);
    return server;
}

}  // namespace

Service::Service(Database& db, const Clock& clock, SmsSender& sms, const ServiceOptions& options,
                 const CustomOrderOptions& custom)
    : _http(makeServer(options)),
      _blobs(options.filesDir),
      _uploads(custom.uploadSecret.empty() ? newToken() : custom.uploadSecret),
      _context{db,
               clock,
               sms,
               options.filesDir.empty() ? nullptr : &_blobs,
               &_uploads,
               options.publicUrl.empty() ? custom.publicUrl : options.publicUrl,
               !options.tlsCertFile.empty()},
      _router(*_http, [&db](const std::string& token) {
          // Runs for each request that brings a bearer token to a route that looks at it, taking a
          // session for just the lookup.
          return db.withSession([&](soci::session& s) { return userForToken(s, token); });
      }) {
    registerDeviceApi(_router, _context);
    registerSmsApi(_router, _context);
    registerAuthApi(_router, _context);
    registerEventsApi(_router, _context);
    registerSyncApi(_router, _context);
    registerCatalogApi(_router, _context);
    registerDeliveryApi(_router, _context);
    // blobs is null when no files folder was configured, and the route is then left out.
    if (_context.blobs != nullptr) {
        registerFileRoute(*_http, _blobs);
    }
    registerUploadApi(_router, _context);
    registerCustomApi(_router, _context);
    registerOrderApi(_router, _context);
    registerPayPage(*_http, _context);
}

Service::~Service() {
    // Ends a run() still going, but does not wait for it: a thread inside run() has to be joined
    // before the Service is destroyed.
    stop();
}

int Service::bind(const std::string& host, int port) {
    if (port == 0) {
        return _http->bind_to_any_port(host);
    }
    // Turns httplib's yes or no into the port-or-minus-one result that bind_to_any_port gives by
    // itself.
    return _http->bind_to_port(host, port) ? port : -1;
}

bool Service::run() {
    return _http->listen_after_bind();
}

void Service::stop() {
    _http->stop();
}

}  // namespace kibbo::server
