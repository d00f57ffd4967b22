#include "services/voice_store.h"

#include "core/json_file.h"
#include "core/log.h"
#include "core/store_file.h"

#include <algorithm>

namespace kibbo {
namespace {

constexpr std::string_view kLogName = "kibbo.voice";

// The string entries of `value`, in file order; none and `error` set when it is not an
// object.
std::optional<VoiceChoices> decode(const Json& value, std::string& error) {
    if (!value.is_object()) {
        error = "not an object";
        return std::nullopt;
    }
    VoiceChoices choices;
    for (const auto& [petId, voice] : value.items()) {
        if (voice.is_string()) {
            choices.emplace_back(petId, voice.get<std::string>());
        }
    }
    return choices;
}

template <class Choices>
auto findEntry(Choices& choices, std::string_view petId) {
    return std::find_if(choices.begin(), choices.end(),
                        [petId](const auto& entry) { return entry.first == petId; });
}

// Replaces the pet's entry in place, or appends it.
void put(VoiceChoices& choices, std::string petId, std::string voice) {
    if (auto it = findEntry(choices, petId); it != choices.end()) {
        it->second = std::move(voice);
    } else {
        choices.emplace_back(std::move(petId), std::move(voice));
    }
}

VoiceChoices load(StoreFile& file) {
    JsonFileRead read = file.read();
    if (read.status == FileReadStatus::missing || read.status == FileReadStatus::unreadable) {
        return {};  // an unreadable file stays, and is kept aside before a save
    }
    std::string error = std::move(read.error);
    if (read.status == FileReadStatus::ok) {
        if (std::optional<VoiceChoices> choices = decode(read.value, error)) {
            return std::move(*choices);
        }
    }
    logLine(kLogName, "voice.json unreadable (" + error + "); starting over");
    return {};
}

}  // namespace

VoiceStore::VoiceStore(std::string dataFolder)
    : _file(std::move(dataFolder) + "/voice.json", std::string(kLogName)), _choices(load(_file)) {}

std::optional<std::string> VoiceStore::choice(std::string_view petId) const {
    auto it = findEntry(_choices, petId);
    if (it == _choices.end()) {
        return std::nullopt;
    }
    return it->second;
}

void VoiceStore::choose(const std::string& petId, const std::string& voice) {
    put(_choices, petId, voice);
    _save();
}

void VoiceStore::replaceAll(VoiceChoices choices) {
    _choices.clear();
    // A list from elsewhere may name a pet twice; like a JSON object, it keeps one entry.
    for (auto& [petId, voice] : choices) {
        put(_choices, std::move(petId), std::move(voice));
    }
    _save();
}

void VoiceStore::_save() {
    Json json = Json::object();
    for (const auto& [petId, voice] : _choices) {
        json[petId] = voice;
    }
    _file.write(json);
}

}  // namespace kibbo
