#pragma once

#include <soci/soci.h>

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kibbo::server {

enum class Dialect { kSqlite, kPostgresql };

// "sqlite3:PATH" (also "sqlite3://PATH") or "postgresql://…" / "postgres://…" (a libpq
// connection URI, handed to libpq as it is).
struct DatabaseUrl {
    Dialect dialect;
    std::string target;  // the file for SQLite, the whole URI for PostgreSQL
};
std::optional<DatabaseUrl> parseDatabaseUrl(const std::string& text);

// A pool of connections to one database. Every method may be called from any thread;
// each call holds one pooled connection for its duration (waiting for a free one).
// Database errors are thrown as soci::soci_error.
class Database {
  public:
    Database(const DatabaseUrl& url, std::size_t poolSize);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return _dialect; }

    // Runs fn(session) outside any transaction.
    template <class F>
    decltype(auto) withSession(F&& fn) {
        soci::session session(_pool);
        return std::forward<F>(fn)(session);
    }

    // Runs fn(session) in one transaction, committed when fn returns and rolled back when
    // it throws. On SQLite the write lock is taken at the start (BEGIN IMMEDIATE), so a
    // read followed by a write cannot fail half-way for a concurrent writer; on
    // PostgreSQL rows that fn reads with forUpdate() are locked until the end.
    template <class F>
    decltype(auto) transaction(F&& fn) {
        soci::session session(_pool);
        session << (_dialect == Dialect::kSqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, soci::session&>>) {
                std::forward<F>(fn)(session);
                session << "COMMIT";
            } else {
                auto result = std::forward<F>(fn)(session);
                session << "COMMIT";
                return result;
            }
        } catch (...) {
            _rollback(session);
            throw;
        }
    }

    // " FOR UPDATE" on PostgreSQL, "" on SQLite (whose transactions already hold the
    // write lock).
    const char* forUpdate() const { return _dialect == Dialect::kPostgresql ? " FOR UPDATE" : ""; }

  private:
    static void _rollback(soci::session& session) noexcept;

    Dialect _dialect;
    soci::connection_pool _pool;
};

}  // namespace kibbo::server
