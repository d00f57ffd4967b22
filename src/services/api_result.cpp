/*
 * Picks the text a user sees for a result, telling server from network trouble by the detail's
 * "HTTP " prefix.
 */
#include "services/api_result.h"

namespace kibbo {

std::string offlineMessage(const std::string& detail) {
    return detail.starts_with("HTTP ") ? kServerTroubleMessage : kNetworkTroubleMessage;
}

std::string ApiResult::message() const {
    if (const ApiOffline* o = offline()) {
        return offlineMessage(o->detail);
    }
    if (const ApiError* e = error()) {
        return e->message;
    }
    return "";
}

}  // namespace kibbo
