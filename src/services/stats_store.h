#pragma once

#include "core/store_file.h"
#include "domain/pet_stats.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kibbo {

// Character id → care record, in insertion order (the order of the file).
using StatsById = std::vector<std::pair<std::string, PetStats>>;

// The record of `id`, or null. The pointer lives until `all` changes.
const PetStats* findStats(const StatsById& all, std::string_view id);
// Replaces the record of `id` in place, or appends it.
void putStats(StatsById& all, const std::string& id, const PetStats& stats);

// Every character's care record, in <data folder>/stats.json:
// {"schema":1,"pets":{"<id>":<PetStats JSON>,...}}. Loop thread only; one writer.
class StatsStore {
  public:
    explicit StatsStore(std::string dataFolder);

    // All readable records. A missing file gives none, silently. A file that is not
    // JSON or is not {"schema": 1, "pets": {...}} is logged under "kibbo.stats" and moved
    // aside as "stats.json.bad"; then none. A file that cannot be read now is logged and
    // left in place, and the next save keeps it aside first (StoreFile); then none. A
    // single record that does not read is dropped with "stats for <id> dropped
    // (<error>)"; the others stay. Never throws (except std::bad_alloc).
    StatsById load();

    // Writes the whole document atomically. Throws std::system_error (or
    // nlohmann::json::type_error for an id that is not UTF-8) and leaves the old file.
    void save(const StatsById& all);

    const std::string& file() const { return _file.path(); }

  private:
    StoreFile _file;
};

}  // namespace kibbo
