/*
 * Turns a client's JSON into a normalised SyncDoc, writes a SyncDoc back out and merges two of
 * them. readSyncDoc hands each present block to a reader that checks types and copies only the
 * keys it knows, in a fixed order, so unknown keys vanish and comparing documents by their JSON
 * holds. Bad input is refused by an ApiFailure that carries the dotted path down to the value.
 * mergeSyncDocs relies on the readers having put an integer "updatedAt" into each block.
 */
#include "api/sync_doc.h"

#include "http/envelope.h"
#include "http/fields.h"

namespace kibbo::server {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Takes 1 to 64 bytes of lower-case ASCII letters, digits and hyphens: "cat-2" passes, "Cat" and
// "" do not. readSyncDoc applies it to the keys of "stats".
bool isServerPetId(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

const Json& member(const Json& object, const char* key, const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ApiFailure::badField(path + "." + key);
    }
    return *it;
}

std::int64_t integerAt(const Json& object, const char* key, const std::string& path) {
    const Json& v = member(object, key, path);
    // The parser holds non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative when read as int64; it is refused instead. A float such as 5.0 is refused too.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) {
        throw ApiFailure::badField(path + "." + key);
    }
    return v.get<std::int64_t>();
}

double numberAt(const Json& object, const char* key, const std::string& path) {
    const Json& v = member(object, key, path);
    // Integers pass as well and leave as double, so 80 and 80.0 both normalise to 80.0.
    if (!v.is_number()) {
        throw ApiFailure::badField(path + "." + key);
    }
    return v.get<double>();
}

Ordered readSettings(const Json& block, const std::string& path) {
    requireObject(block, path);
    Ordered out;
    out["updatedAt"] = integerAt(block, "updatedAt", path);
    const Json& current = member(block, "currentPetId", path);
    if (!current.is_null() && !current.is_string()) {
        throw ApiFailure::badField(path + ".currentPetId");
    }
    // A default Ordered is JSON null. The key itself must be present in the input; only its value
    // may be null.
    out["currentPetId"] = current.is_null() ? Ordered() : Ordered(current.get<std::string>());
    const Json& adopted = member(block, "adoptedPetIds", path);
    if (!adopted.is_array()) {
        throw ApiFailure::badField(path + ".adoptedPetIds");
    }
    // Made an array explicitly: a default Ordered would write an empty list as null. Order and
    // duplicates stay as the client sent them.
    Ordered ids = Ordered::array();
    for (const Json& id : adopted) {
        if (!id.is_string()) {
            throw ApiFailure::badField(path + ".adoptedPetIds");
        }
        ids.push_back(id.get<std::string>());
    }
    out["adoptedPetIds"] = std::move(ids);
    return out;
}

Ordered readVoice(const Json& block, const std::string& path) {
    requireObject(block, path);
    Ordered out;
    out["updatedAt"] = integerAt(block, "updatedAt", path);
    const Json& choices = member(block, "choices", path);
    Ordered map = Ordered::object();
    if (choices.is_object()) {
        // A plain Json object iterates in key order, so the same choices give the same text
        // whatever order the client wrote them in.
        for (const auto& [pet, voice] : choices.items()) {
            if (!voice.is_string()) {
                throw ApiFailure::badField(path + ".choices." + pet);
            }
            map[pet] = voice.get<std::string>();
        }
    } else if (!choices.is_array() || !choices.empty()) {
        // An empty choice map may arrive as [] from an encoder that cannot tell them apart.
        throw ApiFailure::badField(path + ".choices");
    }
    out["choices"] = std::move(map);
    return out;
}

Ordered readStats(const Json& record, const std::string& path) {
    requireObject(record, path);
    Ordered out;
    for (const char* key : {"intimacy", "satiety", "health"}) {
        out[key] = numberAt(record, key, path);
    }
    for (const char* key :
         {"companionStartedAt", "interactionDay", "todayInteractions", "updatedAt"}) {
        out[key] = integerAt(record, key, path);
    }
    return out;
}

// The const operator[] needs the key to exist, so pass only blocks that came through the readers
// above.
std::int64_t updatedAt(const Ordered& block) {
    return block["updatedAt"].get<std::int64_t>();
}

// With stored time 100, an incoming 100 keeps the stored block and 101 replaces it. An absent
// incoming block never removes a stored one.
std::optional<Ordered> newerBlock(const std::optional<Ordered>& stored,
                                  const std::optional<Ordered>& incoming) {
    if (incoming && (!stored || updatedAt(*incoming) > updatedAt(*stored))) {
        return incoming;
    }
    return stored;
}

}  // namespace

Ordered SyncDoc::toJson() const {
    Ordered doc;
    doc["settings"] = settings ? *settings : Ordered();
    Ordered records = Ordered::object();
    for (const auto& [id, record] : stats) {
        records[id] = record;
    }
    doc["stats"] = std::move(records);
    doc["voice"] = voice ? *voice : Ordered();
    return doc;
}

SyncDoc readSyncDoc(const Json& value, const std::string& path) {
    requireObject(value, path);
    SyncDoc doc;
    // A missing key and a null both leave the block empty, but a block that is present must be
    // complete.
    if (auto it = value.find("settings"); it != value.end() && !it->is_null()) {
        doc.settings = readSettings(*it, path + ".settings");
    }
    if (auto it = value.find("stats"); it != value.end() && !it->is_null()) {
        requireObject(*it, path + ".stats");
        for (const auto& [id, record] : it->items()) {
            const std::string recordPath = path + ".stats." + id;
            if (!isServerPetId(id)) {
                throw ApiFailure::badField(recordPath);
            }
            doc.stats[id] = readStats(record, recordPath);
        }
    }
    if (auto it = value.find("voice"); it != value.end() && !it->is_null()) {
        doc.voice = readVoice(*it, path + ".voice");
    }
    return doc;
}

SyncDoc mergeSyncDocs(const SyncDoc& stored, const SyncDoc& incoming) {
    // Starting from the stored copy keeps the characters that the client did not mention.
    SyncDoc merged = stored;
    merged.settings = newerBlock(stored.settings, incoming.settings);
    merged.voice = newerBlock(stored.voice, incoming.voice);
    for (const auto& [id, record] : incoming.stats) {
        auto it = merged.stats.find(id);
        if (it == merged.stats.end() || updatedAt(record) > updatedAt(it->second)) {
            merged.stats[id] = record;
        }
    }
    return merged;
}

}  // namespace kibbo::server
