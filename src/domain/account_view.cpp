/*
 * Converts the account state and the replies to account calls to and from the JSON that crosses
 * between windows. Reading an AccountView is strict about its two text fields, since one wrong
 * type rejects the whole view, while its time and flag, like every field of AccountReply, fall
 * back to defaults. The writers always emit every key, with null for an absent optional.
 */
#include "domain/account_view.h"

namespace kibbo {
namespace {

Json textOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Returns false only for a value of the wrong type. A missing key and an explicit null both clear
// `out` and count as success.
bool readText(const Json& map, std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(map, key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

}  // namespace

Json AccountView::toJson() const {
    Json json = Json::object();
    json["phoneMasked"] = textOrNull(phoneMasked);
    json["name"] = textOrNull(name);
    if (lastSyncAt) {
        // Anything finer than a millisecond is cut off here, so a view with such a time does not
        // compare equal after a round trip.
        json["lastSyncAt"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(lastSyncAt->time_since_epoch())
                .count();
    } else {
        json["lastSyncAt"] = nullptr;
    }
    json["syncing"] = syncing;
    return json;
}

std::optional<AccountView> AccountView::fromJson(const Json& map, std::string* error) {
    AccountView view;
    // Pairs each key with a pointer to its field, so both share one check. The first bad key ends
    // the read and is the one named in `error`.
    for (auto [key, field] :
         {std::pair{"phoneMasked", &view.phoneMasked}, std::pair{"name", &view.name}}) {
        if (!readText(map, key, *field)) {
            if (error != nullptr) {
                *error = std::string(key) + " must be a string or null";
            }
            return std::nullopt;
        }
    }
    if (std::optional<std::int64_t> ms = readInt(map, "lastSyncAt")) {
        view.lastSyncAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms));
    }
    // An empty optional compares unequal to true, so a missing flag reads as false.
    view.syncing = readBool(map, "syncing") == true;
    return view;
}

std::string AccountView::toString() const {
    return "AccountView(" + toJson().dump() + ")";
}

Json AccountReply::toJson() const {
    Json json = Json::object();
    json["ok"] = ok;
    json["message"] = message;
    json["retryAfter"] = retryAfter ? Json(*retryAfter) : Json(nullptr);
    return json;
}

AccountReply AccountReply::fromJson(const Json& map) {
    AccountReply reply;
    reply.ok = readBool(map, "ok") == true;
    reply.message = readString(map, "message").value_or("");
    reply.retryAfter = readInt(map, "retryAfter");
    return reply;
}

}  // namespace kibbo
