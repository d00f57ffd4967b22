#include "api/api.h"
#include "custom/requests.h"
#include "http/fields.h"

#include <set>

namespace kibbo::server {
namespace {

constexpr std::size_t kMaxNameCodePoints = 8;
constexpr std::size_t kMaxPhotos = 3;

ApiFailure refuseField(const std::string& field, const std::string& message) {
    return ApiFailure(400, code::kBadRequest, message, {{"field", field}});
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The JSON parser has already refused malformed UTF-8, so lead bytes can be counted.
std::size_t codePoints(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

}  // namespace

// POST /api/kibbo/custom/requests {"name", "species", "photo_keys"} → the new request.
// GET /api/kibbo/custom/requests → the user's requests, newest first.
void registerCustomApi(Router& router, ApiContext& context) {
    router.post("/api/kibbo/custom/requests", {.auth = Auth::kRequired}, [&context](ApiRequest& r) {
        const std::string name = trimmed(requireString(r.body, "name", 256));
        const std::size_t length = codePoints(name);
        if (length == 0 || length > kMaxNameCodePoints) {
            throw refuseField("name", "名字需为 1–8 个字");
        }
        const std::string species = requireString(r.body, "species", 32);
        if (species != "cat" && species != "dog") {
            throw refuseField("species", "该类别暂未开放定制");
        }
        auto keysIt = r.body.find("photo_keys");
        if (keysIt == r.body.end() || !keysIt->is_array() || keysIt->empty() ||
            keysIt->size() > kMaxPhotos) {
            throw ApiFailure::badField("photo_keys");
        }
        std::vector<std::string> keys;
        for (const auto& key : *keysIt) {
            if (!key.is_string() || key.get_ref<const std::string&>().size() > 128) {
                throw ApiFailure::badField("photo_keys");
            }
            keys.push_back(key.get<std::string>());
        }
        if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) {
            throw refuseField("photo_keys", "照片重复，请重新选择");
        }
        const long long user = *r.userId;
        const long long now = context.clock.nowMs();
        const std::string keysText = nlohmann::json(keys).dump();
        Database& db = context.db;
        return db.transaction([&](soci::session& s) {
            // Only photos this user uploaded count; another user's key reads as missing.
            for (const std::string& key : keys) {
                long long found = 0;
                s << "SELECT COUNT(*) FROM custom_uploads WHERE object_key = :k AND user_id = :u",
                    soci::use(key), soci::use(user), soci::into(found);
                if (found == 0) {
                    throw refuseField("photo_keys", "照片已失效，请重新上传");
                }
            }
            s << "INSERT INTO custom_requests (user_id, name, species, photo_keys, status,"
                 " created_at) VALUES (:u, :n, :s, :k, 'draft', :t)",
                soci::use(user), soci::use(name), soci::use(species), soci::use(keysText),
                soci::use(now);
            long long id = 0;
            s << "SELECT MAX(id) FROM custom_requests WHERE user_id = :u", soci::use(user),
                soci::into(id);
            nlohmann::ordered_json list = listRequests(db, s, user, id);
            return nlohmann::ordered_json(list.at(0));
        });
    });

    router.get("/api/kibbo/custom/requests", {.auth = Auth::kRequired}, [&context](ApiRequest& r) {
        return context.db.withSession(
            [&](soci::session& s) { return listRequests(context.db, s, *r.userId); });
    });
}

}  // namespace kibbo::server
