#pragma once

#include "app/pet_window/pet_window_controller.h"
#include "app/pet_window/stats_keeper.h"
#include "core/subscription.h"
#include "services/sync_local.h"
#include "services/voice_store.h"

#include <functional>

namespace kibbo {

// Cloud sync's way to the pet window's state: the controller's settings, the stats
// keeper's records and the voice store's choices. Loop thread only.
class PetSyncLocal final : public SyncLocal {
  public:
    // `onVoices` hears the choices after every replacement (the library window shows them).
    PetSyncLocal(PetWindowController& controller, StatsKeeper& stats, VoiceStore& voices,
                 std::function<void(const VoiceChoices&)> onVoices);

    LibraryState settings() const override;
    Future<void> applySettings(LibraryState state) override;
    StatsById stats() const override { return _stats.all(); }
    void applyStats(const StatsById& stats) override { _stats.applySynced(stats); }
    VoiceChoices voices() const override { return _voices.all(); }
    void applyVoices(VoiceChoices choices) override;

    // Calls `listener` whenever the controller's (current pet, adopted pets) pair differs
    // from the one it last had; the pair at this call is the first one. One listener.
    void watchSettings(std::function<void()> listener);

  private:
    void _tellVoices();

    PetWindowController& _controller;
    StatsKeeper& _stats;
    VoiceStore& _voices;
    std::function<void(const VoiceChoices&)> _onVoices;
    LibraryState _watched;
    Subscription _watch;
};

}  // namespace kibbo
