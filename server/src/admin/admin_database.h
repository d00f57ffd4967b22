#pragma once

#include "options.h"
#include "store/database.h"

#include <memory>
#include <optional>
#include <vector>

namespace kibbo::server {

// The database an admin command works on (the server's own --data/--db), migrated to
// this server's schema; null, with the reason on stderr, when --db names no database.
std::unique_ptr<Database> openAdminDatabase(const Options& options);

// The server's options among an admin command's arguments (`args` begins with the program
// name); none, with the reason and the usage on stderr, when they do not parse.
std::optional<Options> parseAdminOptions(const std::vector<const char*>& args);

}  // namespace kibbo::server
