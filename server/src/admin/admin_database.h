#pragma once

#include "options.h"
#include "store/database.h"

#include <memory>

namespace kibbo::server {

// The database an admin command works on (the server's own --data/--db), migrated to
// this server's schema; null, with the reason on stderr, when --db names no database.
std::unique_ptr<Database> openAdminDatabase(const Options& options);

}  // namespace kibbo::server
