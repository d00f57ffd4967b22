#pragma once

#include "app/pet_window/companion.h"
#include "services/voice_store.h"

#include <optional>
#include <string>
#include <utility>

namespace kibbo {

// The library window's way to the voice choices: read from the store, changed
// through the companion, which tells the changed hook and stops a muted pet's
// line.
class Voices {
  public:
    Voices(VoiceStore& store, Companion& companion) : _store(store), _companion(companion) {}

    // A fresh copy of every pet's choice ("off" = muted).
    VoiceChoices choices() const { return _store.all(); }
    // None mutes. A failed save throws (see VoiceStore::choose).
    void choose(const std::string& petId, std::optional<std::string> voice) {
        _companion.chooseVoiceFor(petId, std::move(voice));
    }

  private:
    VoiceStore& _store;
    Companion& _companion;
};

}  // namespace kibbo
