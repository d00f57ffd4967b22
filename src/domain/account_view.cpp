#include "domain/account_view.h"

namespace kibbo {
namespace {

Json textOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// A member that must be text or null; false (with `error`) for anything else.
bool readTextOrNull(const Json& json, const char* key, std::optional<std::string>& out,
                    std::string* error) {
    const Json* value = member(json, key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    if (!value->is_string()) {
        if (error) {
            *error = std::string("\"") + key + "\" is not text or null";
        }
        return false;
    }
    out = value->get<std::string>();
    return true;
}

}  // namespace

Json AccountView::toJson() const {
    return Json{{"phoneMasked", textOrNull(phoneMasked)},
                {"name", textOrNull(name)},
                {"lastSyncAt", lastSyncAt ? Json(toEpochMs(*lastSyncAt)) : Json(nullptr)},
                {"syncing", syncing}};
}

std::optional<AccountView> AccountView::fromJson(const Json& json, std::string* error) {
    if (!json.is_object()) {
        if (error) {
            *error = "not an object";
        }
        return std::nullopt;
    }
    AccountView view;
    if (!readTextOrNull(json, "phoneMasked", view.phoneMasked, error) ||
        !readTextOrNull(json, "name", view.name, error)) {
        return std::nullopt;
    }
    if (std::optional<std::int64_t> ms = readInt(json, "lastSyncAt")) {
        view.lastSyncAt = fromEpochMs(*ms);
    }
    view.syncing = readBool(json, "syncing") == true;
    return view;
}

std::string AccountView::toString() const {
    return "AccountView(" + toJson().dump() + ")";
}

Json AccountReply::toJson() const {
    return Json{{"ok", ok},
                {"message", message},
                {"retryAfter", retryAfter ? Json(*retryAfter) : Json(nullptr)}};
}

std::optional<AccountReply> AccountReply::fromJson(const Json& json, std::string* error) {
    if (!json.is_object()) {
        if (error) {
            *error = "not an object";
        }
        return std::nullopt;
    }
    AccountReply reply;
    reply.ok = readBool(json, "ok") == true;
    reply.message = readString(json, "message").value_or("");
    const Json* retry = member(json, "retryAfter");
    if (retry != nullptr && !retry->is_null()) {
        reply.retryAfter = asInt(*retry);
        if (!reply.retryAfter) {
            if (error) {
                *error = "\"retryAfter\" is not an integer or null";
            }
            return std::nullopt;
        }
    }
    return reply;
}

}  // namespace kibbo
