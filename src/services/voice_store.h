#pragma once

#include "core/store_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kibbo {

// Pet id → the chosen voice id, or kVoiceMuted; in the order the pets were first chosen.
using VoiceChoices = std::vector<std::pair<std::string, std::string>>;

// What voice.json holds for a pet the user muted.
inline constexpr std::string_view kVoiceMuted = "off";

// The user's voice choice per pet, in <data folder>/voice.json: {"<pet id>":"<voice id>"|"off"}.
// The choices are read once, at construction, and the store is their only owner
// afterwards. Loop thread only; one writer.
class VoiceStore {
  public:
    // Loads voice.json. A missing file means no choices, silently. A file that is not JSON
    // or is not an object is logged once under "kibbo.voice" as "voice.json unreadable
    // (<error>); starting over" and left in place: there are no choices and the next save
    // replaces it. One that could not be read at all (an error of the moment) starts with
    // no choices too, but the next save keeps it aside as voice.json.unread first.
    // Entries whose value is not a string are dropped.
    explicit VoiceStore(std::string dataFolder);

    // The stored voice id or "off", or none when the pet's voice was never chosen.
    std::optional<std::string> choice(std::string_view petId) const;

    // Sets the pet's entry (a new pet goes last) and saves. A failed write throws
    // std::system_error; the choice is changed in memory all the same.
    void choose(const std::string& petId, const std::string& voice);

    // A copy of every choice.
    VoiceChoices all() const { return _choices; }

    // Replaces every choice by `choices`, in their order, and saves; throws as choose.
    void replaceAll(VoiceChoices choices);

    const std::string& file() const { return _file.path(); }

  private:
    void _save();

    StoreFile _file;
    VoiceChoices _choices;
};

}  // namespace kibbo
