#pragma once

#include "app/pet_window/adopt_error.h"
#include "app/pet_window/clip_player.h"
#include "app/pet_window/pet_stage.h"
#include "core/async/future.h"
#include "core/observable.h"
#include "domain/library_state.h"
#include "domain/pet.h"
#include "services/pet_library.h"
#include "services/settings_store.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// Which pet is on the desktop and what it is doing. Holds the installed pets, the live
// LibraryState, the action whose clip is showing and a one-line failure notice; plays
// actions, adopts and switches pets, saves the state and announces every state change.
// Listeners hear every change synchronously.
//
// One flag, busy(), serialises clip work: while a clip is being prepared and started, or
// while a pet is preparing, no other action, adoption or synced switch begins.
//
// Lives as long as the pet window's engine; loop thread only.
class PetWindowController : public PetStage {
  public:
    // Limit on preparing and starting one clip; a later result is discarded.
    static constexpr std::chrono::seconds kPrepareTimeout{55};

    // Telemetry of a user's adoption: newlyAdopted is false for a switch to a pet that
    // was adopted before.
    using AdoptedHook = std::function<void(std::string petId, bool newlyAdopted)>;
    // Sends the state to the library window.
    using StateHook = std::function<Future<void>(LibraryState state)>;

    PetWindowController(PetLibrary& library, SettingsStore& settings, ClipPreparer prepareClip,
                        ClipPlayer& player, AdoptedHook onAdopted, StateHook onState);

    // Once at start-up: scans the pets, loads the state (a remembered pet that is gone or
    // incomplete gives way to the first complete adopted one, or to none), shows the
    // current pet standing, and sends the state through the state hook even when nothing
    // changed. Fails only when the state hook fails.
    Future<void> boot();

    // Plays the current pet's action. Completes once the clip started or the request
    // was dropped: no current pet, an action the pet lacks, busy, a pet preparing, or a
    // looping action that already runs. A clip that cannot be prepared or started within
    // kPrepareTimeout sets failureText() and keeps action(); it does not fail the Future.
    // A one-shot action returns to "stand" when its clip ends.
    Future<void> playAction(std::string key) override;

    // The library window's adoption: makes `petId` the companion once its "stand" clip
    // plays, adopting it when new. Fails with AdoptError (unknown_pet, missing_assets,
    // busy, prepare_failed); a state hook failure passes through, but never leaves the
    // pet preparing or the controller busy.
    Future<void> adopt(std::string petId);

    // A state from cloud sync: switches to its current pet when that pet is installed and
    // complete and nothing is being prepared (an AdoptError is logged, not raised), then
    // merges the adopted lists. Saves and announces only when the state changed.
    Future<void> applySynced(LibraryState synced);

    // Scans the pet roots again and notifies. The state keeps its ids: currentPet() is
    // null while the current pet's package is gone.
    void rescan();

    // The pet of state().currentPetId(), or null when there is none or it is not
    // installed.
    PetPtr currentPet() const override;

    const std::vector<PetPtr>& pets() const { return _pets; }
    const LibraryState& state() const override { return _state; }
    // The key of the action whose clip last started, or none.
    const std::optional<std::string>& action() const override { return _action; }
    // The notice after the last clip failed, until the next clip starts; or none.
    const std::optional<std::string>& failureText() const { return _failureText; }
    bool busy() const { return _busy; }

  private:
    // The current pet must exist. Never fails, except when a listener throws.
    Future<void> _show(std::string key);
    // Prepares and starts the clip under kPrepareTimeout; fails with TimeoutError when
    // the limit expires, or with the preparer's or the player's failure.
    Future<void> _prepareAndPlay(PetPtr pet, std::string key);
    struct Attempt;
    Future<void> _prepareThenStart(PetPtr pet, std::string key, std::shared_ptr<Attempt> attempt);
    Future<void> _adopt(std::string petId, bool userInitiated);
    // The pet is installed and its package complete.
    bool _isShowable(const std::string& petId) const;
    void _persist(const LibraryState& state);
    Future<void> _announce();

    PetLibrary& _library;
    SettingsStore& _settings;
    ClipPreparer _prepareClip;
    ClipPlayer& _player;
    AdoptedHook _onAdopted;
    StateHook _onState;

    std::vector<PetPtr> _pets;
    LibraryState _state;
    std::optional<std::string> _action;
    std::optional<std::string> _failureText;
    bool _busy = false;
};

}  // namespace kibbo
