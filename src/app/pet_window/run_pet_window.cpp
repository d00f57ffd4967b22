#include "app/pet_window/run_pet_window.h"

#include "core/error_text.h"
#include "core/log.h"
#include "core/uuid.h"
#include "services/app_paths.h"
#include "services/displays.h"
#include "services/native_window.h"

#include <chrono>
#include <exception>
#include <random>
#include <string_view>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr Duration kQuitGuard = 2s;
constexpr Duration kCareTick = 60s;

// The application's own pictures lie beside the built-in pets.
std::string assetsFolderOf(std::string_view executablePath) {
    std::string pets = builtinPetsRootFor(executablePath);
    constexpr std::string_view kPets = "/pets";
    if (pets.ends_with(kPets)) {
        pets.resize(pets.size() - kPets.size());
    }
    return pets;
}

// Runs a step that must not stop the composition: its failure is logged.
Future<void> loggingFailure(Future<void> step, std::string logName, std::string prefix) {
    try {
        co_await step;
    } catch (...) {
        logLine(logName, prefix + errorText(std::current_exception()));
    }
}

}  // namespace

PetWindowComposition::PetWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

PetWindowComposition::~PetWindowComposition() = default;

Future<void> PetWindowComposition::_readyToShow() {
    co_await _f.window.setFrameless();
    co_await _f.window.setAlwaysOnTop(true);
    co_await _f.window.setHasShadow(false);
    co_await _f.window.setPreventClose(true);
}

Future<void> PetWindowComposition::_createHudWindow() {
    try {
        co_await _f.windows.createWindow("hud_window", true);
    } catch (...) {
        logLine("kibbo.hud", "panel window failed: " + errorText(std::current_exception()));
    }
}

bool PetWindowComposition::_hasCurrentPet() const {
    return _controller && _controller->currentPet() != nullptr;
}

void PetWindowComposition::_showCurrentClip() {
    // The new view takes the surface before the old one goes, so no frame shows nothing.
    auto next = std::make_unique<SeethruView>(_f.clipSurface, _clipPlayer->current());
    _clipView = std::move(next);
}

void PetWindowComposition::_setHidden(bool hidden) {
    _hidden = hidden;
    _companion->setHidden(hidden);
    _applyVisibility();
    if (_desktopControls) {
        _desktopControls->setUpTray();
    }
}

void PetWindowComposition::_applyVisibility() {
    const bool visible = _hasCurrentPet() && !_hidden;
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    if (visible) {
        _f.window.show();
    } else {
        _f.window.hide();
    }
}

std::string PetWindowComposition::_trayIconPath() const {
    return assetsFolderOf(_f.executablePath) + "/tray.png";
}

