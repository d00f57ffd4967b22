/*
 * Issues, looks up and revokes sign-in tokens in the sessions table, finding a row by the hash of
 * its token. A revoked row is kept and marked in revoked_at, and both the lookup and the
 * revocation skip marked rows. Everything runs on the caller's soci::session, so it joins whatever
 * transaction is open there.
 */
#include "store/sessions.h"

#include "util/crypto.h"

#include <algorithm>
#include <cctype>

namespace kibbo::server {
namespace {

// The form newToken gives: 64 characters from 0-9 and a-f. Upper-case digits are refused, and
// refused text costs no query.
bool looksLikeToken(const std::string& token) {
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string issueToken(soci::session& s, std::int64_t userId, const std::string& deviceId,
                       const std::string& deviceName, std::int64_t nowMs) {
    std::string token = newToken();
    std::string hash = sha256Hex(token);
    long long user = userId;
    long long now = nowMs;
    s << "INSERT INTO sessions (token_hash, user_id, device_id, device_name, created_at)"
         " VALUES (:h, :u, :d, :n, :t)",
        soci::use(hash), soci::use(user), soci::use(deviceId), soci::use(deviceName),
        soci::use(now);
    return token;
}

std::optional<std::int64_t> userForToken(soci::session& s, const std::string& token) {
    if (!looksLikeToken(token)) {
        return std::nullopt;
    }
    std::string hash = sha256Hex(token);
    long long user = 0;
    s << "SELECT user_id FROM sessions WHERE token_hash = :h AND revoked_at IS NULL",
        soci::use(hash), soci::into(user);
    // No row leaves user at 0, so got_data is what tells an unknown or revoked token from a found
    // one.
    if (!s.got_data()) {
        return std::nullopt;
    }
    return user;
}

bool revokeToken(soci::session& s, const std::string& token, std::int64_t nowMs) {
    std::string hash = sha256Hex(token);
    long long now = nowMs;
    // The IS NULL condition keeps the first revocation time: a second call changes no row and
    // returns false.
    soci::statement st = (s.prepare << "UPDATE sessions SET revoked_at = :t"
                                       " WHERE token_hash = :h AND revoked_at IS NULL",
                          soci::use(now), soci::use(hash));
    st.execute(true);
    return st.get_affected_rows() > 0;
}

}  // namespace kibbo::server
