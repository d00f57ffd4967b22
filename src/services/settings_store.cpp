/*
 * Translates between LibraryState and its JSON document, with StoreFile doing the disk work.
 * load() reads, lets decode() check the content and repairs a current pet that is not adopted;
 * save() writes the same three keys back. Content that breaks a rule is moved aside, whereas a
 * file that could not be read stays for StoreFile to handle at the next save.
 */
#include "services/settings_store.h"

#include "core/json_file.h"

#include <optional>
#include <utility>
#include <vector>

namespace kibbo {
namespace {

constexpr std::string_view kLogName = "kibbo.settings";

// The state a settings.json holds, or the reason it is unreadable.
std::optional<LibraryState> decode(const Json& json, std::string& error) {
    // "The number 1": a schema written as 1.0 is still 1.
    if (!json.is_object() || readReal(json, "schema") != 1.0) {
        error = "bad schema";
        return std::nullopt;
    }
    std::optional<std::string> current;
    // An absent key and an explicit null both mean no current pet; any other type that is not text
    // makes the whole file bad. The adopted list below has no such leniency and must be present.
    if (const Json* value = member(json, "currentPetId"); value != nullptr && !value->is_null()) {
        if (!value->is_string()) {
            error = "bad currentPetId";
            return std::nullopt;
        }
        current = value->get<std::string>();
    }
    const Json* list = readArray(json, "adoptedPetIds");
    if (list == nullptr) {
        error = "bad adoptedPetIds";
        return std::nullopt;
    }
    std::vector<std::string> adopted;
    for (const Json& id : *list) {
        if (!id.is_string()) {
            error = "bad adoptedPetIds";
            return std::nullopt;
        }
        adopted.push_back(id.get<std::string>());
    }
    LibraryState state(std::move(current), std::move(adopted));
    // Keeps the rule that the current pet is among the adopted ones: current "b" with adopted
    // ["a"] becomes ["a","b"].
    if (state.currentPetId() && !state.isAdopted(*state.currentPetId())) {
        state = state.adopted(*state.currentPetId());
    }
    return state;
}

}  // namespace

SettingsStore::SettingsStore(std::string dataFolder)
    : _file(std::move(dataFolder) + "/settings.json", std::string(kLogName)) {}

LibraryState SettingsStore::load() const {
    JsonFileRead read = _file.read();
    if (read.status == FileReadStatus::missing || read.status == FileReadStatus::unreadable) {
        return LibraryState();  // an unreadable file stays, and is kept aside before a save
    }
    std::string error = std::move(read.error);
    if (read.status == FileReadStatus::ok) {
        // On failure decode has filled `error` with its own reason, so the quarantine below logs
        // either that or the parser's message.
        if (std::optional<LibraryState> state = decode(read.value, error)) {
            return *state;
        }
    }
    quarantine(_file.path(), kLogName, error);
    return LibraryState();
}

void SettingsStore::save(const LibraryState& state) const {
    Json json = Json::object();
    json["schema"] = 1;
    json["currentPetId"] = state.currentPetId() ? Json(*state.currentPetId()) : Json(nullptr);
    json["adoptedPetIds"] = state.adoptedPetIds();
    _file.write(json);
}

}  // namespace kibbo
