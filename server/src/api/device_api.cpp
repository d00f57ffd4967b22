#include "api/api.h"
#include "http/fields.h"

#include <algorithm>
#include <cctype>

namespace kibbo::server {

// POST /api/kibbo/device/hello {"device_id", "os", "app_version"} → null.
// Remembers the device (first and last seen, and its user when a token came along).
void registerDeviceApi(Router& router, ApiContext& context) {
    router.post("/api/kibbo/device/hello", {.auth = Auth::kOptional}, [&context](ApiRequest& r) {
        std::string deviceId = requireString(r.body, "device_id", 36);
        if (!isUuid(deviceId)) {
            throw ApiFailure::badField("device_id");
        }
        std::transform(deviceId.begin(), deviceId.end(), deviceId.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string os = requireString(r.body, "os", 256);
        std::string version = requireString(r.body, "app_version", 64);
        long long now = context.clock.nowMs();
        long long user = r.userId.value_or(0);
        soci::indicator userInd = r.userId ? soci::i_ok : soci::i_null;
        context.db.withSession([&](soci::session& s) {
            // A signed-out greeting keeps the device's last known user.
            s << "INSERT INTO devices (device_id, os, app_version, user_id, first_seen, last_seen)"
                 " VALUES (:d, :o, :v, :u, :t, :t2) ON CONFLICT (device_id) DO UPDATE SET"
                 " os = excluded.os, app_version = excluded.app_version,"
                 " user_id = COALESCE(excluded.user_id, devices.user_id),"
                 " last_seen = excluded.last_seen",
                soci::use(deviceId), soci::use(os), soci::use(version), soci::use(user, userInd),
                soci::use(now), soci::use(now);
        });
        return nullptr;
    });
}

}  // namespace kibbo::server