Future<void> PetWindowComposition::run() {
    // 1. The data folder; without HOME this fails and the pet window never opens.
    _dataFolder = appDataRoot();

    // 2. The login item follows autostart.json; not awaited.
    _autostart = std::make_unique<Autostart>(_f.loginItem, _dataFolder, _f.executablePath);
    _autostart->apply();

    // 3. The remembered pet size arrives with its store.

    // 4. The window, hidden, with the pet window's options.
    co_await _f.window.initialise();
    WindowOptions options;
    options.size = Size{_petSide, _petSide};
    options.transparentBackground = true;
    options.skipTaskbar = true;
    options.title = kPetWindowTitle;
    options.hiddenTitleBar = true;
    co_await _f.window.waitUntilReadyToShow(options, [this] { return _readyToShow(); });

    // 5. Objects 4 to 26 in their order.
    _matteCache = std::make_unique<MatteCache>(
        matteCacheRoot(_dataFolder), [this](std::string destination, std::string source) {
            return Seethru::prepare(_f.methodChannels, std::move(destination), std::move(source));
        });
    _clipPlayer = std::make_unique<AlphaClipPlayer>(
        _f.methodChannels, [this] { return _f.clipSurface.nextFrameDrawn(); });
    _clipChanges = _clipPlayer->addListener([this] { _showCurrentClip(); });
    _libraryLauncher = std::make_unique<LibraryLauncher>(_f.windows);
    _petLibrary = std::make_unique<PetLibrary>(builtinPetsRoot(), customPetsRoot(_dataFolder));
    _settingsStore = std::make_unique<SettingsStore>(_dataFolder);
    _controller = std::make_unique<PetWindowController>(
        *_petLibrary, *_settingsStore,
        [this](std::string clip) { return _matteCache->ensure(std::move(clip)); }, *_clipPlayer,
        [](const std::string&, bool) {
            // Telemetry's "pet_adopt" / "pet_switch" join here.
        },
        [](const LibraryState&) {
            // PetWindowBridge.pushState joins here.
            return readyFuture();
        });
    // Until the pet window's view arrives, the window follows the current pet.
    _controllerChanges = _controller->addListener([this] { _applyVisibility(); });
    _windowMover = std::make_unique<DesktopWindowMover>(_f.window, NativeWindow(_f.methodChannels),
                                                        kPetWindowTitle);
    _statsStore = std::make_unique<StatsStore>(_dataFolder);
    _statsKeeper = std::make_unique<StatsKeeper>(*_statsStore, [] {
        // SyncService.statsChanged joins here.
    });
    _voiceStore = std::make_unique<VoiceStore>(_dataFolder);
    _walkDriver = std::make_unique<WalkDriver>(
        *_windowMover,
        [this] {
            PetPtr pet = _controller->currentPet();
            return pet ? pet->walkFacing : Facing::right;
        },
        [this](Rect frame) { return displayWorkArea(_f.displays, frame); });
    _hudTransport = _f.windows.channel("kibbo/hud");
    _voicePlayer = platformVoicePlayer(_f.processes);
    _needsStore = std::make_unique<NeedsStore>(_dataFolder);
    _companion = std::make_unique<Companion>(Companion::Parts{
        .hudTransport = *_hudTransport,
        .mover = *_windowMover,
        .needs = *_needsStore,
        .onInteracted =
            [](std::string, std::string) {
                // Telemetry's "interact" joins here.
            },
        .onVoiceChanged =
            [](std::string, std::string) {
                // Telemetry's "voice_change", SyncService.voiceChanged and
                // PetWindowBridge.pushVoices join here.
            },
        .stage = *_controller,
        .stats = *_statsKeeper,
        .voicePlayer = *_voicePlayer,
        .voiceStore = *_voiceStore,
        .walks = *_walkDriver,
        .displays = _f.displays,
        .random = [generator =
                       std::mt19937_64(std::random_device{}())]() mutable { return generator(); },
    });

    // 6. The device greeting and 7. "app_start" with the telemetry queue arrive with
    // the API client and the telemetry queue.

    // 8. The periodic timers: the care tick now, the 600 s heartbeat with telemetry.
    _careTick = Timer::periodic(kCareTick, [this] {
        _statsKeeper->tick();
        // AccountKeeper.tick joins here; neither is awaited.
    });

    // 9. Objects 27 to 31.
    std::vector<AppExit::Step> first = {
        [this] { return _companion->shutdown(); },
        [this] { return _f.window.hide(); },
        [this] { return _libraryLauncher->hideIfOpen(); },
    };
    std::vector<AppExit::Step> then = {
        [this] { return _clipPlayer->dispose(); },
        [this] { return _f.tray.destroy(); },
        [this] { return _f.hotKeys.unregisterAll(); },
        [this] {
            _heartbeat.cancel();
            _careTick.cancel();
            // TelemetryQueue.dispose joins here.
            return readyFuture();
        },
    };
    _appExit = std::make_unique<AppExit>(
        std::move(first), std::move(then), [this] { return _f.window.destroy(); }, kQuitGuard);
    _quitRequests = _f.quitRequests.listen([this] { _appExit->quit(); });
    _voices = std::make_unique<Voices>(*_voiceStore, *_companion);

    // 10. Objects 32 and 33: the view.
    _f.views.mountPetWindow();
    DesktopControls::Hooks hooks{
        .openLibrary =
            [this] {
                loggingFailure(_libraryLauncher->open(), "kibbo.pet_window",
                               "opening the library failed: ");
            },
        .isHidden = [this] { return _hidden; },
        .setHidden = [this](bool hidden) { _setHidden(hidden); },
        .chooseAutostart = [this](bool on) { _autostart->choose(on); },
        .quit = [this] { _appExit->quit(); },
    };
    _desktopControls = std::make_unique<DesktopControls>(
        _f.tray, _f.hotKeys, _f.window, _trayIconPath(), uuidV4(), false, std::move(hooks));
    _desktopControls->start();

    // 11. The HUD window, hidden; not awaited.
    _createHudWindow();

    // 12. The controller loads the remembered pet and shows it standing.
    co_await _controller->boot();

    // 13. to 15.: sync watch, account start, custom downloads.

    // 16. Without a current pet the library window opens by itself. A library window
    // that cannot open leaves the tray's way to it; it does not undo the start-up.
    if (!_hasCurrentPet()) {
        co_await loggingFailure(_libraryLauncher->open(), "kibbo.pet_window",
                                "opening the library failed: ");
    }
}

Future<void> runPetWindow(EngineFacilities& facilities) {
    auto& composition = facilities.objects.keep(std::make_unique<PetWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
