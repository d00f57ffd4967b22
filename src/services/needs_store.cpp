/*
 * Keeps one timestamp in a small JSON file. Saving builds a fresh document and replaces the whole
 * file, so other keys in it are not carried over; loading reads the file anew on each call, with
 * nothing cached between the two.
 */
#include "services/needs_store.h"

#include "core/json_file.h"
#include "core/log.h"

#include <exception>

namespace kibbo {

namespace {

constexpr const char* kLogName = "kibbo.needs";

}  // namespace

NeedsStore::NeedsStore(std::string dataFolder) : _file(std::move(dataFolder) + "/needs.json") {}

void NeedsStore::served(TimePoint time) {
    Json doc = Json::object();
    doc["lastServedAt"] = toEpochMs(time);
    try {
        writeJsonAtomic(_file, doc);
    } catch (const std::exception& e) {
        logLine(kLogName, std::string("saving needs.json failed: ") + e.what());
    }
}

std::optional<TimePoint> NeedsStore::lastServed() const {
    const JsonFileRead read = readJsonFile(_file);
    // Checked apart from the other failures because a missing file is normal before the first
    // feeding and deserves no log line.
    if (read.status == FileReadStatus::missing) {
        return std::nullopt;
    }
    if (read.status != FileReadStatus::ok) {
        // Left in place: the next feeding replaces the moment anyway.
        logLine(kLogName, "needs.json unreadable: " + read.error);
        return std::nullopt;
    }
    if (auto ms = readInt(read.value, "lastServedAt")) {
        return fromEpochMs(*ms);
    }
    return std::nullopt;
}

}  // namespace kibbo
