#pragma once

#include "core/async/future.h"
#include "domain/library_state.h"
#include "services/stats_store.h"
#include "services/voice_store.h"

namespace kibbo {

// The local state that cloud sync sends and replaces: the library settings, every
// character's care record and the voice choices. Loop thread only.
class SyncLocal {
  public:
    virtual ~SyncLocal() = default;

    // The current pet and the adopted pets, never a preparing one.
    virtual LibraryState settings() const = 0;
    // Shows the synced current pet when it can and adds the synced adopted pets.
    virtual Future<void> applySettings(LibraryState state) = 0;
    virtual StatsById stats() const = 0;
    // The records replace or join the kept ones; one save.
    virtual void applyStats(const StatsById& stats) = 0;
    virtual VoiceChoices voices() const = 0;
    // Replaces every choice. Throws when they cannot be saved (they apply all the same).
    virtual void applyVoices(VoiceChoices choices) = 0;
};

}  // namespace kibbo
