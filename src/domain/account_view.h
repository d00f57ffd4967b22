#pragma once

#include "core/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kibbo {

// What the library window shows of the account, as the pet window reports it. An
// immutable value; signed out is the default (no phone, no name, never synced, not
// syncing).
struct AccountView {
    std::optional<std::string> phoneMasked;  // none = signed out
    std::optional<std::string> name;
    std::optional<std::chrono::system_clock::time_point> lastSyncAt;  // last completed sync
    bool syncing = false;

    bool signedIn() const { return phoneMasked.has_value(); }

    // {"phoneMasked": string|null, "name": string|null, "lastSyncAt": ms|null,
    //  "syncing": bool}
    Json toJson() const;
    // "phoneMasked" and "name" must be strings or null, else none (and `error` says
    // which key); "lastSyncAt" counts only as an integer, "syncing" only as exactly true.
    static std::optional<AccountView> fromJson(const Json& map, std::string* error = nullptr);
    // "AccountView(" + the compact JSON form + ")".
    std::string toString() const;

    friend bool operator==(const AccountView&, const AccountView&) = default;
};

// The answer to an account call made from the library window.
struct AccountReply {
    bool ok = false;
    std::string message;                     // empty when there is nothing to say
    std::optional<std::int64_t> retryAfter;  // seconds the code button stays blocked

    // {"ok": bool, "message": string, "retryAfter": integer|null}
    Json toJson() const;
    // Never fails: "ok" counts only as exactly true, a missing or non-string "message"
    // is empty, a non-integer "retryAfter" is none.
    static AccountReply fromJson(const Json& map);

    friend bool operator==(const AccountReply&, const AccountReply&) = default;
};

}  // namespace kibbo
