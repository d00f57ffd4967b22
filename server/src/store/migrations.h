#pragma once

#include "store/database.h"

#include <string>
#include <vector>

namespace kibbo::server {

// The schema is versioned by the table schema_version, one row per applied migration.
// Each migration is one change, applied in its own transaction together with its row.
struct Migration {
    int version;
    std::string description;
    std::vector<std::string> (*statements)(Dialect dialect);
};

// Every migration this server knows, in version order.
const std::vector<Migration>& migrations();

// The highest version applied to the database (0 for a new one).
int schemaVersion(Database& db);

// Brings the database up to the newest version. Several servers starting at once on one
// PostgreSQL database take turns (an advisory lock). Throws std::runtime_error when the
// database is newer than this server, and soci::soci_error on a database failure (the
// failing migration leaves nothing behind).
void migrate(Database& db);

}  // namespace kibbo::server
