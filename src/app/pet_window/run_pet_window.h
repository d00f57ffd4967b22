#pragma once

// The pet window's composition: the first window's engine creates every service of
// the application in a fixed order, wires them, opens the transparent pet window and
// the hidden HUD window, and starts the periodic work.

#include "app/pet_window/account_keeper.h"
#include "app/pet_window/alpha_clip_player.h"
#include "app/pet_window/app_exit.h"
#include "app/pet_window/close_policy.h"
#include "app/pet_window/companion.h"
#include "app/pet_window/desktop_controls.h"
#include "app/pet_window/library_launcher.h"
#include "app/pet_window/pet_sync_local.h"
#include "app/pet_window/pet_window_app.h"
#include "app/pet_window/pet_window_bridge.h"
#include "app/pet_window/pet_window_controller.h"
#include "app/pet_window/renewing_clip_player.h"
#include "app/pet_window/stats_keeper.h"
#include "app/pet_window/voices.h"
#include "app/pet_window/walk_driver.h"
#include "app/pet_window/window_mover.h"
#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/subscription.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "services/account_store.h"
#include "services/api_client.h"
#include "services/autostart.h"
#include "services/character_downloader.h"
#include "services/character_service.h"
#include "services/custom_downloader.h"
#include "services/device_identity.h"
#include "services/matte_cache.h"
#include "services/needs_store.h"
#include "services/pet_installer.h"
#include "services/pet_library.h"
#include "services/pet_size_store.h"
#include "services/settings_store.h"
#include "services/stats_store.h"
#include "services/sync_service.h"
#include "services/telemetry_queue.h"
#include "services/voice_player.h"
#include "services/voice_store.h"

#include <memory>
#include <string>

namespace kibbo {

inline constexpr const char* kAppVersion = "1.0.6";
inline constexpr const char* kPetWindowTitle = "kibbo pet";

// The composition's objects, in creation order. Each lives as long as the engine.
class PetWindowComposition {
  public:
    explicit PetWindowComposition(EngineFacilities& facilities);
    PetWindowComposition(const PetWindowComposition&) = delete;
    PetWindowComposition& operator=(const PetWindowComposition&) = delete;
    ~PetWindowComposition();

    // The start-up steps; completes when start-up has finished. Fails (and the pet
    // window never opens) when the data folder cannot be resolved.
    Future<void> run();

    const std::string& dataFolder() const { return _dataFolder; }
    LibraryLauncher& libraryLauncher() { return *_libraryLauncher; }
    PetWindowController& controller() { return *_controller; }
    Companion& companion() { return *_companion; }
    AppExit& appExit() { return *_appExit; }
    AccountKeeper& accountKeeper() { return *_accountKeeper; }
    SyncService& syncService() { return *_syncService; }
    TelemetryQueue& telemetry() { return *_telemetry; }
    bool petHidden() const { return _petWindowApp->hidden(); }

    // Starts a pass of the custom downloader without waiting (start-up, after each
    // completed sync, the library window's refresh); its failure is only logged.
    void startCustomDownloads();

  private:
    Future<void> _readyToShow();
    PetWindowApp::Parts _petWindowParts();
    void _openLibrary();
    void _quit();
    std::string _trayIconPath() const;
    Future<void> _customPetsInstalled(std::vector<CustomDelivery> deliveries);
    Future<void> _characterInstalled(std::string code);

    EngineFacilities& _f;

    // Created in this order; later objects are handed the earlier ones.
    std::string _dataFolder;
    std::unique_ptr<Autostart> _autostart;
    std::unique_ptr<PetSizeStore> _petSizeStore;
    PetSize _petSize = PetSize::large;
    std::unique_ptr<DeviceIdentity> _deviceIdentity;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<TelemetryQueue> _telemetry;
    std::unique_ptr<MatteCache> _matteCache;
    std::unique_ptr<AlphaClipPlayer> _clipPlayer;
    // The controller plays through it: a corrupt cache file is prepared again once.
    std::unique_ptr<RenewingClipPlayer> _renewingPlayer;
    std::unique_ptr<LibraryLauncher> _libraryLauncher;
    std::unique_ptr<PetLibrary> _petLibrary;
    std::unique_ptr<SettingsStore> _settingsStore;
    std::unique_ptr<PetWindowController> _controller;
    std::unique_ptr<CustomDownloader> _customDownloader;
    std::unique_ptr<CharacterService> _characterService;
    std::unique_ptr<PetInstaller> _characterInstaller;
    std::unique_ptr<CharacterDownloader> _characterDownloader;
    std::unique_ptr<DesktopWindowMover> _windowMover;
    std::unique_ptr<StatsStore> _statsStore;
    std::unique_ptr<StatsKeeper> _statsKeeper;
    std::unique_ptr<VoiceStore> _voiceStore;
    std::unique_ptr<WalkDriver> _walkDriver;
    std::unique_ptr<WindowChannelTransport> _hudTransport;
    std::unique_ptr<VoicePlayer> _voicePlayer;
    std::unique_ptr<NeedsStore> _needsStore;
    std::unique_ptr<Companion> _companion;
    std::unique_ptr<PetSyncLocal> _petSyncLocal;
    std::unique_ptr<SyncService> _syncService;
    std::unique_ptr<AccountStore> _accountStore;
    std::unique_ptr<AccountKeeper> _accountKeeper;
    // The care tick and the heartbeat; the last quit step cancels them.
    Timer _careTick;
    Timer _heartbeat;
    std::unique_ptr<AppExit> _appExit;
    Subscription _quitRequests;
    std::unique_ptr<ClosePolicy> _closePolicy;
    std::unique_ptr<Voices> _voices;
    // The library window's channel.
    std::unique_ptr<WindowChannelTransport> _libraryTransport;
    std::unique_ptr<PetWindowBridge> _petBridge;
    std::unique_ptr<PetWindowApp> _petWindowApp;
    std::unique_ptr<DesktopControls> _desktopControls;
};

// Creates the composition, keeps it with the engine's objects and runs it.
Future<void> runPetWindow(EngineFacilities& facilities);

}  // namespace kibbo
