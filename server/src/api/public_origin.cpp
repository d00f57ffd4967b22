#include "api/api.h"

namespace kibbo::server {

std::string publicOrigin(const ApiContext& context, const httplib::Request& req) {
    if (!context.publicUrl.empty()) {
        return context.publicUrl;
    }
    // The Host header only ever shapes the answer to the client that sent it; anything
    // that is not a plain host[:port] falls back to the loopback address.
    std::string host = req.get_header_value("Host");
    bool plain = !host.empty() && host.size() <= 255;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                        c == ']';
        plain = plain && ok;
    }
    if (!plain) {
        host = "127.0.0.1";
    }
    return std::string(context.tls ? "https://" : "http://") + host;
}

}  // namespace kibbo::server
