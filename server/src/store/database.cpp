#include "store/database.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace kibbo::server {
namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// SOCI's SQLite connection string takes a value with spaces in double quotes; a path
// holding a double quote cannot be expressed there.
std::string sqliteConnectString(const std::string& path) {
    if (path.find('"') != std::string::npos) {
        throw std::runtime_error("an SQLite path may not contain a double quote");
    }
    // timeout: seconds a connection waits for another one's write lock.
    return "db=\"" + path + "\" timeout=30";
}

}  // namespace

std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text) {
    for (std::string_view prefix : {"sqlite3://", "sqlite3:"}) {
        if (startsWith(text, prefix) && text.size() > prefix.size()) {
            return DatabaseUrl{Dialect::kSqlite, text.substr(prefix.size())};
        }
    }
    if (startsWith(text, "postgresql://") || startsWith(text, "postgres://")) {
        return DatabaseUrl{Dialect::kPostgresql, text};
    }
    return std::nullopt;
}

Database::Database(const DatabaseUrl& url, std::size_t poolSize)
    : _dialect(url.dialect), _pool(poolSize) {
    if (_dialect == Dialect::kSqlite) {
        std::filesystem::path parent = std::filesystem::path(url.target).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent);
        }
    }
    for (std::size_t i = 0; i < poolSize; ++i) {
        soci::session& session = _pool.at(i);
        if (_dialect == Dialect::kSqlite) {
            session.open(*soci::factory_sqlite3(), sqliteConnectString(url.target));
            // Readers do not block the writer and the writer does not block readers.
            session << "PRAGMA journal_mode=WAL";
            session << "PRAGMA foreign_keys=ON";
        } else {
            session.open(*soci::factory_postgresql(), url.target);
            session << "SET client_min_messages TO WARNING";
        }
    }
}

void Database::_rollback(soci::session& session) noexcept {
    try {
        session << "ROLLBACK";
    } catch (...) {
        // The transaction is gone already (the connection failed); nothing to undo.
    }
}

}  // namespace kibbo::server
