/*
 * Keeps one value on disk, a JSON object whose "size" is the name that nameOf gives and
 * petSizeByName looks up. load() tells an absent file, which is ordinary, from a broken one, which
 * is logged; both end in large. The store holds only the path, so each load sees what the last
 * successful save wrote.
 */
#include "services/pet_size_store.h"

#include "core/json_file.h"
#include "core/log.h"

#include <exception>
#include <optional>

namespace kibbo {
namespace {

constexpr std::string_view kLogName = "kibbo.settings";

std::optional<PetSize> decode(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto it = value.find("size");
    if (it == value.end() || !it->is_string()) {
        return std::nullopt;
    }
    return petSizeByName(it->get<std::string>());
}

}  // namespace

PetSizeStore::PetSizeStore(std::string dataFolder)
    : _file(std::move(dataFolder) + "/pet_size.json") {}

PetSize PetSizeStore::load() const {
    JsonFileRead read = readJsonFile(_file);
    if (read.status == FileReadStatus::missing) {
        return PetSize::large;
    }
    // The reader's own message stands when the JSON did not parse or could not be read. Once it
    // parsed, "bad size" replaces it: {"size":3} is valid JSON, but decode gives nothing for a
    // number.
    std::string error = std::move(read.error);
    if (read.status == FileReadStatus::ok) {
        if (std::optional<PetSize> size = decode(read.value)) {
            return *size;
        }
        error = "bad size";
    }
    logLine(kLogName, "pet_size.json unreadable (" + error + "); using large");
    return PetSize::large;
}

void PetSizeStore::save(PetSize size) const {
    Json value = Json::object();
    value["size"] = std::string(nameOf(size));
    try {
        writeJsonAtomic(_file, value);
    } catch (const std::exception& e) {
        logLine(kLogName, std::string("saving pet_size.json failed: ") + e.what());
    }
}

}  // namespace kibbo
