#pragma once

#include "app/pet_window/pet_stage.h"
#include "core/random.h"
#include "domain/pet.h"
#include "services/voice_player.h"
#include "services/voice_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// The companion's voice: which of the current pet's voices it speaks with, the user's
// choice per pet, and one line after an action. Voices are opt-in: a pet whose voice
// was never chosen, was muted ("off"), or names a voice its package no longer offers is
// silent. Owned by the companion; loop thread only.
class CompanionVoices {
  public:
    // A pet's stored choice changed to `voice` (a voice id or "off").
    using ChangedHook = std::function<void(std::string petId, std::string voice)>;

    // `random` picks the line.
    CompanionVoices(PetStage& stage, VoiceStore& store, VoicePlayer& player, ChangedHook onChanged,
                    RandomSource random);

    // The voice id the current pet speaks with, or none for silence.
    std::optional<std::string> currentVoice() const;
    // The current pet's voices, in package order; empty without a current pet.
    std::vector<PetVoice> availableVoices() const;

    // chooseVoiceFor the current pet; nothing without one. None mutes.
    void chooseVoice(std::optional<std::string> voice);
    // Stores `voice` (none: "off") for the pet, saving even when it is unchanged, and calls
    // the changed hook only when the stored value changed. Muting the current pet stops
    // its line. Nothing after shutDown(). A failed save throws (see VoiceStore::choose).
    void chooseVoiceFor(const std::string& petId, std::optional<std::string> voice);

    // Says a random line of the current voice for the action `key` of `pet` (the current
    // pet); with no line to say, stops the one that plays.
    void speak(const Pet& pet, std::string_view key);

    // Stops the line that plays.
    void silence() { _player.stop(); }
    // Stops the line; afterwards choices are refused.
    void shutDown();

  private:
    PetStage& _stage;
    VoiceStore& _store;
    VoicePlayer& _player;
    ChangedHook _onChanged;
    RandomSource _random;
    bool _shutDown = false;
};

}  // namespace kibbo
