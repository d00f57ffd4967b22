#pragma once

// The pet window's composition: the first window's engine creates every service of
// the application in a fixed order, wires them, opens the transparent pet window and
// the hidden HUD window, and starts the periodic work.

#include "app/pet_window/alpha_clip_player.h"
#include "app/pet_window/app_exit.h"
#include "app/pet_window/companion.h"
#include "app/pet_window/desktop_controls.h"
#include "app/pet_window/library_launcher.h"
#include "app/pet_window/pet_window_controller.h"
#include "app/pet_window/seethru_view.h"
#include "app/pet_window/stats_keeper.h"
#include "app/pet_window/voices.h"
#include "app/pet_window/walk_driver.h"
#include "app/pet_window/window_mover.h"
#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/subscription.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "services/autostart.h"
#include "services/matte_cache.h"
#include "services/needs_store.h"
#include "services/pet_library.h"
#include "services/settings_store.h"
#include "services/stats_store.h"
#include "services/voice_player.h"
#include "services/voice_store.h"

#include <memory>
#include <optional>
#include <string>

namespace kibbo {

inline constexpr const char* kAppVersion = "1.0.6";
inline constexpr const char* kPetWindowTitle = "kibbo pet";
// The side of the pet window when no valid pet size is remembered (the large size).
inline constexpr double kDefaultPetSide = 360;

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
    bool petHidden() const { return _hidden; }

  private:
    Future<void> _readyToShow();
    Future<void> _createHudWindow();
    void _setHidden(bool hidden);
    // Shows the window exactly when there is a current pet the user did not hide.
    void _applyVisibility();
    void _showCurrentClip();
    bool _hasCurrentPet() const;
    std::string _trayIconPath() const;

    EngineFacilities& _f;

    // 1 data folder
    std::string _dataFolder;
    // 2
    std::unique_ptr<Autostart> _autostart;
    // 3 PetSizeStore and the remembered pet size (later); until then the large size
    double _petSide = kDefaultPetSide;
    // 4 DeviceIdentity, 5 IoHttpTransport, 6 ApiClient, 7 TelemetryQueue: later
    // 8
    std::unique_ptr<MatteCache> _matteCache;
    // 9
    std::unique_ptr<AlphaClipPlayer> _clipPlayer;
    // 10
    std::unique_ptr<LibraryLauncher> _libraryLauncher;
    // 11
    std::unique_ptr<PetLibrary> _petLibrary;
    // 12
    std::unique_ptr<SettingsStore> _settingsStore;
    // 13
    std::unique_ptr<PetWindowController> _controller;
    // 14 IoDownloadTransport and CustomDownloader,
    // 15 CharacterService, PetInstaller, CatalogStore, CharacterDownloader: later
    // 16
    std::unique_ptr<DesktopWindowMover> _windowMover;
    // 17
    std::unique_ptr<StatsStore> _statsStore;
    std::unique_ptr<StatsKeeper> _statsKeeper;
    // 18
    std::unique_ptr<VoiceStore> _voiceStore;
    // 19
    std::unique_ptr<WalkDriver> _walkDriver;
    // 20
    std::unique_ptr<WindowChannelTransport> _hudTransport;
    // 21
    std::unique_ptr<VoicePlayer> _voicePlayer;
    // 22
    std::unique_ptr<NeedsStore> _needsStore;
    // 23
    std::unique_ptr<Companion> _companion;
    // 24 PetSyncLocal, 25 SyncService, 26 AccountStore and AccountKeeper: later

    // The two periodic timers (600 s heartbeat, 60 s care tick) start with the
    // services they drive; the last quit step cancels them.
    Timer _heartbeat;
    Timer _careTick;

    // 27
    std::unique_ptr<AppExit> _appExit;
    // 28 ClosePolicy, 29 library transport: later
    // 30
    std::unique_ptr<Voices> _voices;
    // 31 PetWindowBridge: later
    // 32 AppKitDragger: later
    // 33 PetWindowApp, the view: until it arrives the composition keeps the pet's
    // hidden flag, the desktop controls (tray, hot key, close request) and the clip
    // view itself, and shows the window exactly when there is a current pet.
    bool _hidden = false;
    bool _visible = false;
    std::unique_ptr<DesktopControls> _desktopControls;
    std::unique_ptr<SeethruView> _clipView;
    Subscription _clipChanges;
    Subscription _controllerChanges;

    Subscription _quitRequests;
};

// Creates the composition, keeps it with the engine's objects and runs it.
Future<void> runPetWindow(EngineFacilities& facilities);

}  // namespace kibbo
