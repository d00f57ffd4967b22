#pragma once

#include "store/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kibbo::server {

// The user's requests as the request list sends them, newest first; with a request id,
// only that request (an empty list when it is not the user's).
nlohmann::ordered_json listRequests(Database& db, soci::session& s, std::int64_t userId,
                                    std::optional<std::int64_t> requestId = std::nullopt);

// Whether the table exists in the database (deliveries arrive with a later schema).
bool tableExists(Database& db, soci::session& s, const std::string& table);

}  // namespace kibbo::server
