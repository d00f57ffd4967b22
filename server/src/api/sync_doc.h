#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace kibbo::server {

// One user's synced state: the library settings, the care stats of each character and
// the voice choices. Blocks are kept in a normalised form (fixed key order, nothing
// else), so two documents are equal exactly when their JSON texts are.
struct SyncDoc {
    std::optional<nlohmann::ordered_json> settings;  // {"updatedAt","currentPetId","adoptedPetIds"}
    std::map<std::string, nlohmann::ordered_json> stats;  // character id → stats record
    std::optional<nlohmann::ordered_json> voice;          // {"updatedAt","choices"}

    // {"settings": block or null, "stats": {...}, "voice": block or null}.
    nlohmann::ordered_json toJson() const;
    bool operator==(const SyncDoc& other) const { return toJson() == other.toJson(); }
};

// Reads a client's document. Throws ApiFailure::badField naming the first bad value
// under `path` ("data.settings.adoptedPetIds", "data.stats.<id>.updatedAt").
SyncDoc readSyncDoc(const nlohmann::json& value, const std::string& path);

// Merges a client's document into the stored one, last writer wins: settings and voice
// as whole blocks by their "updatedAt", each character's stats by its own. An incoming
// block replaces the stored one only when it is strictly newer, so equal times keep what
// the service has and every device converges on it.
SyncDoc mergeSyncDocs(const SyncDoc& stored, const SyncDoc& incoming);

}  // namespace kibbo::server
