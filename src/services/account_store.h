#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo {

// The signed-in user as the service describes it.
struct AccountUser {
    std::int64_t id = 0;
    std::string name;
    std::string phoneMasked;

    friend bool operator==(const AccountUser&, const AccountUser&) = default;
    // {"id", "name", "phone_masked"}.
    Json toJson() const;
    // An object with an integer "id" and text "name" and "phone_masked", else none.
    static std::optional<AccountUser> fromJson(const Json& json);
};

// A signed-in account: the bearer token (never empty) and its user. The token is a
// secret: it goes to account.json (mode 0600) and the Authorization header, nowhere else.
struct Account {
    std::string token;
    AccountUser user;

    friend bool operator==(const Account&, const Account&) = default;
    // An object with a non-empty text "token" and a valid "user", else none (the login
    // reply's data and the file share this shape).
    static std::optional<Account> fromJson(const Json& json);
};

// <data folder>/account.json: {"schema": 1, "token", "user"}, readable by the user only.
// Loop thread only; the pet window is its one writer, the library window only reads the
// token.
class AccountStore {
  public:
    explicit AccountStore(std::string dataFolder);

    // The saved account; none when there is no file. A file that is not a saved account
    // ("bad schema", "bad account", undecodable) is quarantined under "kibbo.account"; one
    // that cannot be read now is left in place. Never throws except std::bad_alloc.
    std::optional<Account> load();
    // Atomic write, mode 0600 from the first byte. Throws as writeJsonAtomic does.
    void save(const Account& account);
    // Deletes the file when it exists. Throws std::system_error when it cannot.
    void clear();
    // The file's non-empty text "token", else none (no file, bad JSON, no or empty token).
    // Logs nothing, moves nothing.
    std::optional<std::string> readToken() const;

    const std::string& file() const { return _file; }

  private:
    std::string _file;
};

}  // namespace kibbo
