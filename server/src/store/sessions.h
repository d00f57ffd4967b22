#pragma once

#include <soci/soci.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo::server {

// Sign-in sessions. The bearer token itself is never stored: only its SHA-256.

// Creates a session for the user and returns its new token (256 random bits, hex).
std::string issueToken(soci::session& s, std::int64_t userId, const std::string& deviceId,
                       const std::string& deviceName, std::int64_t nowMs);

// The user of a token that was issued and not revoked; none otherwise (also for text
// that cannot be a token).
std::optional<std::int64_t> userForToken(soci::session& s, const std::string& token);

// Revokes the token; false when it was not an active token.
bool revokeToken(soci::session& s, const std::string& token, std::int64_t nowMs);

}  // namespace kibbo::server
