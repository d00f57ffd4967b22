#pragma once

#include "core/async/future.h"
#include "core/observable.h"
#include "domain/library_state.h"
#include "domain/pet.h"

#include <optional>
#include <string>

namespace kibbo {

// The pet on the desktop and the action it plays: what the companion needs of the pet
// window controller. Listeners hear every change. Loop thread only.
class PetStage : public Observable {
  public:
    // The current pet, or null when there is none or it is not installed.
    virtual PetPtr currentPet() const = 0;
    // The key of the action whose clip last started, or none.
    virtual const std::optional<std::string>& action() const = 0;
    // The live state; a pet is being adopted while it has a preparing pet.
    virtual const LibraryState& state() const = 0;
    // Plays the current pet's action; completes once its clip started or the request was
    // dropped (no pet, an action it lacks, busy, or a looping action that already runs).
    virtual Future<void> playAction(std::string key) = 0;
};

}  // namespace kibbo
