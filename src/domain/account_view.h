#pragma once

#include "core/json.h"
#include "core/local_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo {

// What the library window shows of the account. Signed out: every field empty and not
// syncing. An immutable value; it crosses the "kibbo/pet" channel in its JSON form.
struct AccountView {
    std::optional<std::string> phoneMasked;
    std::optional<std::string> name;
    std::optional<TimePoint> lastSyncAt;  // the last completed sync
    bool syncing = false;

    static AccountView signedOut() { return {}; }
    bool isSignedIn() const { return phoneMasked.has_value() || name.has_value(); }

    friend bool operator==(const AccountView&, const AccountView&) = default;

    // {"phoneMasked", "name", "lastSyncAt" (integer ms), "syncing"}; empty fields are null.
    Json toJson() const;
    // "phoneMasked" and "name" must be text or null (absent reads as null), else empty and
    // `error` names the key; "lastSyncAt" counts only as an integer; "syncing" is true only
    // when exactly true.
    static std::optional<AccountView> fromJson(const Json& json, std::string* error = nullptr);
    // "AccountView(" + the JSON + ")".
    std::string toString() const;
};

// The pet window's answer to the library window's account calls.
struct AccountReply {
    bool ok = false;
    std::string message;                     // "" when there is nothing to say
    std::optional<std::int64_t> retryAfter;  // seconds the code button stays blocked

    friend bool operator==(const AccountReply&, const AccountReply&) = default;

    // {"ok", "message", "retryAfter" (integer or null)}.
    Json toJson() const;
    // "ok" true only when exactly true; a missing "message" reads as ""; "retryAfter" must
    // be an integer or null (absent reads as null), else empty and `error` names it.
    static std::optional<AccountReply> fromJson(const Json& json, std::string* error = nullptr);
};

}  // namespace kibbo
