#include "api/api.h"
#include "api/sync_doc.h"
#include "http/fields.h"

namespace kibbo::server {
namespace {

// The stored text was written by this service; failing to read it is the service's fault.
SyncDoc storedDoc(const std::string& text) {
    try {
        return readSyncDoc(nlohmann::json::parse(text), "stored");
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("stored sync document unreadable: ") + e.what());
    }
}

}  // namespace

// PUT /api/kibbo/sync {"base_version", "data": document} → {"version", "data": document}.
// One document per user. The client's document is merged into the stored one; the
// version goes up by one whenever the stored document changes, and the merged document
// is the answer. Requests of one user are serialised by the database (a row lock on
// PostgreSQL, the write lock on SQLite), so no merge is lost between two devices.
// base_version is checked for type only: merging by time does not depend on it.
void registerSyncApi(Router& router, ApiContext& context) {
    router.put("/api/kibbo/sync", {.auth = Auth::kRequired}, [&context](ApiRequest& r) {
        const std::int64_t base = requireInteger(r.body, "base_version");
        if (base < 0) {
            throw ApiFailure::badField("base_version");
        }
        auto data = r.body.find("data");
        if (data == r.body.end()) {
            throw ApiFailure::badField("data");
        }
        const SyncDoc incoming = readSyncDoc(*data, "data");
        const long long user = *r.userId;
        const long long now = context.clock.nowMs();
        Database& db = context.db;
        return db.transaction([&](soci::session& s) {
            const std::string empty = SyncDoc{}.toJson().dump();
            s << "INSERT INTO sync_docs (user_id, version, doc, updated_at)"
                 " VALUES (:u, 0, :d, :t) ON CONFLICT (user_id) DO NOTHING",
                soci::use(user), soci::use(empty), soci::use(now);
            long long version = 0;
            std::string text;
            s << std::string("SELECT version, doc FROM sync_docs WHERE user_id = :u") +
                     db.forUpdate(),
                soci::use(user), soci::into(version), soci::into(text);
            const SyncDoc stored = storedDoc(text);
            const SyncDoc merged = mergeSyncDocs(stored, incoming);
            nlohmann::ordered_json doc = merged.toJson();
            if (!(merged == stored)) {
                ++version;
                const std::string mergedText = doc.dump();
                s << "UPDATE sync_docs SET version = :v, doc = :d, updated_at = :t"
                     " WHERE user_id = :u",
                    soci::use(version), soci::use(mergedText), soci::use(now), soci::use(user);
            }
            nlohmann::ordered_json reply;
            reply["version"] = version;
            reply["data"] = std::move(doc);
            return reply;
        });
    });
}

}  // namespace kibbo::server
