/*
 * Resolves the stored choice against what the current pet offers, and picks the line to play from
 * the result. currentVoice is worked out anew on each call, so a new choice or another pet takes
 * effect with the next speak. After shutDown, choices are no longer stored.
 */
#include "app/pet_window/companion_voices.h"

#include <algorithm>
#include <utility>

namespace kibbo {

CompanionVoices::CompanionVoices(PetStage& stage, VoiceStore& store, VoicePlayer& player,
                                 ChangedHook onChanged, RandomSource random)
    : _stage(stage),
      _store(store),
      _player(player),
      _onChanged(std::move(onChanged)),
      _random(std::move(random)) {}

std::optional<std::string> CompanionVoices::currentVoice() const {
    PetPtr pet = _stage.currentPet();
    if (!pet || pet->voices.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> chosen = _store.choice(pet->id);
    // "off" is no voice id, so it finds nothing either.
    const bool offered =
        chosen && std::any_of(pet->voices.begin(), pet->voices.end(),
                              [&chosen](const PetVoice& voice) { return voice.id == *chosen; });
    return offered ? chosen : std::nullopt;
}

std::vector<PetVoice> CompanionVoices::availableVoices() const {
    PetPtr pet = _stage.currentPet();
    return pet ? pet->voices : std::vector<PetVoice>{};
}

void CompanionVoices::chooseVoice(std::optional<std::string> voice) {
    if (PetPtr pet = _stage.currentPet()) {
        chooseVoiceFor(pet->id, std::move(voice));
    }
}

void CompanionVoices::chooseVoiceFor(const std::string& petId, std::optional<std::string> voice) {
    if (_shutDown) {
        return;
    }
    const std::string stored = voice.value_or(std::string(kVoiceMuted));
    // Read before the store is changed, since the comparison below needs the old value. With no
    // stored choice, even muting counts as a change.
    const std::optional<std::string> previous = _store.choice(petId);
    _store.choose(petId, stored);
    if (previous != stored) {
        _onChanged(petId, stored);
    }
    PetPtr pet = _stage.currentPet();
    // Muting another pet must not cut off the current one's line.
    if (!voice && pet && pet->id == petId) {
        _player.stop();
    }
}

void CompanionVoices::speak(const Pet& pet, std::string_view key) {
    const std::optional<std::string> voice = currentVoice();
    const std::vector<std::string> lines =
        voice ? pet.voiceLines(*voice, key) : std::vector<std::string>{};
    if (lines.empty()) {
        _player.stop();  // the line of an earlier action does not run on
        return;
    }
    // The empty case has returned above, so the last index is at least 0; three lines give draws
    // from 0 to 2.
    const auto last = static_cast<std::int64_t>(lines.size()) - 1;
    _player.play(lines[static_cast<std::size_t>(randomBetween(_random, 0, last))]);
}

void CompanionVoices::shutDown() {
    _shutDown = true;
    _player.stop();
}

}  // namespace kibbo
