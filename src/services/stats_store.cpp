/*
 * Keeps care records as a list of id and record pairs, searched linearly, and stores them as one
 * JSON document. load() judges the document first and then each record by itself, adding the good
 * ones through putStats, which keeps ids unique. Saving rewrites the whole document, so a record
 * dropped while loading is gone from the file after the next save of that list.
 */
#include "services/stats_store.h"

#include "core/json_file.h"
#include "core/log.h"

#include <algorithm>

namespace kibbo {

namespace {

constexpr const char* kLogName = "kibbo.stats";

}  // namespace

const PetStats* findStats(const StatsById& all, std::string_view id) {
    auto it = std::find_if(all.begin(), all.end(), [id](const auto& e) { return e.first == id; });
    return it == all.end() ? nullptr : &it->second;
}

void putStats(StatsById& all, const std::string& id, const PetStats& stats) {
    auto it = std::find_if(all.begin(), all.end(), [&id](const auto& e) { return e.first == id; });
    if (it == all.end()) {
        all.emplace_back(id, stats);
    } else {
        // Assigning in place keeps the record's position in the list, and pointers from findStats
        // then stay valid; appending may move the elements and end them.
        it->second = stats;
    }
}

StatsStore::StatsStore(std::string dataFolder)
    : _file(std::move(dataFolder) + "/stats.json", kLogName) {}

StatsById StatsStore::load() {
    const JsonFileRead read = _file.read();
    if (read.status == FileReadStatus::missing || read.status == FileReadStatus::unreadable) {
        return {};  // an unreadable file stays, and is kept aside before a save
    }
    if (read.status == FileReadStatus::failed) {
        quarantine(_file.path(), kLogName, read.error);
        return {};
    }
    const Json* pets = readObject(read.value, "pets");
    // readInt gives an empty optional when there is no integer, and that compares unequal to 1, so
    // a missing schema is refused like a wrong one.
    if (readInt(read.value, "schema") != 1 || pets == nullptr) {
        quarantine(_file.path(), kLogName, "bad schema");
        return {};
    }
    StatsById all;
    for (const auto& [id, value] : pets->items()) {
        std::string error;
        // One bad record costs only itself; with the schema checked, the file is not quarantined
        // for it.
        if (auto stats = PetStats::fromJson(value, &error)) {
            putStats(all, id, *stats);
        } else {
            logLine(kLogName, "stats for " + id + " dropped (" + error + ")");
        }
    }
    return all;
}

void StatsStore::save(const StatsById& all) {
    Json pets = Json::object();
    for (const auto& [id, stats] : all) {
        pets[id] = stats.toJson();
    }
    Json doc = Json::object();
    doc["schema"] = 1;
    doc["pets"] = std::move(pets);
    _file.write(doc);
}

}  // namespace kibbo
