/*
 * Adapts the controller, the stats keeper and the voice store to what cloud sync reads and writes.
 * Settings are narrowed to the current pet and the adopted pets, both when sync reads them and
 * when watchSettings() looks for a change.
 */
#include "app/pet_window/pet_sync_local.h"

#include <utility>

namespace kibbo {

PetSyncLocal::PetSyncLocal(PetWindowController& controller, StatsKeeper& stats, VoiceStore& voices,
                           std::function<void(const VoiceChoices&)> onVoices)
    : _controller(controller), _stats(stats), _voices(voices), _onVoices(std::move(onVoices)) {}

LibraryState PetSyncLocal::settings() const {
    const LibraryState& state = _controller.state();
    // Built afresh from two fields, so other changes in the live state do not make two results
    // differ.
    return LibraryState(state.currentPetId(), state.adoptedPetIds());
}

Future<void> PetSyncLocal::applySettings(LibraryState state) {
    return _controller.applySynced(std::move(state));
}

void PetSyncLocal::applyVoices(VoiceChoices choices) {
    // The choices are in the store even when saving them failed; the library window
    // shows them either way.
    try {
        _voices.replaceAll(std::move(choices));
    } catch (...) {
        _tellVoices();
        throw;
    }
    _tellVoices();
}

void PetSyncLocal::_tellVoices() {
    if (_onVoices) {
        // Read back from the store, since applyVoices() has moved its argument away.
        _onVoices(_voices.all());
    }
}

void PetSyncLocal::watchSettings(std::function<void()> listener) {
    _watched = settings();
    _watch = _controller.addListener([this, listener = std::move(listener)] {
        LibraryState now = settings();
        if (now != _watched) {
            // Stored before the listener runs, so a change made from inside the listener is
            // compared with the new pair and not reported twice.
            _watched = std::move(now);
            listener();
        }
    });
}

}  // namespace kibbo
