#include "admin/admin_database.h"

#include "store/migrations.h"

#include <iostream>

namespace kibbo::server {

std::unique_ptr<Database> openAdminDatabase(const Options& options) {
    std::optional<DatabaseUrl> url = parseDatabaseUrl(options.db);
    if (!url) {
        std::cerr << "kibbo-server: --db must be sqlite3:PATH or postgresql://...\n";
        return nullptr;
    }
    auto db = std::make_unique<Database>(*url, 1);
    migrate(*db);
    return db;
}

std::optional<Options> parseAdminOptions(const std::vector<const char*>& args) {
    std::string error;
    std::optional<Options> options =
        parseOptions(static_cast<int>(args.size()), args.data(), error);
    if (!options) {
        std::cerr << "kibbo-server: " << error << "\n" << kUsage;
    }
    return options;
}

}  // namespace kibbo::server
