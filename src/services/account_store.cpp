/*
 * Keeps one signed-in account, a token and its user, in account.json inside the data folder.
 * Loading checks the schema number and then the required fields, so a caller gets a complete
 * account or none, and content that fails goes to quarantine. Nothing is cached between calls. The
 * keys written by saving are those the parsers require, so both sides have to change together.
 */
#include "services/account_store.h"

#include "core/json_file.h"
#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.account";

}  // namespace

Json AccountUser::toJson() const {
    return Json{{"id", id}, {"name", name}, {"phone_masked", phoneMasked}};
}

std::optional<AccountUser> AccountUser::fromJson(const Json& json) {
    std::optional<std::int64_t> id = readInt(json, "id");
    std::optional<std::string> name = readString(json, "name");
    std::optional<std::string> phone = readString(json, "phone_masked");
    // One missing field rejects the whole user; no defaults are filled in.
    if (!id || !name || !phone) {
        return std::nullopt;
    }
    return AccountUser{*id, std::move(*name), std::move(*phone)};
}

std::optional<Account> Account::fromJson(const Json& json) {
    std::optional<std::string> token = readString(json, "token");
    const Json* user = member(json, "user");
    if (!token || token->empty() || user == nullptr) {
        return std::nullopt;
    }
    std::optional<AccountUser> parsed = AccountUser::fromJson(*user);
    if (!parsed) {
        return std::nullopt;
    }
    return Account{std::move(*token), std::move(*parsed)};
}

AccountStore::AccountStore(std::string dataFolder)
    : _file(std::move(dataFolder) + "/account.json") {}

std::optional<Account> AccountStore::load() {
    JsonFileRead read = readJsonFile(_file);
    // The ordinary signed-out state, so nothing is logged.
    if (read.status == FileReadStatus::missing) {
        return std::nullopt;
    }
    if (read.status == FileReadStatus::unreadable) {
        // Perhaps fine and only unreadable now: signed out this time, the file kept.
        logLine(kLog, "account.json unreadable (" + read.error + "); left in place");
        return std::nullopt;
    }
    std::string error = std::move(read.error);
    if (read.status == FileReadStatus::ok) {
        // An absent schema also compares unequal to 1 and is refused like a different number.
        if (readInt(read.value, "schema") != 1) {
            error = "bad schema";
        } else if (std::optional<Account> account = Account::fromJson(read.value)) {
            return account;
        } else {
            error = "bad account";
        }
    }
    // Missing and unreadable files have returned above, so this gets only a file whose content
    // could not be used.
    quarantine(_file, kLog, error);
    return std::nullopt;
}

// The schema number here must equal the one load() demands, or the next load rejects the saved
// file.
void AccountStore::save(const Account& account) {
    writeJsonAtomic(_file,
                    Json{{"schema", 1}, {"token", account.token}, {"user", account.user.toJson()}});
}

void AccountStore::clear() {
    // A file that does not exist is already cleared; other failures throw, so the caller learns
    // that the token may still be on disk.
    if (std::remove(_file.c_str()) != 0 && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), "remove " + _file);
    }
}

// Checks less than load(): neither the schema nor the user matters, and a bad file is left where
// it is. It can therefore return a token from a file that load() would refuse.
std::optional<std::string> AccountStore::readToken() const {
    JsonFileRead read = readJsonFile(_file);
    if (read.status != FileReadStatus::ok) {
        return std::nullopt;
    }
    std::optional<std::string> token = readString(read.value, "token");
    if (!token || token->empty()) {
        return std::nullopt;
    }
    return token;
}

}  // namespace kibbo
